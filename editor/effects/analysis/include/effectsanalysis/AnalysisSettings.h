#pragma once
// The settings of the three analyses as the profile holds them (sections
// "Spectrum", "Spectrogram" and "Wavelet Transform", written by the settings
// dialogs), the guards the analysis applies to them before it computes, and
// the wavelet's memory estimate that the dialog and the task share.
//
// Frequencies are Hz, amplitudes dB, sizes pixels or points. Any thread.
#include <cstdint>
#include <string>

#include "win32/types.h"

enum AnalysisKind : int {
    kAnalysisSpectrogram = 0,
    kAnalysisWavelet = 1,
    kAnalysisSpectrum = 2,
};

struct CAnalysisSettings {
    int kind = kAnalysisSpectrum;
    int fftSize = 4096;         // spectrum, spectrogram
    int width = 640;            // spectrogram, wavelet (columns)
    int height = 400;           // wavelet (rows)
    int coherence = 20;         // wavelet (cycles per wavelet)
    int palette = 0;            // spectrogram, wavelet
    int minFrequency = 20;
    int maxFrequency = 22050;
    int minAmplitude = -100;
    int maxAmplitude = 0;
    bool logarithmic = true;    // spectrum
};

// Profile sections of the kinds.
const char* AnalysisSection(int kind);

// The kind's values from the profile, with the analysis's own defaults for
// values the profile lacks (rate / 2 for the maximum frequency).
CAnalysisSettings LoadAnalysisSettings(int kind, int sampleRate);

// Makes hand-edited values usable: frequencies into 0 .. rate / 2 (the
// wavelet's minimum at least 10 Hz), width at least 2 and at most 16384,
// height 1 .. 16384, FFT size rounded down to a power of two in
// 128 .. 131072, a palette outside 0 .. 3 taken as 0. Then answers 0 when
// the analysis can run, else the id of the message that says why not
// (frequency or amplitude range empty, logarithmic spectrum from 0 Hz,
// coherence below 1, a spectrogram range without a bin, wavelet tables
// beyond kMaxWaveletTapBytes).
UINT SanitizeAnalysisSettings(CAnalysisSettings& s, int sampleRate);

// The wavelet's tap tables: bytes of the complex taps of all rows (two
// floats per tap) for these settings, and the longest wavelet M in frames.
// Settings whose tables exceed kMaxWaveletTapBytes are refused.
inline constexpr std::int64_t kMaxWaveletTapBytes = std::int64_t{256} << 20;
std::int64_t WaveletLongestFrames(int sampleRate, int minFrequency, int coherence);
std::int64_t EstimateWaveletTapBytes(int sampleRate, int minFrequency, int maxFrequency, int height, int coherence);

// Largest power of two not above n, within 128 .. 131072.
int RoundFftSize(int n);
