#pragma once
// The vertical zoom bar: a tool bar with the combo box 1098 of zoom factors.
// Its notifications reach the active view as command 1098.
#include <wx/aui/auibar.h>
#include <wx/combobox.h>

class CMDIFrameWnd;

class CZoomBar {
public:
    static constexpr int kComboId = 1098;

    // Makes the bar as a child of the frame's window.
    bool Create(CMDIFrameWnd* pFrame);
    wxAuiToolBar* GetWindow() const { return m_pBar; }
    // 100 without a combo box; otherwise the selected (or typed) value's
    // leading digits, at least 1.
    int GetVerticalZoom() const;
    // Selects "<n>%" when the box shows something else.
    void SetVerticalZoom(int n);

private:
    wxAuiToolBar* m_pBar = nullptr;
    wxComboBox* m_pCombo = nullptr;
};
