/*
 * Lets the user set when a recording starts and stops, and hands the choice to the recorder
 * through a shared RECORDINGDATA. The last settings come from the profile in the constructor, pass
 * to and from the controls in DoDataExchange, and are checked in OnOK. Only input that passes
 * these checks is saved and then copied into the shared state, converted from seconds and decibels
 * to sample counts and a linear level.
 */
#include "record/TimerRecordDlg.h"

#include <cmath>

#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {
constexpr const char* kSection = "TimerRec";
constexpr UINT IDS_START_IN_PAST = 280;
constexpr UINT IDS_LENGTH_ZERO = 37014;
constexpr UINT IDS_SILENCE_ZERO = 37015;
constexpr UINT IDS_INVALID_START = 37016;

constexpr int IDC_START_IMMEDIATELY = 1172;
constexpr int IDC_START_DATE = 1174;
constexpr int IDC_START_TIME = 1171;
constexpr int IDC_STOP_NEVER = 1177;
constexpr int IDC_SILENCE = 1180;
constexpr int IDC_MINUTES = 1181;
constexpr int IDC_SECONDS = 1182;
constexpr int IDC_THRESHOLD = 1124;
constexpr int IDC_SPIN_SILENCE = 1186;
constexpr int IDC_SPIN_MINUTES = 1184;
constexpr int IDC_SPIN_SECONDS = 1185;
constexpr int IDC_SPIN_THRESHOLD = 1183;

void Refuse(UINT id) { AfxMessageBox(LoadFrameworkString(id), MB_OK); }
} // namespace

CTimerRecordDlg::CTimerRecordDlg(RECORDINGDATA* pState, wxWindow* pParent) : CDialog(IDD, pParent), m_pState(pState)
{
    m_nStartMode = int(GetProfileInt(kSection, "StartMode", RECSTART_SIGNAL));
    m_nStopMode = int(GetProfileInt(kSection, "StopMode", RECSTOP_SILENCE));
    m_nSilenceSeconds = int(GetProfileInt(kSection, "SilenceSeconds", 10));
    m_nRecMinutes = int(GetProfileInt(kSection, "RecMinutes", 90));
    m_nRecSeconds = int(GetProfileInt(kSection, "RecSeconds", 0));
    m_nThresholdDb = int(GetProfileInt(kSection, "SilenceThreshold", -30));
    // One reading of the clock fills both fields, so date and time cannot fall on either side of
    // midnight.
    const wxDateTime now{wxLongLong(RecordingNowMs())};
    m_startDate = now;
    m_startTime = now;
}

BOOL CTimerRecordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // These ranges repeat the DDV_MinMaxInt limits in DoDataExchange; change both together, or the
    // arrows will offer values that OnOK rejects.
    m_spinSilence.SetRange32(0, 120);
    m_spinMinutes.SetRange32(0, 600);
    m_spinSeconds.SetRange32(0, 59);
    m_spinThreshold.SetRange32(-100, 0);
    m_spinSilence.SetPos32(m_nSilenceSeconds);
    m_spinMinutes.SetPos32(m_nRecMinutes);
    m_spinSeconds.SetPos32(m_nRecSeconds);
    m_spinThreshold.SetPos32(m_nThresholdDb);
    return TRUE;
}

void CTimerRecordDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // DDX_Radio exchanges the zero-based position of the button in its group, so the mode
    // constants must follow the order of the buttons.
    DDX_Radio(pDX, IDC_START_IMMEDIATELY, m_nStartMode);
    DDX_Radio(pDX, IDC_STOP_NEVER, m_nStopMode);
    DDX_DateTimeCtrl(pDX, IDC_START_DATE, m_startDate);
    DDX_DateTimeCtrl(pDX, IDC_START_TIME, m_startTime);
    DDX_Text(pDX, IDC_SILENCE, m_nSilenceSeconds);
    DDV_MinMaxInt(pDX, m_nSilenceSeconds, 0, 120);
    DDX_Text(pDX, IDC_MINUTES, m_nRecMinutes);
    DDV_MinMaxInt(pDX, m_nRecMinutes, 0, 600);
    DDX_Text(pDX, IDC_SECONDS, m_nRecSeconds);
    DDV_MinMaxInt(pDX, m_nRecSeconds, 0, 59);
    DDX_Text(pDX, IDC_THRESHOLD, m_nThresholdDb);
    DDV_MinMaxInt(pDX, m_nThresholdDb, -100, 0);
    DDX_Control(pDX, IDC_SPIN_SILENCE, m_spinSilence);
    DDX_Control(pDX, IDC_SPIN_MINUTES, m_spinMinutes);
    DDX_Control(pDX, IDC_SPIN_SECONDS, m_spinSeconds);
    DDX_Control(pDX, IDC_SPIN_THRESHOLD, m_spinThreshold);
}

// Joins the day of one picker with the clock time of the other; if either is unset the result is
// an invalid wxDateTime, which callers must test for.
wxDateTime CTimerRecordDlg::GetStartTime() const
{
    if (!m_startDate.IsValid() || !m_startTime.IsValid())
        return wxDateTime();
    return wxDateTime(m_startDate.GetDay(), m_startDate.GetMonth(), m_startDate.GetYear(), m_startTime.GetHour(),
                      m_startTime.GetMinute(), m_startTime.GetSecond());
}

void CTimerRecordDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    const wxDateTime start = GetStartTime();
    // A zero length matters only in the stop mode that uses it, so the other modes accept it.
    if (m_nStopMode == RECSTOP_LENGTH && m_nRecMinutes == 0 && m_nRecSeconds == 0) {
        Refuse(IDS_LENGTH_ZERO);
        return;
    }
    if (m_nStopMode == RECSTOP_SILENCE && m_nSilenceSeconds == 0) {
        Refuse(IDS_SILENCE_ZERO);
        return;
    }
    // The current time is cut to the second before comparing: at 12:00:05.700 a start of 12:00:05
    // still passes, while 12:00:04 is refused.
    if (m_nStartMode == RECSTART_TIME) {
        if (!start.IsValid()) {
            Refuse(IDS_INVALID_START);
            return;
        }
        // Whole seconds: the pickers hold no milliseconds.
        if (start.GetValue().GetValue() < RecordingNowMs() / 1000 * 1000) {
            Refuse(IDS_START_IN_PAST);
            return;
        }
    }

    WriteProfileInt(kSection, "StartMode", m_nStartMode);
    WriteProfileInt(kSection, "StopMode", m_nStopMode);
    WriteProfileInt(kSection, "SilenceSeconds", m_nSilenceSeconds);
    WriteProfileInt(kSection, "RecMinutes", m_nRecMinutes);
    WriteProfileInt(kSection, "RecSeconds", m_nRecSeconds);
    WriteProfileInt(kSection, "SilenceThreshold", m_nThresholdDb);

    if (m_pState) {
        // The lengths, threshold and time first: the capture thread acts on
        // the modes as soon as they are written.
        const std::int64_t rate = m_pState->nSampleRate;
        m_pState->nSilenceLength = rate * m_nSilenceSeconds;
        // Decibels to linear amplitude: -30 gives 10^-1.5, about 0.032, and 0 gives 1.0.
        m_pState->fThreshold = float(std::pow(10.0, m_nThresholdDb * 0.05));
        // Widened to 64 bits before multiplying: 600 min 59 s at 192000 Hz is 6,923,328,000
        // samples, too many for 32 bits.
        m_pState->nStopLength = (std::int64_t(m_nRecMinutes) * 60 + m_nRecSeconds) * rate;
        // Zero stands for no valid start time; timed mode never gets here with one, as it was
        // refused above.
        m_pState->nStartTimeMs = start.IsValid() ? std::int64_t(start.GetValue().GetValue()) : 0;
        m_pState->nStopMode = m_nStopMode;
        m_pState->nStartMode = m_nStartMode;
    }
    EndDialog(IDOK);
}
