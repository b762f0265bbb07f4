// The noise reduction keeps low notes that sound for seconds on end: a bass
// line over faint hiss keeps its level below 200 Hz without a profile (its
// own tracker must not take the held notes for noise) and with a profile
// that overstates the noise there (the automatic noise floor of a whole
// recording puts steady bass bins near the music's level).
#include <random>

#include "dsp/fft_setup.h"
#include "effect_support.h"
#include "engineeffects/restoration.h"
#include "testsupport/noise_profile.h"

namespace {

using namespace fxtest;

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Notes of 2 s between 41 and 98 Hz with five harmonics each, which fill
// the bins below 500 Hz, over white hiss at -50 dBFS RMS.
std::vector<float> BassLineOverHiss(std::size_t n, std::vector<float>& clean)
{
    const double notes[] = {55.0, 41.2, 73.4, 61.7, 98.0};
    clean.assign(n, 0.0f);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t note = i / (2 * kRate), inNote = i % (2 * kRate);
        phase += kTwoPi * notes[note % 5] / kRate;
        const double attack = std::min(1.0, static_cast<double>(inNote) / (0.02 * kRate));
        double v = 0.0;
        for (int h = 1; h <= 5; ++h) v += std::sin(h * phase) / h;
        clean[i] = static_cast<float>(0.25 * attack * v);
    }
    std::mt19937 rng(3);
    std::normal_distribution<double> hiss(0.0, std::pow(10.0, -50.0 / 20.0));
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = clean[i] + static_cast<float>(hiss(rng));
    return x;
}

// Power below `hz` over [from, to), from Hann-windowed 8192-point frames.
double PowerBelow(const std::vector<float>& x, std::size_t from, std::size_t to, double hz)
{
    constexpr int N = 8192;
    CFftSetup fft;
    EXPECT_EQ(DSP_OK, fft.Create(N));
    const int top = static_cast<int>(hz * N / kRate);
    double sum = 0.0;
    for (std::size_t at = from; at + N <= to; at += N / 2) {
        float* b = fft.Buffer();
        for (int i = 0; i < N; ++i) b[i] = x[at + static_cast<std::size_t>(i)] * static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / N));
        fft.Forward();
        for (int k = 1; k <= top; ++k) sum += static_cast<double>(b[2 * k]) * b[2 * k] + static_cast<double>(b[2 * k + 1]) * b[2 * k + 1];
    }
    return sum;
}

TEST(NoiseReductionOnMusic, AHeldBassLineKeepsItsLevel)
{
    const std::size_t n = 10 * static_cast<std::size_t>(kRate);
    std::vector<float> clean;
    const auto x = BassLineOverHiss(n, clean);
    struct Case {
        const char* name;
        bool profile;
    };
    for (const Case& c : {Case{"its own tracker", false}, Case{"a profile that takes the bass for noise", true}}) {
        SCOPED_TRACE(c.name);
        auto e = MakeEffect(CLSID_NoiseReduction);
        ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
        SetParam(e, sv::fx::denoise::kLevel, 1.0f);
        // The profile of the music and hiss together, as if all of it were
        // noise.
        if (c.profile) {
            ASSERT_EQ(S_OK, svtest::SetNoiseProfileOf(e, svtest::MeanSpectrumProfile(x, 0, x.size())));
        }
        const auto y = RunBlocks(e, x, 1, {4096});
        ASSERT_EQ(x.size(), y.size());
        // After the first second, over the notes that follow.
        const std::size_t from = static_cast<std::size_t>(kRate), to = n;
        const double levelDb = 10.0 * std::log10(PowerBelow(y, from, to, 200.0) / PowerBelow(clean, from, to, 200.0));
        EXPECT_NEAR(0.0, levelDb, 1.0);
        // The hiss above the notes' band still comes down.
        EXPECT_LT(10.0 * std::log10((PowerBelow(y, from, to, 20000.0) - PowerBelow(y, from, to, 2000.0)) /
                                    (PowerBelow(x, from, to, 20000.0) - PowerBelow(x, from, to, 2000.0))),
                  -20.0);
    }
}

} // namespace
