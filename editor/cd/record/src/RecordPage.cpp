/*
 * Records audio into a temporary take and, on Next, appends that take to the document's audio. A
 * capture thread runs from OnShow until OnHide or OnNext, also while paused; the buttons mostly
 * just change flags in m_data, which the page and the thread share. A timer polls the same record
 * to refresh the peak, status and colour and to report a failed take. OnInitDialog must run before
 * OnShow, because it builds the filters m_data points to, and the thread must be joined before the
 * take is read or replaced.
 */
#include "record/RecordPage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/combobox.h>
#include <wx/stattext.h>

#include "appdoc/AudioDoc.h"
#include "appservices/product.h"
#include "appshell/SonavelleApp.h"
#include "controls/buttons.h"
#include "enginedevices/engine_devices.h"
#include "enginedevices/stand_in.h"
#include "engine/temp_storage.h"
#include "framework/msgbox.h"
#include "record/TimerRecordDlg.h"
#include "resources/string_table.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDC_RECORD = 1158;
constexpr UINT IDC_PAUSE = 1216;
constexpr UINT IDC_DISCARD = 1131;
constexpr UINT IDC_ADD_MARK = 1130;
constexpr UINT IDC_TIMER_RECORD = 1165;
constexpr UINT IDC_RESET_PEAK = 1102;
constexpr UINT IDC_MONITOR = 1161;
constexpr UINT IDC_CORRECT_DC = 1159;
constexpr UINT IDC_RIAA = 1160;
constexpr UINT IDC_LEVEL = 1025;
constexpr UINT IDC_LINE = 1063;
constexpr UINT IDC_TIME_DISPLAY = 1143;
constexpr UINT IDC_LEVEL_METER = 1144;
constexpr UINT IDC_PEAK_TEXT = 1070;
constexpr UINT IDC_STATUS = 1187;
constexpr UINT IDC_TRANSPORT_PANEL = 1170;
constexpr UINT IDC_INPUT_PANEL = 1169;
constexpr UINT IDC_LINE_LABEL = 1190;
constexpr UINT IDC_LEVEL_UNIT = 1191;
constexpr UINT IDC_STAND_IN_NOTE = 1192;

constexpr UINT IDB_RECORD = 281;
constexpr UINT IDB_PAUSE = 282;
constexpr UINT IDB_DISCARD = 283;
constexpr UINT IDB_ADD_MARK = 284;
constexpr UINT IDB_TIMER_RECORD = 285;

constexpr UINT IDS_INSTRUCTIONS = 217;
constexpr UINT IDS_TIMER_RECORD = 281;
constexpr UINT IDS_WAITING_FOR_SIGNAL = 282;
constexpr UINT IDS_RECORDING = 283;
constexpr UINT IDS_PAUSED = 284;
constexpr UINT IDS_RECORDING_ERROR = 388;
constexpr UINT IDS_CLIPPING = 504;
constexpr UINT IDS_NO_INPUT_LINES = 528;
constexpr UINT IDS_DISK_FULL = 37010;
constexpr UINT IDS_TEST_TONE_INPUT = 37090;

// Captions of the hosted controls.
struct Caption {
    UINT nID;
    UINT nText;
};
constexpr Caption kButtonCaptions[] = {
    {IDC_RECORD, 37001}, {IDC_PAUSE, 37002}, {IDC_DISCARD, 37003}, {IDC_ADD_MARK, 37004},
    {IDC_TIMER_RECORD, 37005}, {IDC_RESET_PEAK, 37006},
};
constexpr Caption kOptionCaptions[] = {{IDC_MONITOR, 37007}, {IDC_CORRECT_DC, 37008}, {IDC_RIAA, 37009}};
constexpr Caption kPanelCaptions[] = {{IDC_TRANSPORT_PANEL, 37011}, {IDC_INPUT_PANEL, 37012}};
constexpr UINT kSkinButtons[] = {IDC_RECORD, IDC_PAUSE, IDC_DISCARD, IDC_ADD_MARK, IDC_TIMER_RECORD, IDC_RESET_PEAK};

