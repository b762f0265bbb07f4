/*
 * Hosts an analyzer control in a pane and keeps it set to the sample rate and channel count of the
 * active view's audio. Create makes the pane and control and asks for the preferred size, which
 * Layout then uses as a lower bound. A change of view and an update of the view both end in
 * ApplyFormat, which compares against the last accepted format.
 */
#include "appshell/AnalyzerBar.h"

#include <algorithm>

#include "DocTemplates.h"
#include "engine/audio_stream.h"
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
    m_pPane->SetMinSize(GetMinimumClientSize());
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
    // The control never gets smaller than its preferred size: a client area of 80 by 200 with a
    // preferred 120 by 90 gives 120 by 200, and the pane cuts off the excess width.
    m_control.MoveWindow(wxRect(0, 0, std::max(client.x, m_preferred.x), std::max(client.y, m_preferred.y)));
}

wxSize CAnalyzerBar::GetMinimumSize(int captionHeight) const
{
    if (m_preferred.x <= 0 || m_preferred.y <= 0)
        return wxSize(60, 60);
    return wxSize(m_preferred.x, captionHeight + m_preferred.y);
}

void CAnalyzerBar::OnActiveViewChanged(CView* pView)
{
    m_pView = pView;
    ApplyFormat();
}

void CAnalyzerBar::OnViewUpdate(LPARAM, CObject*) { ApplyFormat(); }

void CAnalyzerBar::ApplyFormat()
{
    if (!m_pAnalyzer || !m_pView)
        return;
    IAudioData* audio = GetDocumentAudio(m_pView->GetDocument());
    if (!audio)
        return;
    CComPtr<IAudioSource> source = CComPtr<IAudioData>(audio).As<IAudioSource>();
    LONG rate = 0;
    SHORT channels = 0;
    // The order matters: GetFormat must fill rate and channels before they are tested. An
    // unchanged format ends here, so frequent view updates do not set the analyzer again.
    if (!source || FAILED(source->GetFormat(&rate, &channels)) || rate <= 0 || channels <= 0 ||
        (rate == m_nRate && channels == m_nChannels))
        return;
    if (SUCCEEDED(m_pAnalyzer->SetFormat(rate, channels))) {
        // Remembered only on success, so a format the analyzer refused is tried again at the next
        // update.
        m_nRate = rate;
        m_nChannels = channels;
    }
}
