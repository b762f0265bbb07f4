/*
 * Starts a task when the dialog opens and polls it by timer until it stops, which closes the
 * dialog with IDOK. Cancel only requests the abort and closes at once, so the task may still be
 * running afterwards.
 */
#include "appdoc/ProgressDlg.h"

#include <algorithm>

#include <wx/gauge.h>

CProgressDlg::CProgressDlg(IAudioTask* pTask, CWnd* pParent) : CBaseDialog(IDD, pParent), m_pTask(pTask) {}

// A label takes a single "&" as a shortcut mark, so "A&B" must go in as "A&&B".
CString CProgressDlg::EscapeAmpersands(const CString& text)
{
    CString out = text;
    out.Replace("&", "&&");
    return out;
}

BOOL CProgressDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
        bar->SetRange(100);
    m_pTask->Start();
    SetTimer(kPollTimer, kPollMs);
    SetDlgItemText(IDC_DESCRIPTION, EscapeAmpersands(wxString::FromUTF8(m_pTask->GetDescription())));
    return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kPollTimer)
        return;
    // Read before the progress, so an ended task's final value still reaches the bar.
    const bool ended = !m_pTask->IsRunning();
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
        bar->SetValue(std::clamp(static_cast<int>(m_pTask->GetProgress() * 100.0f), 0, 100));
    if (ended) {
        KillTimer(kPollTimer);
        EndDialog(IDOK);
    }
}

void CProgressDlg::OnCancel()
{
    KillTimer(kPollTimer);
    m_pTask->Abort();
    EndDialog(IDCANCEL);
}

int CProgressDlg::GetProgressPos() const
{
    if (auto* bar = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
        return bar->GetValue();
    return 0;
}
