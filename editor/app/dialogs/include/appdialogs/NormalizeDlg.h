#pragma once
// Dialog 377 "Normalize" and dialog 103 "Noise Analysis Completed".
#include "appui/base_dialog.h"

// The target level of a normalize as a slider in tenths of a decibel
// (-601 .. 0) and the choice between the RMS and the peak level. Starts
// from "LastSettings"/"Normalize" (default 0) and "NormalizeRMS" (default 0:
// peak); OK stores both, Cancel nothing. After IDOK the caller reads
// m_fTargetLevel (linear, 10^(v/200)) and m_nRMS.
class CNormalizeDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 377;
    static constexpr UINT IDC_LEVEL = 1079;
    static constexpr UINT IDC_LEVEL_TEXT = 1080;
    static constexpr UINT IDC_RMS = 1276;
    static constexpr UINT IDC_PEAK = 1277;
    static constexpr int kMinLevel = -601;
    static constexpr int kMaxLevel = 0;

    explicit CNormalizeDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    // Tenths of a decibel to a linear amplitude.
    static float LevelOf(int tenthsDb);

    float m_fTargetLevel = 1.0f;
    int m_nLevel = 0; // tenths of a decibel
    int m_nRMS = 0;

private:
    void UpdateLevelText();
};

// Tells the user how to apply the profile a manual noise analysis made; its
// check box switches the message off ("General"/"ShowNoiseAnalysisDialog").
class CNoiseAnalysisDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 103;
    static constexpr UINT IDC_DONT_SHOW = 1100;

    explicit CNoiseAnalysisDlg(CWnd* pParent = nullptr);
    void DoDataExchange(CDataExchange* pDX) override;

    // Whether the finished manual analysis shows the dialog.
    static bool ShouldShow();
    // Shows the dialog when wanted and stores its switch.
    static void ShowIfWanted(CWnd* pParent = nullptr);

    int m_nDontShow = 0;
};
