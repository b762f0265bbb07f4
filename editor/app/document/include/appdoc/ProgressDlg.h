#pragma once
// The modal "Please Wait" dialog (template 329): it starts a task, shows its
// description and a progress bar, polls it every 100 ms and closes with IDOK
// once the task no longer runs. Cancel or Escape asks the task to abort and
// closes with IDCANCEL at once; the task may still be stopping then, so the
// caller waits for IsRunning to answer false before it releases anything
// the task uses (RunModalTask does that for its callers).
#include "appcore/AudioTask.h"
#include "appui/base_dialog.h"

class CProgressDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 329;
    static constexpr UINT IDC_PROGRESS = 1047;
    static constexpr UINT IDC_DESCRIPTION = 1048;
    static constexpr UINT_PTR kPollTimer = 100;
    static constexpr UINT kPollMs = 100;

    // The task is not owned and must not have been started.
    explicit CProgressDlg(IAudioTask* pTask, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnCancel() override;

    // The description with every '&' doubled, so no mnemonic shows.
    static CString EscapeAmpersands(const CString& text);
    // The bar's position now (0..100).
    int GetProgressPos() const;

private:
    IAudioTask* m_pTask;
};
