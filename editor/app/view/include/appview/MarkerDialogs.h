#pragma once
// The dialogs of the wave view's marker commands: the name of a new label or
// region (dialog 359), and the settings of a new sampler loop (dialog 360).
#include "framework/dialog.h"

class CAddAnchorDlg : public CDialog {
public:
    static constexpr UINT IDD = 359;
    static constexpr int IDC_NAME = 1048;

    // bRegion: the caption reads "Add Region Marker" instead of "Add Label".
    explicit CAddAnchorDlg(bool bRegion, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    bool m_bRegion;
    CString m_strName;
};

class CAddLoopDlg : public CDialog {
public:
    static constexpr UINT IDD = 360;
    static constexpr int IDC_NOTE = 1258;
    static constexpr int IDC_FINE_TUNE = 1260;
    static constexpr int IDC_INFINITE = 1261;
    static constexpr int IDC_COUNTED = 1262;
    static constexpr int IDC_LOOP_COUNT = 1263;
    static constexpr int IDC_CROSSFADE = 1265;
    static constexpr int IDC_CROSSFADE_PERCENT = 1266;
    static constexpr int IDC_CONSTANT_AMPLITUDE = 1270;
    static constexpr int IDC_CONSTANT_POWER = 1271;

    explicit CAddLoopDlg(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // "C-1" for note 0, "C4" for 60, "G9" for 127.
    static CString NoteName(int note);

    int m_nLoopMode = 0;          // 0 infinite, 1 counted
    int m_nLoopCount = 1;         // 1 .. 999
    int m_nCrossfadePercent = 10; // 0 .. 100
    int m_nFineTune = 0;          // cents, 0 .. 99
    int m_nNote = 60;             // MIDI note, 0 .. 127
    BOOL m_bCrossfade = FALSE;
    int m_nCrossfadeType = 1;     // 0 constant amplitude, 1 constant power

private:
    void UpdateControls();
};
