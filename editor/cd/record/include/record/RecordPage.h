#pragma once
// CRecordPage: the page that records from an input device into an audio
// document's temporary storage. It shows a live time display and level
// meter, lets the user choose the input line and its level, switches
// monitoring, DC correction and RIAA de-emphasis, and starts and stops the
// take by button, key (R or F3 records, S or F4 pauses), input level, clock
// time, recorded length or silence. The capture thread (RecordingData.h)
// does the audio work; the page runs the user interface and polls the
// shared state every 400 ms.
//
// Hosts: the recording dialog (CRecordDlg) and the cleaning wizard. Both
// call OnShow to start capturing and OnHide (or OnNext) before the page
// goes; when OnHide has returned, the take is in the document's temporary
// storage (ITempStorage::GetSource). The page sets its Next flag once a take
// was started, so the host enables Keep or Next only then. It inserts the
// take into the document only in OnNext.
//
// User-interface thread only.
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "appui/ax_control.h"
#include "appui/wizard.h"
#include "common/Registry.h"
#include "controls/analyzers.h"
#include "engine/audio_data.h"
#include "record/AudioMixer.h"
#include "record/IIR2Filter.h"
#include "record/RecordingData.h"

class CAudioDoc;

class CRecordPage : public CWizardPage {
public:
    static constexpr UINT IDD = 277;
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kTimerMs = 400;
    // Pages of the cleaning wizard the page moves to.
    static constexpr UINT kWizardFirstPage = 109;
    static constexpr UINT kWizardRestorationPage = 243;
    // Colours of the time display (0x00BBGGRR).
    static constexpr COLORREF kRecordingColour = 0x4080FF;
    static constexpr COLORREF kPausedColour = 0xFFFFFF;

    CRecordPage(CAudioDoc* pDoc, CWizardMgr* pMgr);
    ~CRecordPage() override;

    void OnShow() override;
    void OnHide() override;
    void OnPrevious() override;
    void OnNext() override;
    virtual CString GetInstructions();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    // Buttons, keys and controls.
    void OnRecord();
    void OnPause();
    void OnDiscard();
    void OnAddMark();
    void OnTimerRecord();
    void OnResetPeak();
    void OnToggleMonitor();
    void OnToggleCorrectDC();
    void OnToggleRIAA();
    void OnLevelChanged(long nValue);
    void OnLineChanged();

    static unsigned CaptureThreadProc(RECORDINGDATA* pData) { return ::CaptureThreadProc(pData); }
    static void ProcessBlock(RECORDINGDATA* pData, float* samples, std::size_t frames)
    {
        ::ProcessBlock(pData, samples, frames);
    }

    // The level fader's value v (0..2000): the mixer line's volume
    // min(v, 1000) / 1000 and the digital gain, 1.0 up to 1000 and then
    // 0..40 dB more, linear in decibels.
    static void LevelToVolumeAndGain(long v, float& mixerVolume, float& gain);
    // "Clipping" at or above full scale, "-oo dB" at 0, else "%.1f dB"
    // (-100.0 below 1e-5).
    static CString PeakText(float peakHold);
    // The status text id and the time display's colour for a state; blink
    // makes a waiting display visible.
    static UINT StatusTextId(bool recording, int startMode);
    static COLORREF TimeColour(bool recording, int startMode, bool blink);
    // The message for a failed take: the disk is full, or string 388.
    static CString ErrorText(HRESULT hr);

    // The timer dialog, replaceable for tests: answers IDOK when it wrote
    // its settings into the state record. Answers the previous one; an
    // empty function restores CTimerRecordDlg.
    using TimerDialogRunner = std::function<INT_PTR(RECORDINGDATA* pState)>;
    static TimerDialogRunner SetTimerDialogRunner(TimerDialogRunner runner);

    bool IsCapturing() const { return m_thread.joinable(); }
    CAudioMixer& GetMixer() { return m_mixer; }

    // Positions marked while recording, relative to the take's start, in
    // the order they were set.
    std::list<LONGLONG> m_marks;
    RECORDINGDATA m_data;

protected:
    void StartCaptureThread();
    // Sets stop and waits for the thread, which ends within one block; the
    // buttons are disabled meanwhile. No messages are pumped.
    void StopCaptureThread();
    void SetRecordButtons(bool recordOn);
    void SetAppRecording(bool recording);
    void SaveSettings();
    // The temporary storage keeps the take at the document's resolution
    // (forTake) or at its default again.
    void SetStorageResolution(bool forTake);
    bool HasLineMixer() const { return m_bLineMixer; }

    CAXControl m_wndTimeDisplay;
    CAXControl m_wndLevelMeter;
    CAXControl m_wndLevelFader;
    CAudioMixer m_mixer;
    CRegistry m_settings;
    CComPtr<IAudioData> m_pAudio;
    CComPtr<IAudioSink> m_pTarget;
    CComPtr<IFaderCtrl> m_pFader;
    CAudioDoc* m_pAudioDoc;
    bool m_bBlink = false;
    std::unique_ptr<CIIR2Filter> m_dcFilters[kMaxRecordChannels];
    std::unique_ptr<CIIR2Filter> m_riaaFilters[kMaxRecordChannels];

private:
    std::thread m_thread;
    bool m_bLineMixer = false;
    bool m_bAppRecording = false;
    bool m_bErrorShown = false;
};
