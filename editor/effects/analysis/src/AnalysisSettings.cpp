/*
 * Reads one analysis kind's settings from the profile, forces them into usable ranges and decides
 * whether the analysis can run. LoadAnalysisSettings takes the stored values unchecked, so
 * SanitizeAnalysisSettings has to follow before anything computes with them. The wavelet size
 * estimate serves both that guard and the wavelet dialog, which keeps their verdicts on table size
 * alike.
 */
#include "effectsanalysis/AnalysisSettings.h"

#include <algorithm>
#include <cmath>

#include "effectsanalysis/AnalysisStrings.h"
#include "win32/profile.h"

namespace {

constexpr int kMinFftSize = 128;
constexpr int kMaxFftSize = 131072;
constexpr int kMaxColumns = 16384;
constexpr int kMinWaveletFrequency = 10;

int ProfileInt(const char* section, const char* entry, int fallback)
{
    return static_cast<int>(GetProfileInt(section, entry, fallback));
}

} // namespace

const char* AnalysisSection(int kind)
{
    switch (kind) {
    case kAnalysisSpectrogram: return "Spectrogram";
    case kAnalysisWavelet: return "Wavelet Transform";
    default: return "Spectrum";
    }
}

CAnalysisSettings LoadAnalysisSettings(int kind, int sampleRate)
{
    CAnalysisSettings s;
    s.kind = kind;
    const char* section = AnalysisSection(kind);
    const int nyquist = sampleRate / 2;
    s.maxFrequency = ProfileInt(section, "MaximumFrequency", nyquist);
    s.minAmplitude = ProfileInt(section, "MinimumAmplitude", -100);
    s.maxAmplitude = ProfileInt(section, "MaximumAmplitude", 0);
    // Fields the kind does not read keep the defaults of the structure.
    switch (kind) {
    case kAnalysisSpectrogram:
        s.width = ProfileInt(section, "Width", 640);
        s.fftSize = ProfileInt(section, "FFTSize", 1024);
        s.palette = ProfileInt(section, "Palette", 0);
        s.minFrequency = ProfileInt(section, "MinimumFrequency", 20);
        break;
    case kAnalysisWavelet:
        s.width = ProfileInt(section, "Width", 640);
        s.height = ProfileInt(section, "Height", 400);
        s.coherence = ProfileInt(section, "Coherence", 20);
        s.palette = ProfileInt(section, "Palette", 0);
        s.minFrequency = ProfileInt(section, "MinimumFrequency", 100);
        break;
    default:
        s.minFrequency = ProfileInt(section, "MinimumFrequency", 20);
        s.logarithmic = ProfileInt(section, "LogarithmicFrequency", 1) != 0;
        s.fftSize = ProfileInt(section, "FFTSize", 4096);
        break;
    }
    return s;
}

// Doubles from the lower limit while the next power still fits: 5000 gives 4096, since 8192 is too
// large. Zero and negative values give 128.
int RoundFftSize(int n)
{
    int size = kMinFftSize;
    while (size * 2 <= n && size < kMaxFftSize)
        size *= 2;
    return size;
}

// Length of the lowest row's wavelet: 20 cycles of 100 Hz at 44100 Hz last 8820 frames. The
// product is formed in 64 bits because a hand-edited coherence has no upper limit.
std::int64_t WaveletLongestFrames(int sampleRate, int minFrequency, int coherence)
{
    if (minFrequency <= 0 || coherence <= 0 || sampleRate <= 0)
        return 0;
    return std::int64_t{coherence} * sampleRate / minFrequency;
}

// Sums the row lengths, which shrink by the same factor q from the lowest frequency up. With 8820
// frames, 100 to 400 Hz and 2 rows, q is 0.5, so 8820 + 4410 taps take 105840 bytes. A result of 0
// means unusable input, not a small table.
std::int64_t EstimateWaveletTapBytes(int sampleRate, int minFrequency, int maxFrequency, int height, int coherence)
{
    const std::int64_t longest = WaveletLongestFrames(sampleRate, minFrequency, coherence);
    if (longest <= 0 || height <= 0 || maxFrequency <= 0)
        return 0;
    // The same single-precision factors the tables are built with.
    const float q = static_cast<float>(std::pow(static_cast<double>(minFrequency) / maxFrequency, 1.0 / height));
    float factor = 1.0f;
    std::int64_t taps = 0;
    for (int j = 0; j < height; ++j) {
        taps += static_cast<std::int64_t>(factor * static_cast<float>(longest));
        factor *= q;
    }
    return taps * 2 * static_cast<std::int64_t>(sizeof(float));
}

UINT SanitizeAnalysisSettings(CAnalysisSettings& s, int sampleRate)
{
    // Returns before any field is changed, as the limits and the bin numbers below need a positive
    // rate.
    if (sampleRate <= 0)
        return AnalysisStr::ReadFailed;
    const int nyquist = sampleRate / 2;
    s.minFrequency = std::clamp(s.minFrequency, 0, nyquist);
    s.maxFrequency = std::clamp(s.maxFrequency, 0, nyquist);
    if (s.kind == kAnalysisWavelet)
        s.minFrequency = std::max(s.minFrequency, kMinWaveletFrequency);
    s.width = std::clamp(s.width, 2, kMaxColumns);
    s.height = std::clamp(s.height, 1, kMaxColumns);
    s.fftSize = RoundFftSize(s.fftSize);
    if (s.palette < 0 || s.palette > 3)
        s.palette = 0;

    // Checked after clamping, which can itself empty a range: at 44100 Hz, 30000 to 40000 Hz
    // becomes 22050 to 22050.
    if (s.minFrequency >= s.maxFrequency)
        return AnalysisStr::FrequencyRange;
    if (s.minAmplitude >= s.maxAmplitude)
        return AnalysisStr::AmplitudeRange;
    switch (s.kind) {
    case kAnalysisSpectrum:
        if (s.logarithmic && s.minFrequency <= 0)
            return AnalysisStr::LogFromZero;
        break;
    case kAnalysisSpectrogram: {
        // Maps both limits to bin numbers, rounded down. With 1024 points at 44100 Hz, 100 and 120
        // Hz both fall on bin 2, leaving no row to draw, while 150 Hz reaches bin 3. Large sizes
        // overflow 32 bits here.
        const std::int64_t bins = s.fftSize / 2 + 1;
        const std::int64_t low = std::int64_t{s.minFrequency} * 2 * bins / sampleRate;
        const std::int64_t high = std::int64_t{s.maxFrequency} * 2 * bins / sampleRate;
        if (high - low <= 0)
            return AnalysisStr::NoBins;
        break;
    }
    case kAnalysisWavelet:
        // Must precede the estimate, which answers 0 for such a coherence and would pass the size
        // limit.
        if (s.coherence < 1)
            return AnalysisStr::Coherence;
        if (EstimateWaveletTapBytes(sampleRate, s.minFrequency, s.maxFrequency, s.height, s.coherence) >
            kMaxWaveletTapBytes)
            return AnalysisStr::WaveletTooLarge;
        break;
    default: break;
    }
    return 0;
}