// Fader positions 0 to 1000 set the mixer volume. The range up to 2000 is offered while RIAA is
// on, and there the part above 1000 becomes gain.
constexpr long kLevelMax = 1000;
constexpr long kLevelMaxRIAA = 2000;
// The fader's upper half adds this much gain.
constexpr double kExtraGainDb = 40.0;
// wx key codes of the function keys that record and pause.
constexpr WPARAM kKeyF3 = WXK_F3;
constexpr WPARAM kKeyF4 = WXK_F4;

CRecordPage::TimerDialogRunner& RunnerRef()
{
    // One runner shared by all pages. While it is empty, OnTimerRecord opens the real dialog.
    static CRecordPage::TimerDialogRunner runner;
    return runner;
}

// Nothing recorded, nothing waiting to start or stop, no peaks, no error.
void ClearTake(RECORDINGDATA& data)
{
    // Gain, options and the bStop and bFinished flags are left alone; StartCaptureThread sets the
    // last two.
    data.fPeakHold = 0.0f;
    data.fBlockPeak = 0.0f;
    data.bRecording = false;
    data.nStartMode = RECSTART_NONE;
    data.nStopMode = RECSTOP_NONE;
    data.nPosition = 0;
    data.nStartPosition = 0;
    data.hrError = S_OK;
}

} // namespace

CRecordPage::TimerDialogRunner CRecordPage::SetTimerDialogRunner(TimerDialogRunner runner)
{
    // Hands back the previous runner so that the caller can put it back later.
    return std::exchange(RunnerRef(), std::move(runner));
}

CRecordPage::CRecordPage(CAudioDoc* pDoc, CWizardMgr* pMgr) : CWizardPage(IDD, pDoc, pMgr), m_pAudioDoc(pDoc)
{
    m_settings.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Recording", FALSE);
    if (pDoc) {
        m_pAudio = pDoc->m_pAudio;
        m_pTarget = pDoc->m_pTempStorage.As<IAudioSink>();
        m_data.nSampleRate = pDoc->GetSampleRate();
        // Bounds the loop that creates the filters for each channel: a count of 0 becomes 1, and
        // one above kMaxRecordChannels is cut to it.
        m_data.nChannels = std::clamp<short>(pDoc->GetChannelCount(), 1, kMaxRecordChannels);
        // Stays at 16 when there is no audio object or it can't tell its resolution.
        SHORT bits = 16;
        if (m_pAudio && SUCCEEDED(m_pAudio->GetBitsPerSample(&bits)))
            m_data.nBitsPerSample = bits;
    }
    int device = 0;
    GetAudioDeviceSettings(m_data.driver, TRUE, device);
    m_data.nDevice = device;
    int monitorDevice = 0;
    GetAudioDeviceSettings(m_data.monitorDriver, FALSE, monitorDevice);
    m_data.nMonitorDevice = monitorDevice;
    m_data.registryRoot = kProductKey;
    m_data.pTarget = m_pTarget;
}

CRecordPage::~CRecordPage()
{
    // A host always hides the page first; should one not, the thread must
    // still not outlive the state it uses.
    if (m_thread.joinable()) {
        m_data.bStop = true;
        m_thread.join();
    }
    SetAppRecording(false);
}

CString CRecordPage::GetInstructions() { return LoadFrameworkString(IDS_INSTRUCTIONS); }

void CRecordPage::DoDataExchange(CDataExchange* pDX)
{
    CWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LEVEL, m_wndLevelFader);
    DDX_Control(pDX, IDC_TIME_DISPLAY, m_wndTimeDisplay);
    DDX_Control(pDX, IDC_LEVEL_METER, m_wndLevelMeter);
}

