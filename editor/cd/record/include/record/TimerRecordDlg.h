#pragma once
// CTimerRecordDlg ("Timer Record", dialog 280): how a take starts (at
// once, on an input signal, at a date and time) and stops (never, after
// seconds of silence, after a recorded length). Remembers its settings in
// the profile section "TimerRec" and, on OK, writes them into the recording
// page's state record.
#include <wx/datetime.h>

#include "framework/dialog.h"
#include "framework/spin_date_controls.h"
#include "record/RecordingData.h"

class CTimerRecordDlg : public CDialog {
public:
    static constexpr UINT IDD = 280;

    // The settings from "TimerRec"; start date and time of day: now.
    explicit CTimerRecordDlg(RECORDINGDATA* pState, wxWindow* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Refuses (the dialog stays, nothing stored) a value out of range, a
    // recording length of 0 in "Stop automatically after recording", a
    // silence of 0 seconds in "Stop automatically after", an invalid date
    // or time, and a start time before now in "Wait until".
    void OnOK() override;

    // The start time the pickers give, or an invalid wxDateTime.
    wxDateTime GetStartTime() const;

    RECORDINGDATA* m_pState;
    int m_nStopMode = RECSTOP_SILENCE;
    int m_nStartMode = RECSTART_SIGNAL;
    wxDateTime m_startDate;
    wxDateTime m_startTime;
    int m_nSilenceSeconds = 10;
    int m_nRecMinutes = 90;
    int m_nRecSeconds = 0;
    int m_nThresholdDb = -30;
    CSpinButtonCtrl m_spinSilence;
    CSpinButtonCtrl m_spinMinutes;
    CSpinButtonCtrl m_spinSeconds;
    CSpinButtonCtrl m_spinThreshold;
};
