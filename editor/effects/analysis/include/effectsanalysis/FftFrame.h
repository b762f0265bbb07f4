#pragma once
// CFftFrame: the one FFT frame the spectrum and the spectrogram share, so a
// tone reads the same level in both. For N points (a power of two) it holds
// the real-FFT set-up (forward output scaled by 1/sqrt(N)), a window of N
// points of any FillWindow type, and scale = sqrt(N x 0.5) / sum(window).
// Analyse() weights one channel of an interleaved block, transforms it and
// gives the N/2 + 1 magnitudes times that scale. With this scale a sine of
// amplitude a at a bin centre reads 20 log10(a) - 9.03 dB.
//
// Costs one real FFT of N points and two passes over N values per call. Used
// by one thread at a time; the analyses make one per run.
#include <vector>

#include "dsp/dsp.h"
#include "dsp/fft_setup.h"
#include "dsp/window.h"

class CFftFrame {
public:
    // The window the analyses pass: Kaiser with beta 8.
    static constexpr short kAnalysisWindow = WINDOW_KAISER;
    static constexpr float kAnalysisBeta = 8.0f;

    // (Re)builds the frame for `points` (rounded down to a power of two, at
    // least 2). DSP_OK, or the library's status (the frame is then empty).
    DspStatus Create(int points, short windowType = kAnalysisWindow, float windowParam = kAnalysisBeta);
    bool IsReady() const { return m_setup.IsReady(); }
    int Points() const { return m_setup.Points(); }
    int Bins() const { return m_setup.Bins(); }
    float Scale() const { return m_fScale; }

    // Channel `channel` of `block` (at least Points() frames of `channels`
    // interleaved floats) -> Bins() scaled magnitudes in `magnitudes`.
    void Analyse(const float* block, int channels, int channel, float* magnitudes);

    // Level in dB of a scaled magnitude with floor `floorDb`: 20 log10(m)
    // when m > 10^(floorDb / 20), else exactly floorDb.
    static float LevelDb(float magnitude, float floorDb);

private:
    CFftSetup m_setup;
    std::vector<float> m_window;
    float m_fScale = 0.0f;
};