BOOL CRecordPage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    m_pFader = m_wndLevelFader.GetControl<IFaderCtrl>();
    if (auto style = m_wndLevelFader.GetControl<IFaderStyle>()) {
        style->SetOrientation(FADER_HORIZONTAL);
        style->SetStep(10);
    }

    for (const Caption& c : kButtonCaptions)
        if (auto b = GetControlUnknown(c.nID).As<ISkinButtonCtrl>())
            b->SetCaption(CComBSTR(LoadResStringApp(c.nText)));
    for (const Caption& c : kOptionCaptions)
        if (auto b = GetControlUnknown(c.nID).As<IOptionButtonState>())
            b->SetCaption(CComBSTR(LoadResStringApp(c.nText)));
    for (const Caption& c : kPanelCaptions)
        if (auto p = GetControlUnknown(c.nID).As<IPanelCtrl>()) {
            p->SetCaption(CComBSTR(LoadResStringApp(c.nText)));
            p->SetBackColor(m_brBackground);
            p->SetForeColor(0xFFFFFF);
        }

    // The page's own events: the hosted controls by id, the line combo.
    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        // Events with another dispatch id, or from a control not listed below, are skipped so that
        // other handlers still get them.
        if (e.m_dispid != 1) {
            e.Skip();
            return;
        }
        switch (UINT(e.GetId())) {
        case IDC_RECORD: OnRecord(); break;
        case IDC_PAUSE: OnPause(); break;
        case IDC_DISCARD: OnDiscard(); break;
        case IDC_ADD_MARK: OnAddMark(); break;
        case IDC_TIMER_RECORD: OnTimerRecord(); break;
        case IDC_RESET_PEAK: OnResetPeak(); break;
        case IDC_MONITOR: OnToggleMonitor(); break;
        case IDC_CORRECT_DC: OnToggleCorrectDC(); break;
        case IDC_RIAA: OnToggleRIAA(); break;
        case IDC_LEVEL:
            // The level arrives as a 32-bit or a 16-bit variant; anything not marked VT_I4 is read
            // as 16-bit.
            if (!e.m_args.empty())
                OnLevelChanged(e.m_args[0].vt == VT_I4 ? e.m_args[0].lVal : long(e.m_args[0].iVal));
            break;
        default: e.Skip(); break;
        }
    });
    AddNotify(IDC_LINE, CBN_SELCHANGE, [this] { OnLineChanged(); });

    // 1. The input lines of a sound card of the default driver.
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_LINE));
    m_bLineMixer = false;
    // m_bLineMixer becomes true only if the device's mixer opens, names at least one line and the
    // combo exists. OnLevelChanged and OnLineChanged do nothing without it.
    if (m_data.driver == CLSID_DefaultInputDriver && m_mixer.Open(UINT(m_data.nDevice))) {
        CStringList names;
        m_mixer.GetSourceNames(names);
        m_bLineMixer = combo && !names.empty();
        if (m_bLineMixer) {
            for (const auto& n : names)
                combo->Append(n);
            const CString selected = m_mixer.GetSelectedMuxItem();
            // The match is case-sensitive. If the mixer names no current line, or one that isn't
            // in the list, the first line is chosen.
            const int index = selected.empty() ? wxNOT_FOUND : combo->FindString(selected, true);
            combo->SetSelection(index == wxNOT_FOUND ? 0 : index);
        }
    }
    if (m_pFader)
        m_pFader->SetMaximum(kLevelMax);
    if (m_bLineMixer) {
        // Selects the chosen line in the mixer and moves the fader to that line's volume, which is
        // why the fader's maximum is set before this.
        OnLineChanged();
    } else {
        // No mixer: the level fader changes nothing.
        if (combo) {
            combo->Append(LoadFrameworkString(IDS_NO_INPUT_LINES));
            combo->SetSelection(0);
            combo->Disable();
        }
        if (m_pFader)
            m_pFader->SetValue(kLevelMax);
        m_wndLevelFader.EnableWindow(false);
    }
    // No capture hardware: the virtual test tone stands in for it. The page
    // says so, and how to record a file instead, where the input's line and
    // level would be (neither exists then).
    if (m_data.driver == CLSID_DefaultInputDriver &&
        EngineDevicesStandInInput(LONG(m_data.nDevice)) == EngineStandInInput::TestTone) {
        for (UINT id : {IDC_LINE_LABEL, IDC_LINE, IDC_LEVEL, IDC_LEVEL_UNIT})
            if (wxWindow* w = GetDlgItem(id))
                w->Hide();
        if (auto* note = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_STAND_IN_NOTE))) {
            note->SetLabel(LoadFrameworkString(IDS_TEST_TONE_INPUT));
            note->Wrap(note->GetSize().x);
            note->Show();
        }
    }

    // 2. The state record and the analyzers.
    m_data.fPeakHold = 0.0f;
    // True means that no capture runs. OnRecord ignores presses until StartCaptureThread clears
    // it.
    m_data.bFinished = true;
    m_data.bStop = false;
    m_data.nPosition = 0;
    m_data.hrError = S_OK;
    m_data.pTimeDisplay = m_wndTimeDisplay.GetControl<IAnalyzer>();
    m_data.pLevelMeter = m_wndLevelMeter.GetControl<IAnalyzer>();

    // 3. Settings and filters.
    m_data.bMonitor = m_settings.ReadDWORD("Monitor", 0) != 0;
    m_data.bCorrectDC = m_settings.ReadDWORD("CorrectDC", 1) != 0;
    m_data.bRIAA = m_settings.ReadDWORD("RIAA", 0) != 0;
    if (m_data.bRIAA && m_pFader)
        m_pFader->SetMaximum(kLevelMaxRIAA);
    // Both filters are built for every channel whatever the options say, since the toggles merely
    // flip a flag while the thread is running. The page owns the filters and m_data holds plain
    // pointers to them, so the thread has to end before they are freed. The sample rate goes in
    // first because both setups calculate with it.
    for (int c = 0; c < m_data.nChannels; ++c) {
        m_dcFilters[c] = std::make_unique<CIIR2Filter>();
        m_dcFilters[c]->SetSampleRate(m_data.nSampleRate);
        m_dcFilters[c]->SetupDCFilter();
        m_riaaFilters[c] = std::make_unique<CIIR2Filter>();
        m_riaaFilters[c]->SetSampleRate(m_data.nSampleRate);
        m_riaaFilters[c]->SetupRIAA();
        m_data.pDCFilters[c] = m_dcFilters[c].get();
        m_data.pRIAAFilters[c] = m_riaaFilters[c].get();
    }

    SetOptionCheck(IDC_MONITOR, m_data.bMonitor);
    SetOptionCheck(IDC_CORRECT_DC, m_data.bCorrectDC);
    SetOptionCheck(IDC_RIAA, m_data.bRIAA);
    SetSkinButtonBitmap(IDC_RECORD, IDB_RECORD);
    SetSkinButtonBitmap(IDC_PAUSE, IDB_PAUSE);
    SetSkinButtonBitmap(IDC_DISCARD, IDB_DISCARD);
    SetSkinButtonBitmap(IDC_TIMER_RECORD, IDB_TIMER_RECORD);
    SetSkinButtonBitmap(IDC_ADD_MARK, IDB_ADD_MARK);
    SetRecordButtons(false);
    SetDlgItemText(IDC_STATUS, LoadFrameworkString(IDS_PAUSED));
    EnablePrevious();
    return TRUE;
}

