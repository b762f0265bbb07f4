#pragma once
// A docking pane that hosts one analyzer control of the control library and
// keeps its analyzer interface for the playback device. When the control
// cannot be created the pane stays empty and has no analyzer.
//
// The control is never smaller than its preferred size: a smaller pane
// clips it. The pane's window has that size as its minimum, so the docked
// or floating pane, caption included, is never smaller than the caption
// height plus the preferred size. As a view link it gives the analyzer the
// active document's rate and channel count whenever the active view
// changes.
#include <wx/panel.h>

#include "appshell/ViewLink.h"
#include "appui/ax_control.h"
#include "enginedevices/analyzer.h"

class CAnalyzerBar : public CViewLink {
public:
    CAnalyzerBar() = default;
    CAnalyzerBar(const CAnalyzerBar&) = delete;
    CAnalyzerBar& operator=(const CAnalyzerBar&) = delete;

    // The control's class; written before Create.
    CLSID m_clsidControl{};

    // Makes the pane's window under parent and the control in it (id 100).
    // False only when the pane's window itself could not be made.
    bool Create(wxWindow* parent, int id);
    wxWindow* GetWindow() const { return m_pPane; }
    // Null when the control was not created.
    IAnalyzer* GetAnalyzer() const { return m_pAnalyzer; }
    wxSize GetPreferredSize() const { return m_preferred; }
    // The pane's smallest size with a caption of that height: the control's
    // preferred width, and the caption height plus its preferred height.
    // Without a control 60 x 60.
    wxSize GetMinimumSize(int captionHeight) const;
    // The window's part of it (what the dock manager adds its caption to).
    wxSize GetMinimumClientSize() const { return GetMinimumSize(0); }

    // CViewLink: SetFormat with the rate and channels of the view's
    // document, again when that document changes (its audio attached, a
    // format conversion), and only when the format differs.
    void OnActiveViewChanged(CView* pView) override;
    void OnViewUpdate(LPARAM, CObject*) override;
    // The format last handed to the analyzer (0, 0 before any).
    LONG GetFormatRate() const { return m_nRate; }
    SHORT GetFormatChannels() const { return m_nChannels; }

private:
    void Layout();
    wxPanel* m_pPane = nullptr;
    CAXControl m_control;
    CComPtr<IAnalyzer> m_pAnalyzer;
    wxSize m_preferred{0, 0};
    void ApplyFormat();
    CView* m_pView = nullptr; // the active editing view, while it is
    LONG m_nRate = 0;
    SHORT m_nChannels = 0;
};
