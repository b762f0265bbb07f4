#include "appshell/ChildFrame.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/frame.h>

#include "appservices/task_status_text.h"
#include "resources/string_table.h"
#include "win32/tick.h"

namespace {

wxString Str(UINT id) { return wxString::FromUTF8(LoadResString(id)); }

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
        if (m_pGauge)
            m_pGauge->SetValue(std::clamp(int(p * 100.0), 0, 100));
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
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    CStatusSource* source = Source();
    CDocument* doc = GetActiveDocument();
    if (source && doc)
        if (wxString suffix = source->GetTitleSuffix(); !suffix.empty())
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
    m_pStatus = new wxStatusBar(m_hWnd, wxID_ANY, 0);
    AddBottomWindow(m_pStatus);
    switch (set) {
    case CStatusSource::PaneSet::Edit: SetPanes(kEditPanes, 3); break;
    case CStatusSource::PaneSet::CD: SetPanes(kCDPanes, 1); break;
    case CStatusSource::PaneSet::Analysis: SetPanes(kAnalysisPanes, 0); break;
    default: break;
    }
    BindWnd(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        UpdateStatusPanes();
    });
    m_pStatus->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        PlaceGauge();
    });
    return TRUE;
}

void CChildFrame::SetPanes(const std::vector<UINT>& panes, int stretch)
{
    if (!m_pStatus)
        return;
    m_panes = panes;
    std::vector<int> widths;
    wxClientDC dc(m_pStatus);
    dc.SetFont(m_pStatus->GetFont());
    for (size_t i = 0; i < panes.size(); ++i) {
        // Each pane is as wide as its string's sample text; one stretches.
        wxString sample = Str(panes[i]);
        sample.Replace("%%", "%");
        widths.push_back(int(i) == stretch ? -1 : dc.GetTextExtent(sample).x + 12);
    }
    int count = std::max<int>(1, int(widths.size()));
    if (widths.empty())
        widths.push_back(-1);
    m_pStatus->SetFieldsCount(count, widths.data());
    for (int i = 0; i < count; ++i)
        m_pStatus->SetStatusText(wxString(), i);
    m_pStatus->Refresh();
    m_pStatus->Update();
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
    SetPanes(kTaskPanes, 0);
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
    SetPanes(kEditPanes, 3);
}

void CChildFrame::UpdateStatusPanes()
{
    if (!m_pStatus)
        return;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i] == kPaneTaskProgress)
            continue;
        CCmdUI ui(m_panes[i]);
        if (OnCmdMsg(m_panes[i], &ui) && ui.m_bTextSet && m_pStatus->GetStatusText(int(i)) != ui.m_strText)
            m_pStatus->SetStatusText(ui.m_strText, int(i));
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