void CRecordPage::SetRecordButtons(bool recordOn)
{
    // Recording: Record is latched (off), Pause can be pressed; paused: the
    // reverse.
    EnableSkinButton(IDC_RECORD, !recordOn);
    EnableSkinButton(IDC_PAUSE, recordOn);
}

void CRecordPage::SetAppRecording(bool recording)
{
    // Several paths switch this off, for example OnNext and later the destructor; the application
    // is told only when the value changes. It is on from OnShow onwards, even while the take is
    // paused.
    if (m_bAppRecording == recording)
        return;
    m_bAppRecording = recording;
    if (CSonavelleApp* app = GetSonavelleApp())
        app->SetRecording(recording);
}

void CRecordPage::StartCaptureThread()
{
    // A thread that ended by itself after an error is still joinable, so a new one can't start
    // until StopCaptureThread has joined the old one.
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; otherwise it could see the stop request meant for its
    // predecessor.
    m_data.bFinished = false;
    m_data.bStop = false;
    m_thread = std::thread([this] { CaptureThreadProc(&m_data); });
}

void CRecordPage::StopCaptureThread()
{
    if (!m_thread.joinable())
        return;
    // The thread ends within one block; the buttons stay off meanwhile.
    for (UINT id : kSkinButtons)
        if (wxWindow* w = GetDlgItem(int(id)))
            w->Disable();
    m_data.bStop = true;
    // After the join nothing else writes to m_data or the target, so callers may reset the record
    // or read the take.
    m_thread.join();
    for (UINT id : kSkinButtons)
        if (wxWindow* w = GetDlgItem(int(id)))
            w->Enable();
}

