#pragma once
// A docking pane that hosts one analyzer control of the control library and
// keeps its analyzer interface for the playback device. When the control
// cannot be created the pane stays empty and has no analyzer.
#include <wx/panel.h>

#include "appui/ax_control.h"
#include "enginedevices/analyzer.h"

class CAnalyzerBar {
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

private:
    void Layout();
    wxPanel* m_pPane = nullptr;
    CAXControl m_control;
    CComPtr<IAnalyzer> m_pAnalyzer;
    wxSize m_preferred{0, 0};
};
