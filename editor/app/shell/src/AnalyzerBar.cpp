#include "appshell/AnalyzerBar.h"

#include <algorithm>

#include "framework/command_ids.h"

bool CAnalyzerBar::Create(wxWindow* parent, int id)
{
    m_pPane = new wxPanel(parent, CreationWindowId(id), wxDefaultPosition, wxSize(100, 100));
    m_pPane->SetId(id);
    m_control.SetClsid(m_clsidControl);
    if (m_control.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, wxRect(), m_pPane, 100)) {
        if (CComPtr<IAnalyzer> analyzer = m_control.GetControl<IAnalyzer>()) {
            m_pAnalyzer = analyzer;
            LONG cx = 0, cy = 0;
            if (SUCCEEDED(m_pAnalyzer->GetPreferredSize(&cx, &cy)))
                m_preferred = wxSize(int(cx), int(cy));
        }
    }
    m_pPane->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Layout();
    });
    Layout();
    return true;
}

void CAnalyzerBar::Layout()
{
    if (!m_pPane || !m_control.m_hWnd)
        return;
    wxSize client = m_pPane->GetClientSize();
    m_control.MoveWindow(wxRect(0, 0, std::max(client.x, m_preferred.x), std::max(client.y, m_preferred.y)));
}