void CRecordPage::OnShow()
{
    // Inside the cleaning wizard the wizard's own RIAA choice is kept as
    // read from the settings (the wizard document sets it on its page).
    ClearTake(m_data);
    m_data.fGain = 1.0f;
    m_bErrorShown = false;
    SetRecordButtons(false);
    // Has to come before the thread starts, because the thread's Begin picks up the format.
    SetStorageResolution(true);
    SetAppRecording(true);
    // bRecording is still false, so capture begins in the paused state and Record merely switches
    // the flag.
    StartCaptureThread();
    SetTimer(kTimerId, kTimerMs);
}

void CRecordPage::SetStorageResolution(bool forTake)
{
    // The take is kept at the document's resolution, so inserting it shares
    // its blocks instead of writing them again: Keep then needs no more disk
    // (and a take that ended on a full disk can still be kept). The setting
    // applies from the next Begin, so putting the default back after the
    // thread has ended leaves the take as it is.
    auto storage = m_pTarget.As<ITempStorage>();
    if (!storage)
        return;
    const SHORT bits = m_data.nBitsPerSample;
    // A depth outside these four, such as 20, falls back to 32 bits, the same value that is put
    // back after the take.
    const bool valid = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    storage->SetSampleFormat(forTake && valid ? bits : 32, DITHER_NONE);
}

void CRecordPage::OnHide()
{
    // The timer goes first, then the thread, and only then the storage format, which must not
    // change under a running take. These steps can be repeated without effect, so OnHide may also
    // run after OnNext has done them.
    KillTimer(kTimerId);
    StopCaptureThread();
    SetStorageResolution(false);
    SetAppRecording(false);
    SaveSettings();
}

void CRecordPage::SaveSettings()
{
    m_settings.WriteDWORD("CorrectDC", m_data.bCorrectDC ? 1 : 0);
    // When the document carries wizard settings, the stored RIAA value is left as it was, and a
    // toggle made here isn't written back.
    if (!m_pAudioDoc || !m_pAudioDoc->m_pWizardSettings)
        m_settings.WriteDWORD("RIAA", m_data.bRIAA ? 1 : 0);
    m_settings.WriteDWORD("Monitor", m_data.bMonitor ? 1 : 0);
}

void CRecordPage::OnPrevious()
{
    if (m_pMgr)
        m_pMgr->GoToPage(kWizardFirstPage);
}

