#include "appshell/ChildFrame.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/frame.h>

#include "QueuedPaintStatusBar.h"
#include "appservices/task_status_text.h"
#include "framework/msgbox.h"
#include "win32/tick.h"

namespace {

const std::vector<UINT> kEditPanes = {CChildFrame::kPaneSelection, CChildFrame::kPaneView, CChildFrame::kPaneCursor,
                                      CChildFrame::kPaneProperties};
const std::vector<UINT> kTaskPanes = {CChildFrame::kPaneTaskName, CChildFrame::kPaneTaskProgress,
                                      CChildFrame::kPaneTaskDone, CChildFrame::kPaneTaskRemaining};
const std::vector<UINT> kCDPanes = {CChildFrame::kPaneCDSelection, CChildFrame::kPaneProperties};
const std::vector<UINT> kAnalysisPanes = {CChildFrame::kPaneProperties};

} // namespace

CChildFrame::CChildFrame()
{
    AddUpdateUI(kPaneTaskName, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        if (IAudioTask* task = Task())
            ui->SetText(wxString::FromUTF8(FormatTaskName(task->GetDescription())));
    });
    AddUpdateUI(kPaneTaskDone, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        IAudioTask* task = Task();
        if (!task)
            return;
        double p = task->GetProgress();
        ui->SetText(wxString::FromUTF8(FormatProgressDone(p)));
        // The bar is laid out and drawn again on every value given, even an
        // unchanged one.
        const int value = std::clamp(int(p * 100.0), 0, 100);
        if (m_pGauge && m_pGauge->GetValue() != value)
            m_pGauge->SetValue(value);
    });
    AddUpdateUI(kPaneTaskRemaining, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        IAudioTask* task = Task();
        if (!task)
            return;
        DWORD now = GetTickCount();
        if (m_dwLastRemaining != 0 && now - m_dwLastRemaining < 1000)
            return; // the text changes at most once a second
        m_dwLastRemaining = now;
        ui->SetText(wxString::FromUTF8(FormatTimeRemaining(now - m_dwTaskStart, task->GetProgress())));
    });
}

CStatusSource* CChildFrame::Source() const { return dynamic_cast<CStatusSource*>(GetActiveView()); }

void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The whole caption at once: the tab is laid out and painted again for
    // every caption it is given.
    CStatusSource* source = Source();
    CDocument* doc = GetActiveDocument();
    const wxString suffix = source && doc ? source->GetTitleSuffix() : wxString();
    if (suffix.empty())
        CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    else
        SetWindowText(doc->GetTitle() + suffix);
}

IAudioTask* CChildFrame::Task() const
{
    CStatusSource* source = Source();
    return source ? source->GetStatusTask() : nullptr;
}

BOOL CChildFrame::Create(CMDIFrameWnd* pMain, CDocument* pDoc, CView* pView)
{
    if (!CMDIChildWnd::Create(pMain, pDoc, pView))
        return FALSE;
    m_hWnd->SetMinSize(GetMinimumSize());
    CStatusSource* source = Source();
    CStatusSource::PaneSet set = source ? source->GetStatusPaneSet() : CStatusSource::PaneSet::None;
    if (set == CStatusSource::PaneSet::Wizard)
        return TRUE; // wizards have no status bar
    // A text cut by a narrow pane ends in an ellipsis rather than in a digit
    // that reads as part of a different time.
    m_pStatus = new CQueuedPaintStatusBar(m_hWnd, wxID_ANY, wxSTB_ELLIPSIZE_END);
    AddBottomWindow(m_pStatus);
    switch (set) {
    case CStatusSource::PaneSet::Edit: SetPanes(kEditPanes, 3, 1); break;
    case CStatusSource::PaneSet::CD: SetPanes(kCDPanes, 1, 0); break;
    case CStatusSource::PaneSet::Analysis: SetPanes(kAnalysisPanes, 0, -1); break;
    default: break;
    }
    BindWnd(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        UpdateStatusPanes();
    });
    m_pStatus->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        FitStretchPane();
        PlaceGauge();
    });
    return TRUE;
}

