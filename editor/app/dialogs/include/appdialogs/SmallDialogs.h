#pragma once
// Dialog 226 "Automatic Track Splitting", dialog 223 "Define Selection
// Numerically" and dialog 379 "Session Settings".
#include "appcore/Section.h"
#include "appcore/TimeString.h"
#include "appui/base_dialog.h"

// The pauses and lengths that cut a recording into tracks. The profile
// section "Track Splitting" keeps hundredths of a second and tenths of a
// decibel ("MinimumPauseLength" 200, "MinimumTrackLength" 3000, "Threshold"
// -400, "CreateNewWindows" 0), rounded half away from zero when stored.
// Durations below 0 are refused with the range message.
class CTrackSplittingDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 226;
    static constexpr UINT IDC_MIN_PAUSE = 1121;
    static constexpr UINT IDC_MARKERS = 1122;
    static constexpr UINT IDC_WINDOWS = 1123;
    static constexpr UINT IDC_THRESHOLD = 1124;
    static constexpr UINT IDC_MIN_TRACK = 1221;
    static constexpr const char* kSection = "Track Splitting";

    // With bMarkersOnly the output choice is hidden and not stored.
    explicit CTrackSplittingDlg(bool bMarkersOnly, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    bool m_bMarkersOnly;
    int m_nOutput;       // 0 region markers, 1 new windows
    float m_fMinPause;   // seconds
    float m_fMinTrack;   // seconds
    float m_fThreshold;  // decibels
};

// The selection as two times "hh:mm:ss:ms" at the document's rate. The
// caller sets m_section and reads it after IDOK; a text that does not parse
// gives 0 and the order of the ends is left to the caller.
class CSelectionDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 223;
    static constexpr UINT IDC_BEGIN = 1113;
    static constexpr UINT IDC_END = 1082;

    explicit CSelectionDlg(UINT rate, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    CSection m_section;

private:
    CTimeString m_begin;
    CTimeString m_end;
};

// The render format and the tempo and meter of a multitrack session.
class CSessionSettingsDlg : public CDialog {
public:
    static constexpr UINT IDD = 379;
    static constexpr UINT IDC_RATE = 1076;
    static constexpr UINT IDC_RESOLUTION = 1077;
    static constexpr UINT IDC_CHANNELS = 1078;
    static constexpr UINT IDC_METER_NUM = 1133;
    static constexpr UINT IDC_TEMPO = 1134;

    explicit CSessionSettingsDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    UINT m_nRate = 44100;
    short m_nChannels = 2;
    short m_nBits = 16;
    UINT m_nMeterNum = 4;
    float m_fTempo = 120.0f;
};