void CRecordPage::OnNext()
{
    KillTimer(kTimerId);
    // The thread must have ended before the source is fetched, so that the length covers the whole
    // take.
    StopCaptureThread();
    SetStorageResolution(false);
    SetAppRecording(false);
    auto storage = m_pTarget.As<ITempStorage>();
    CComPtr<IAudioSource> source;
    // Only S_OK counts: with any other result, even another success code, nothing is appended. The
    // wizard moves on to the next page either way.
    if (storage && storage->GetSource(&source) == S_OK && m_pAudio) {
        LONGLONG length = 0;
        source->GetLength(&length);
        m_pAudio->BeginEdit(0, nullptr);
        // Adds the take from position 0 over its full length, within one edit bracket.
        m_pAudio->Append(source, 0, length);
        m_pAudio->EndEdit();
    }
    if (m_pMgr)
        m_pMgr->GoToPage(kWizardRestorationPage);
}

void CRecordPage::OnDestroy()
{
    // Just the timer ends here. The thread is joined in OnHide or, failing that, in the
    // destructor.
    KillTimer(kTimerId);
    CWizardPage::OnDestroy();
}

CString CRecordPage::ErrorText(HRESULT hr)
{
    // A write fault is reported with the same text as a full disk.
    if (hr == STG_E_MEDIUMFULL || hr == STG_E_WRITEFAULT)
        return LoadFrameworkString(IDS_DISK_FULL);
    return LoadFrameworkString(IDS_RECORDING_ERROR);
}

CString CRecordPage::PeakText(float peakHold)
{
    // Full scale and above shows the clipping text, and exactly 0 shows "-oo dB", which also keeps
    // zero out of the logarithm. A peak of 0.5 gives "-6.0 dB"; anything at or below 0.00001 shows
    // as -100.0 dB.
    if (peakHold >= 1.0f)
        return LoadFrameworkString(IDS_CLIPPING);
    if (peakHold == 0.0f)
        return "-oo dB";
    const double db = peakHold > 1e-5f ? 20.0 * std::log10(double(peakHold)) : -100.0;
    return wxString::Format("%.1f dB", db);
}

UINT CRecordPage::StatusTextId(bool recording, int startMode)
{
    // Recording wins over a start mode that is still set.
    if (recording)
        return IDS_RECORDING;
    switch (startMode) {
    case RECSTART_SIGNAL: return IDS_WAITING_FOR_SIGNAL;
    case RECSTART_TIME: return IDS_TIMER_RECORD;
    default: return IDS_PAUSED;
    }
}

COLORREF CRecordPage::TimeColour(bool recording, int startMode, bool blink)
{
    if (recording)
        return kRecordingColour;
    // While a start is pending the colour alternates with the page colour, so the time display
    // blinks.
    if (startMode == RECSTART_SIGNAL || startMode == RECSTART_TIME)
        return blink ? kRecordingColour : WIZARD_PAGE_COLOUR;
    return kPausedColour;
}

void CRecordPage::LevelToVolumeAndGain(long v, float& mixerVolume, float& gain)
{
    // The factor 0.05 turns decibels into an amplitude ratio. Position 500 gives volume 0.5 and
    // gain 1; 1500 gives volume 1 and 20 dB, a gain of 10; 2000 gives 40 dB, a gain of 100.
    mixerVolume = float(std::min(v, kLevelMax)) * 0.001f;
    gain = v > kLevelMax ? float(std::pow(10.0, (double(v - kLevelMax) * kExtraGainDb / double(kLevelMax)) * 0.05))
                         : 1.0f;
}