void CChildFrame::SetPanes(const std::vector<UINT>& panes, int stretch, int yielding)
{
    if (!m_pStatus)
        return;
    m_panes = panes;
    m_sizedWidths.clear();
    // Each pane is as wide as its string's sample text; one stretches.
    for (UINT id : panes) {
        wxString sample = LoadFrameworkString(id);
        sample.Replace("%%", "%");
        m_sizedWidths.push_back(PaneTextWidth(sample));
    }
    m_nStretch = stretch >= 0 && size_t(stretch) < panes.size() ? stretch : -1;
    m_nYielding = yielding >= 0 && size_t(yielding) < panes.size() && yielding != m_nStretch ? yielding : -1;
    const int count = std::max<int>(1, int(panes.size()));
    std::vector<int> widths(size_t(count), -1);
    m_pStatus->SetFieldsCount(count, widths.data());
    m_appliedWidths.clear();
    FitStretchPane();
    for (int i = 0; i < count; ++i)
        m_pStatus->SetStatusText(wxString(), i);
    m_pStatus->Refresh();
}

int CChildFrame::PaneTextWidth(const wxString& text) const
{
    wxClientDC dc(m_pStatus);
    dc.SetFont(m_pStatus->GetFont());
    return dc.GetTextExtent(text).x + 12;
}

// The stretching pane takes what the other panes leave. In a narrow window
// that can be less than its text (the document's format) needs; it then
// gets that width and the yielding pane, whose text matters least (the
// visible range, which the ruler shows too; the progress bar), gives up the
// difference, so the stretching pane's text is not cut at the window's edge.
void CChildFrame::FitStretchPane()
{
    if (!m_pStatus || m_sizedWidths.empty())
        return;
    std::vector<int> widths = m_sizedWidths;
    if (m_nStretch >= 0) {
        const size_t stretch = size_t(m_nStretch);
        int others = 0;
        for (size_t i = 0; i < widths.size(); ++i)
            if (i != stretch)
                others += widths[i];
        const int room = m_pStatus->GetClientSize().x - 2 * m_pStatus->GetBorderX() - others;
        const int need = PaneTextWidth(m_pStatus->GetStatusText(m_nStretch));
        if (need <= room || m_nYielding < 0) {
            widths[stretch] = -1;
        } else {
            widths[size_t(m_nYielding)] = -1;
            widths[stretch] = need;
        }
    }
    if (widths == m_appliedWidths)
        return;
    m_appliedWidths = widths;
    m_pStatus->SetStatusWidths(int(widths.size()), widths.data());
    PlaceGauge();
}

void CChildFrame::PlaceGauge()
{
    if (!m_pGauge || !m_pStatus)
        return;
    wxRect r;
    if (m_pStatus->GetFieldRect(1, r))
        m_pGauge->SetSize(r.Deflate(1));
}

void CChildFrame::BeginTaskStatus()
{
    if (!m_pStatus)
        return;
    m_bTask = true;
    m_dwLastRemaining = 0;
    m_dwTaskStart = GetTickCount();
    SetPanes(kTaskPanes, 0, 1);
    if (!m_pGauge)
        m_pGauge = new wxGauge(m_pStatus, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_pGauge->SetValue(0);
    m_pGauge->Show();
    PlaceGauge();
}

void CChildFrame::EndTaskStatus()
{
    if (!m_pStatus)
        return;
    m_bTask = false;
    if (m_pGauge)
        m_pGauge->Hide();
    SetPanes(kEditPanes, 3, 1);
}

void CChildFrame::UpdateStatusPanes()
{
    if (!m_pStatus)
        return;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i] == kPaneTaskProgress)
            continue;
        CCmdUI ui(m_panes[i]);
        if (OnCmdMsg(m_panes[i], &ui) && ui.m_bTextSet && m_pStatus->GetStatusText(int(i)) != ui.m_strText) {
            m_pStatus->SetStatusText(ui.m_strText, int(i));
            if (int(i) == m_nStretch)
                FitStretchPane();
        }
    }
}

wxString CChildFrame::GetStatusText(size_t pane) const
{
    return m_pStatus && int(pane) < m_pStatus->GetFieldsCount() ? m_pStatus->GetStatusText(int(pane)) : wxString();
}

wxSize CChildFrame::GetMinimumSize() const
{
    CStatusSource* source = Source();
    if (source && source->GetStatusPaneSet() == CStatusSource::PaneSet::Wizard)
        return wxSize(640, 460);
    return wxSize(200, 150);
}
