#pragma once
// CBaseDialog: the base of the programs' dialogs. After initialisation the
// application's name stands in place of "§APPNAME§" in the caption and in
// the text of every direct child window. It also offers the page-title font
// and setters for the hosted controls dialogs place (faders, switches,
// option buttons, skinned push buttons).
#include <memory>

#include <wx/font.h>

#include "appui/control_interfaces.h"
#include "framework/dialog.h"

class CBaseDialog : public CDialog {
public:
    explicit CBaseDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
    CBaseDialog(UINT nIDTemplate, wxWindow* pParentWindow);

    // The framework's initialisation, then the name replacement. Answers TRUE.
    BOOL OnInitDialog() override;

    // Bold sans-serif, 18 pixels high, made on the first call and kept with the dialog.
    wxFont* GetTitleFont();

    // Each reaches the hosted control with that id through its window; a
    // missing control or interface is ignored. BOOL arguments count as true
    // when their low byte is not 0.
    void SetFaderPos(UINT nID, long nPos);
    void SetSwitchState(UINT nID, BOOL bOn);
    void SetOptionCheck(UINT nID, BOOL bChecked);
    void EnableSkinButton(UINT nID, BOOL bEnable);
    // Loads image nIDBitmap and hands it to the skinned button as a BMP image.
    void SetSkinButtonBitmap(UINT nID, UINT nIDBitmap);

    // The hosted control object in the child window with that id.
    CComPtr<IUnknown> GetControlUnknown(UINT nID) const;

private:
    std::unique_ptr<wxFont> m_titleFont;
};

// Hands image nIDBitmap to a skinned button as its picture (BMP in a memory stream).
HRESULT SetSkinButtonPicture(ISkinButtonCtrl* button, UINT nIDBitmap);
// Reads and writes the text a child window shows (label, edit text...).
wxString GetChildText(wxWindow* w);
void SetChildText(wxWindow* w, const wxString& text);