void CRecordPage::OnTimer(UINT_PTR nIDEvent)
{
    // OnRecord, OnPause and OnTimerRecord also call this directly, so the display follows a press
    // at once instead of at the next tick.
    if (nIDEvent != kTimerId)
        return;
    // 1. A take that failed: the timer stops and the user learns why; what
    // was recorded before stays for Keep.
    const HRESULT hr = m_data.hrError.load();
    if (FAILED(hr) && !m_bErrorShown) {
        // Timer and flag are dealt with before the message box opens, because the box handles
        // messages while it is up and another tick would report the same error again.
        KillTimer(kTimerId);
        m_bErrorShown = true;
        // The thread has ended: the page shows the take as stopped.
        m_data.bRecording = false;
        m_data.nStartMode = RECSTART_NONE;
        AfxMessageBox(ErrorText(hr), MB_OK);
        // The message box's owner is the main window; the page's dialog
        // stays in front of it.
        if (wxWindow* top = m_hWnd ? wxGetTopLevelParent(m_hWnd) : nullptr)
            top->Raise();
    }
    // 2. Peak text, status and the time display's colour.
    SetDlgItemText(IDC_PEAK_TEXT, PeakText(m_data.fPeakHold.load()));
    const bool recording = m_data.bRecording.load();
    const int startMode = m_data.nStartMode.load();
    // Waiting for a signal or a set time counts as on, so that Pause is available to cancel the
    // wait.
    SetRecordButtons(recording || startMode != RECSTART_NONE);
    if (m_bErrorShown)
        EnableSkinButton(IDC_RECORD, FALSE); // nothing captures until Delete starts over
    SetDlgItemText(IDC_STATUS, LoadFrameworkString(StatusTextId(recording, startMode)));
    if (auto display = m_wndTimeDisplay.GetControl<ITimeDisplayCtrl>())
        display->SetTextColor(TimeColour(recording, startMode, m_bBlink));
    m_bBlink = !m_bBlink;
}

void CRecordPage::OnRecord()
{
    if (m_data.bFinished.load())
        return; // no capture runs (it ended with an error)
    // The start position and the modes are written before bRecording turns true, because the
    // thread is already running and must not begin with leftovers from an earlier timer setting.
    m_data.nStartPosition = m_data.nPosition.load();
    m_data.nStartMode = RECSTART_NONE;
    m_data.nStopMode = RECSTOP_NONE;
    m_data.bRecording = true;
    SetRecordButtons(true);
    EnableNext(true);
    OnTimer(kTimerId);
}

void CRecordPage::OnPause()
{
    // Also cancels a pending timed or signal start. The thread keeps running and nPosition is
    // untouched, so a later Record continues the same take.
    m_data.bRecording = false;
    m_data.nStartMode = RECSTART_NONE;
    m_data.nStopMode = RECSTOP_NONE;
    OnTimer(kTimerId);
    SetRecordButtons(false);
}

void CRecordPage::OnDiscard()
{
    // Comes before ClearTake, since a running thread could write a new position or peak into the
    // cleared record.
    StopCaptureThread();
    // The new thread's Begin starts a new, empty take in the target.
    if (auto storage = m_pTarget.As<ITempStorage>()) {
        CComPtr<IAudioSource> source;
        storage->GetSource(&source);
    }
    ClearTake(m_data);
    // Marks belong to the take that was dropped.
    m_marks.clear();
    SetRecordButtons(false);
    // After an error the timer has been stopped. Clearing the flag and starting the timer again
    // lets the page record once more.
    if (m_bErrorShown || !IsTimerRunning(kTimerId)) {
        m_bErrorShown = false;
        SetTimer(kTimerId, kTimerMs);
    }
    StartCaptureThread();
}

// Stores the current take position. Duplicates aren't filtered, so two presses at the same
// position give two marks.
void CRecordPage::OnAddMark() { m_marks.push_back(m_data.nPosition.load()); }

