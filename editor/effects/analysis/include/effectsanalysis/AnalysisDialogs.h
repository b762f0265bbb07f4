#pragma once
// The settings dialogs of the analyses: CSpectrumDlg (391, section
// "Spectrum"), CSpectrogramDlg (337, "Spectrogram") and CWaveletDlg (397,
// "Wavelet Transform"). Each loads its values from the profile in
// OnInitDialog and writes every value back in OnOK; Cancel writes nothing.
// The number fields are spin controls limited to their ranges (frequencies
// 0 .. rate / 2, amplitudes -200 .. 100, sizes 100 .. 2000, coherence
// 0 .. 100), so a value outside a range is never stored.
//
// OK refuses, with a message and the focus on the field, a minimum not
// below its maximum (frequency, amplitude), a coherence of 0, a logarithmic
// spectrum from 0 Hz and wavelet settings whose tables would exceed 256 MiB.
// User-interface thread only.
#include <vector>

#include "appui/base_dialog.h"

class wxSpinCtrl;

class CAnalysisDlg : public CBaseDialog {
public:
    // Control ids shared by the three dialogs.
    static constexpr UINT IDC_FFT_SIZE = 1258;
    static constexpr UINT IDC_MIN_AMPLITUDE = 1293;
    static constexpr UINT IDC_MAX_AMPLITUDE = 1294;
    static constexpr UINT IDC_MIN_FREQUENCY = 1295;
    static constexpr UINT IDC_MAX_FREQUENCY = 1296;
    static constexpr UINT IDC_LOGARITHMIC = 1292;
    static constexpr UINT IDC_WIDTH = 1055;
    static constexpr UINT IDC_HEIGHT = 1057;
    static constexpr UINT IDC_COHERENCE = 1059;
    static constexpr UINT IDC_PALETTE = 1060;

    int GetSampleRate() const { return m_nSampleRate; }
    // The spin control of a number field (null when it does not exist).
    wxSpinCtrl* GetSpin(UINT nID) const;
    int GetSpinValue(UINT nID) const;
    void SetSpinValue(UINT nID, int value);
    // The message id the last refused OK showed (0 when none was refused).
    UINT GetRefusal() const { return m_nRefusal; }

protected:
    CAnalysisDlg(UINT nIDTemplate, int sampleRate, CWnd* pParent);

    // Replaces the placeholder of a number field by a spin control.
    void MakeSpin(UINT nID, int minimum, int maximum, int value);
    void FillFftSizes(int stored);
    void FillPalettes(int stored);
    int GetFftSize() const;
    int GetPalette() const;
    // The amplitude (dB) and frequency (Hz) ranges of the profile section:
    // loaded into their spin controls (a minimum frequency of minFrequency
    // and the whole band up to rate / 2 when none is stored), and stored.
    void LoadRanges(const char* section, int minFrequency);
    void StoreRanges(const char* section);
    // The checks every dialog makes on OK; false after the message.
    bool CheckRanges();
    bool Refuse(UINT nID, UINT nMessage, const wxString& text = {});

    int m_nSampleRate;
    UINT m_nRefusal = 0;
};

class CSpectrumDlg : public CAnalysisDlg {
public:
    static constexpr UINT IDD = 391;
    explicit CSpectrumDlg(int sampleRate, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CSpectrogramDlg : public CAnalysisDlg {
public:
    static constexpr UINT IDD = 337;
    explicit CSpectrogramDlg(int sampleRate, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CWaveletDlg : public CAnalysisDlg {
public:
    static constexpr UINT IDD = 397;
    explicit CWaveletDlg(int sampleRate, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
};