void CRecordPage::OnTimerRecord()
{
    TimerDialogRunner& runner = RunnerRef();
    INT_PTR result;
    if (runner) {
        // The runner gets the same record the dialog would, and its result is treated the same
        // way: anything but IDOK ends here.
        result = runner(&m_data);
    } else {
        CTimerRecordDlg dlg(&m_data, m_hWnd);
        result = dlg.DoModal();
    }
    if (result != IDOK)
        return;
    m_data.nStartPosition = m_data.nPosition.load();
    // Without a start condition recording begins immediately. Otherwise bRecording is left as it
    // is and the status text shows what is being waited for.
    if (m_data.nStartMode.load() == RECSTART_NONE)
        m_data.bRecording = true;
    EnableNext(true);
    SetRecordButtons(true);
    OnTimer(kTimerId);
}

// The timer shows "-oo dB" next, unless the thread has stored a new peak by then.
void CRecordPage::OnResetPeak() { m_data.fPeakHold = 0.0f; }

void CRecordPage::OnToggleMonitor()
{
    // The thread shares this flag, so no restart of the capture is needed.
    m_data.bMonitor = !m_data.bMonitor.load();
    SetOptionCheck(IDC_MONITOR, m_data.bMonitor.load());
}

void CRecordPage::OnToggleCorrectDC()
{
    m_data.bCorrectDC = !m_data.bCorrectDC.load();
    SetOptionCheck(IDC_CORRECT_DC, m_data.bCorrectDC.load());
}

void CRecordPage::OnToggleRIAA()
{
    const bool riaa = !m_data.bRIAA.load();
    m_data.bRIAA = riaa;
    if (m_pFader) {
        // Switching off removes the gain range: a fader at 1500 is moved back to 1000 and the gain
        // returns to 1. Switching on only widens the range, and the gain stays as it is until the
        // fader is moved.
        if (!riaa) {
            m_pFader->SetMaximum(kLevelMax);
            LONG value = 0;
            m_pFader->GetValue(&value);
            if (value > kLevelMax)
                m_pFader->SetValue(kLevelMax);
            m_data.fGain = 1.0f;
        } else {
            m_pFader->SetMaximum(kLevelMaxRIAA);
        }
    }
    SetOptionCheck(IDC_RIAA, riaa);
}

void CRecordPage::OnLevelChanged(long nValue)
{
    if (!m_bLineMixer)
        return;
    float volume = 0.0f, gain = 1.0f;
    LevelToVolumeAndGain(nValue, volume, gain);
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_LINE));
    // The combo's index is used as the mixer's source index, so the lines must stay in the order
    // GetSourceNames gave them.
    m_mixer.SetSourceVolume(combo ? combo->GetSelection() : 0, volume);
    m_data.fGain = gain;
}

void CRecordPage::OnLineChanged()
{
    if (!m_bLineMixer)
        return;
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_LINE));
    if (!combo)
        return;
    m_mixer.SelectMuxItem(combo->GetStringSelection());
    float volume = 0.0f;
    // Rounded, not truncated: a volume of 0.29 held as a float comes to just under 290 and would
    // otherwise land on 289. If the volume can't be read, the fader stays where it is.
    if (m_mixer.GetSourceVolume(volume, combo->GetSelection()) && m_pFader)
        m_pFader->SetValue(LONG(std::lround(double(volume) * 1000.0)));
}

BOOL CRecordPage::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        // The keys act only outside the line combo, where typing picks lines.
        wxWindow* line = GetDlgItem(IDC_LINE);
        bool inLine = false;
        // Walks up through the parents, so that focus in a child window of the combo counts as
        // being in it. If the combo doesn't exist, the keys act everywhere.
        for (wxWindow* w = pMsg->hwnd; w && !inLine; w = w->GetParent())
            inLine = w == line;
        if (!inLine) {
            const WPARAM key = pMsg->wParam;
            if (key == 'R' || key == kKeyF3) {
                OnRecord();
                // TRUE marks the key as handled, so the base class doesn't see it.
                return TRUE;
            }
            if (key == 'S' || key == kKeyF4) {
                OnPause();
                return TRUE;
            }
        }
    }
    return CWizardPage::PreTranslateMessage(pMsg);
}
