// The restoration effects against what they promise on short synthetic
// signals: noise reduction gains SNR with a measured profile and without
// one, the click filter finds and repairs clicks and leaves clean music
// alone, the interpolator rebuilds a gap, the declipper brings back clipped
// peaks, and high-frequency rebirth fills the band above its cut-off.
#include <algorithm>
#include <numeric>
#include <random>

#include "effect_support.h"
#include "engineeffects/restoration.h"
#include "testsupport/noise_profile.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

double Energy(const float* x, std::size_t n)
{
    double e = 0.0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

double Db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// SNR (dB) of `y` against the clean `s` over [from, to).
double SnrDb(const std::vector<float>& s, const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double sig = 0.0, err = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sig += static_cast<double>(s[i]) * s[i];
        err += (static_cast<double>(y[i]) - s[i]) * (static_cast<double>(y[i]) - s[i]);
    }
    return Db(sig / err);
}

std::vector<float> WhiteNoise(std::size_t n, double rms, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, rms);
    std::vector<float> v(n);
    for (auto& x : v) x = static_cast<float>(d(rng));
    return v;
}

// Pink noise (Kellet's filter on white noise), scaled to rms.
std::vector<float> PinkNoise(std::size_t n, double rms, unsigned seed)
{
    auto w = WhiteNoise(n, 1.0, seed);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = w[i];
        b0 = 0.99886 * b0 + x * 0.0555179;
        b1 = 0.99332 * b1 + x * 0.0750759;
        b2 = 0.96900 * b2 + x * 0.1538520;
        b3 = 0.86650 * b3 + x * 0.3104856;
        b4 = 0.55000 * b4 + x * 0.5329522;
        b5 = -0.7616 * b5 - x * 0.0168980;
        v[i] = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + x * 0.5362);
        b6 = x * 0.115926;
    }
    const double scale = rms / std::sqrt(Energy(v.data(), n) / static_cast<double>(n));
    for (auto& x : v) x = static_cast<float>(x * scale);
    return v;
}

// Music-like material: voices (two by default) of a few harmonics whose
// notes change every half second (10 ms attack, 20 ms release, smooth), and
// a faint noise floor.
std::vector<float> MusicLike(std::size_t n, double peak, unsigned seed, int voices = 2, int harmonics = 4)
{
    std::mt19937 rng(seed);
    const double notes[] = {196.0, 220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9};
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<double> v(n, 0.0);
    const std::size_t noteFrames = kRate / 2;
    for (int voice = 0; voice < voices; ++voice) {
        double f = notes[pick(rng)], phase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % noteFrames == 0) f = notes[pick(rng)] * (voice + 1) * 0.5 + 0.0;
            const std::size_t inNote = i % noteFrames;
            // Attack, decay and a release to nothing before the next note,
            // with smooth (raised-cosine) edges as instruments have them.
            const double edge = std::min({1.0, static_cast<double>(inNote) / (0.010 * kRate),
                                          static_cast<double>(noteFrames - inNote) / (0.020 * kRate)});
            const double env = (0.5 - 0.5 * std::cos(std::numbers::pi * edge)) * std::exp(-2.0 * static_cast<double>(inNote) / kRate);
            phase += kTwoPi * f / kRate;
            double s = 0.0;
            for (int h = 1; h <= harmonics; ++h) s += std::sin(h * phase) / h;
            v[i] += env * s;
        }
    }
    const auto noise = WhiteNoise(n, 1e-5, seed + 1);
    double m = 0.0;
    for (double x : v) m = std::max(m, std::abs(x));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(v[i] * peak / m + noise[i]);
    return out;
}

// --- noise reduction -----------------------------------------------------------

TEST(NoiseReduction, AtUnityTheFramesPutTheInputBackTogether)
{
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
    SetParam(e, fx::denoise::kLevel, 0.0f);
    std::vector<float> in(2 * 20000);
    auto n = WhiteNoise(in.size(), 0.3, 5);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = n[i] + 0.2f * std::sin(0.01f * static_cast<float>(i));
    const auto out = RunAll(e, in, 2);
    ASSERT_EQ(in.size(), out.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(in[i]) - out[i]));
    EXPECT_LT(worst, 2e-5) << "analysis and synthesis windows with the inverse transform are exact";
}

struct DenoiseCase {
    const char* name;
    bool pink;
    double snrDb;
    double minGainDb;
};

class NoiseReductionWithProfile : public ::testing::TestWithParam<DenoiseCase> {};

TEST_P(NoiseReductionWithProfile, GainsSnrAndKeepsTheToneLevel)
{
    const DenoiseCase& c = GetParam();
    const std::size_t lead = kRate, body = 3 * kRate, n = lead + body;
    // A tone and a harmonic note: the signal.
    std::vector<float> s(n, 0.0f);
    for (std::size_t i = lead; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<float>(0.25 * std::sin(kTwoPi * 1000.0 * t) + 0.15 * std::sin(kTwoPi * 330.0 * t) +
                                  0.08 * std::sin(kTwoPi * 660.0 * t));
    }
    const double sigRms = std::sqrt(Energy(s.data() + lead, body) / body);
    const double noiseRms = sigRms / std::pow(10.0, c.snrDb / 20.0);
    const auto noise = c.pink ? PinkNoise(n, noiseRms, 11) : WhiteNoise(n, noiseRms, 11);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = s[i] + noise[i];

    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    fxtest::SetParam(e, fx::denoise::kLevel, 1.0f);
    ASSERT_EQ(S_OK, svtest::SetNoiseProfileOf(e, svtest::MeanSpectrumProfile(x, 0, lead)));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const std::size_t from = lead + kRate / 4;
    const double gain = SnrDb(s, y, from, n) - SnrDb(s, x, from, n);
    EXPECT_GE(gain, c.minGainDb) << c.name;
    const double before = Amplitude(s, 1, 0, 1000.0, kRate, from, 88200);
    const double after = Amplitude(y, 1, 0, 1000.0, kRate, from, 88200);
    EXPECT_NEAR(0.0, 20.0 * std::log10(after / before), 1.0) << "tone level";
    // The lead-in (noise only) is brought down by most of the reduction.
    EXPECT_LT(Db(Energy(y.data() + kRate / 4, kRate / 2) / Energy(x.data() + kRate / 4, kRate / 2)), -28.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, NoiseReductionWithProfile,
                         ::testing::Values(DenoiseCase{"white_0dB", false, 0.0, 12.0}, DenoiseCase{"pink_0dB", true, 0.0, 12.0},
                                           DenoiseCase{"white_10dB", false, 10.0, 8.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A voice: a pitch gliding around 140 Hz, 20 harmonics shaped by two
// formants (600 and 1700 Hz), syllables of a quarter second with pauses
// between them.
std::vector<float> Voice(std::size_t n, std::size_t from)
{
    std::vector<float> s(n, 0.0f);
    double phase = 0.0;
    for (std::size_t i = from; i < n; ++i) {
        const double t = static_cast<double>(i - from) / kRate;
        const double f0 = 140.0 + 30.0 * std::sin(kTwoPi * 0.7 * t);
        phase += kTwoPi * f0 / kRate;
        const double syllable = std::pow(std::max(0.0, std::sin(kTwoPi * 2.0 * t)), 2.0);
        double v = 0.0;
        for (int h = 1; h <= 20; ++h) {
            const double f = f0 * h;
            v += (std::exp(-std::pow((f - 600.0) / 300.0, 2)) + 0.6 * std::exp(-std::pow((f - 1700.0) / 500.0, 2)) + 0.05) * std::sin(h * phase);
        }
        s[i] = static_cast<float>(0.12 * syllable * v);
    }
    return s;
}

// Frequency smoothing everywhere would smear a voice's harmonics into the
// bins between them and flatten its weaker harmonics into the noise (SNR
// gain 12.5 dB here; 13.3 with voiced frames kept apart). Pink noise alone
// came down only 22 dB (27 with the DC bin's noise power right) while its
// real DC bin, whose power is heavier-tailed, decided its own gain; 33 now.
TEST(NoiseReduction, AVoiceUnderPinkNoiseKeepsItsHarmonics)
{
    const std::size_t lead = kRate, n = lead + 2 * kRate;
    const auto s = Voice(n, lead);
    const double sigRms = std::sqrt(Energy(s.data() + lead, n - lead) / static_cast<double>(n - lead));
    const auto noise = PinkNoise(n, sigRms, 21);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = s[i] + noise[i];
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 1.0f);
    ASSERT_EQ(S_OK, svtest::SetNoiseProfileOf(e, svtest::MeanSpectrumProfile(x, 0, lead)));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const std::size_t from = lead + kRate / 4;
    const double gain = SnrDb(s, y, from, n) - SnrDb(s, x, from, n);
    EXPECT_GE(gain, 12.9);
}

TEST(NoiseReduction, PinkNoiseAloneComesDownByTheFullReduction)
{
    const std::size_t n = 3 * kRate;
    const auto x = PinkNoise(n, 0.1, 31);
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 1.0f); // 40 dB
    ASSERT_EQ(S_OK, svtest::SetNoiseProfileOf(e, svtest::MeanSpectrumProfile(x, 0, kRate)));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const std::size_t from = kRate / 4;
    const double down = Db(Energy(y.data() + from, n - from) / Energy(x.data() + from, n - from));
    EXPECT_LT(down, -30.0);
}

TEST(NoiseReduction, WithoutAProfileItTracksTheNoiseFloorItself)
{
    const std::size_t n = 4 * kRate;
    std::vector<float> s(n), x(n);
    const auto noise = WhiteNoise(n, 0.05, 3);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<float>(0.1 * std::sin(kTwoPi * 700.0 * static_cast<double>(i) / kRate));
        x[i] = s[i] + noise[i];
    }
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 0.8f);
    const auto y = RunAll(e, x, 1);
    EXPECT_GE(SnrDb(s, y, kRate, n) - SnrDb(s, x, kRate, n), 8.0);
}

TEST(NoiseReduction, WithoutAProfileNoiseIsReducedFromTheFirstFrames)
{
    const auto x = WhiteNoise(kRate, 0.1, 9);
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 0.8f);
    const auto y = RunAll(e, x, 1);
    const std::size_t from = kRate / 80, n = kRate / 30; // 12.5 to 46 ms
    EXPECT_LT(Db(Energy(y.data() + from, n) / Energy(x.data() + from, n)), -15.0);
}

// Noise alone, without a profile: after the first second the tracked floor
// shuts it as a measured profile would. Pink noise came down only 6 dB while
// the floor of the lowest bins took the median of bins further up, where
// pink noise is weaker; white 27 dB while the floor sat below the mean.
class NoiseReductionWithoutAProfile : public ::testing::TestWithParam<bool> {};

TEST_P(NoiseReductionWithoutAProfile, NoiseAloneComesDownAfterTheFirstSecond)
{
    const bool pink = GetParam();
    const std::size_t n = 4 * kRate;
    const auto x = pink ? PinkNoise(n, 0.1, 41) : WhiteNoise(n, 0.1, 41);
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    fxtest::SetParam(e, fx::denoise::kLevel, 1.0f);
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const double down = Db(Energy(y.data() + kRate, n - kRate) / Energy(x.data() + kRate, n - kRate));
    EXPECT_LT(down, -30.0);
}

INSTANTIATE_TEST_SUITE_P(Noises, NoiseReductionWithoutAProfile, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "pink" : "white"); });

// The floor rises after noise that grows by 10 dB within two seconds, and a
// steady tone (narrow, however long it lasts) never passes for noise.
TEST(NoiseReduction, WithoutAProfileTheFloorFollowsRisingNoiseButNotASteadyTone)
{
    const std::size_t n = 10 * kRate, step = 3 * kRate;
    const auto noise = WhiteNoise(n, 0.01, 43);
    std::vector<float> x(n), tone(n);
    for (std::size_t i = 0; i < n; ++i) {
        tone[i] = static_cast<float>(0.1 * std::sin(kTwoPi * 1000.0 * static_cast<double>(i) / kRate));
        x[i] = noise[i] * (i < step ? 1.0f : 3.1623f);
    }
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 1.0f);
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const std::size_t from = step + 2 * kRate;
    EXPECT_LT(Db(Energy(y.data() + from, n - from) / Energy(x.data() + from, n - from)), -30.0) << "noise after it rose";

    for (std::size_t i = 0; i < n; ++i) x[i] = tone[i] + noise[i];
    const auto z = RunAll(e, x, 1);
    ASSERT_EQ(n, z.size());
    const double before = Amplitude(tone, 1, 0, 1000.0, kRate, n - 2 * kRate, 2 * kRate);
    const double after = Amplitude(z, 1, 0, 1000.0, kRate, n - 2 * kRate, 2 * kRate);
    EXPECT_NEAR(0.0, 20.0 * std::log10(after / before), 0.5) << "tone level after 8 s";
}

// A chord held for seconds fills the floor's median window with its partials
// (three notes of six harmonics below 2 kHz); without a profile it must not
// become the noise it is taken down by (the SNR gained nothing while it did).
TEST(NoiseReduction, WithoutAProfileAHeldChordIsNotTakenForNoise)
{
    const std::size_t lead = kRate, n = lead + 5 * kRate;
    std::vector<float> s(n, 0.0f);
    for (std::size_t i = lead; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (double f : {220.0, 277.2, 329.6})
            for (int h = 1; h <= 6; ++h) v += 0.08 / h * std::sin(kTwoPi * f * h * t);
        s[i] = static_cast<float>(v);
    }
    const double sigRms = std::sqrt(Energy(s.data() + lead, n - lead) / static_cast<double>(n - lead));
    const auto noise = WhiteNoise(n, sigRms / std::sqrt(10.0), 47);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = s[i] + noise[i];
    auto e = MakeEffect(CLSID_NoiseReduction);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::denoise::kLevel, 1.0f);
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const std::size_t from = lead + 2 * kRate;
    EXPECT_GE(SnrDb(s, y, from, n) - SnrDb(s, x, from, n), 10.0);
}

TEST(NoiseReduction, RefusesProfilesOfTheWrongShape)
{
    auto e = MakeEffect(CLSID_NoiseReduction);
    EXPECT_EQ(E_INVALIDARG, svtest::SetNoiseProfileOf(e, std::vector<float>(1024, 0.1f)));
    std::vector<float> bad(1025, 0.1f);
    bad[7] = -1.0f;
    EXPECT_EQ(E_INVALIDARG, svtest::SetNoiseProfileOf(e, bad));
    bad[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(E_INVALIDARG, svtest::SetNoiseProfileOf(e, bad));
    EXPECT_EQ(S_OK, svtest::SetNoiseProfileOf(e, std::vector<float>(1025, 0.1f)));
    CComPtr<INoiseProfile> np = e.As<INoiseProfile>();
    EXPECT_EQ(E_POINTER, np->SetNoiseProfile(nullptr));
    // The effect's other interfaces answer through the profile interface.
    CComPtr<IAudioTransform> back;
    EXPECT_EQ(S_OK, np->QueryInterface(IID_IAudioTransform, back.AsVoidOut()));
    EXPECT_EQ(e.Get(), back.Get());
}

// --- click filter -------------------------------------------------------------

struct Click {
    std::size_t at;
    int length;
};

// Clicks of 1 to 100 samples with random amplitude and shape, every ~90 ms.
std::vector<Click> AddClicks(std::vector<float>& x, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(1, 100);
    std::uniform_real_distribution<double> amp(0.05, 0.5);
    std::uniform_int_distribution<int> jitter(-1000, 1000);
    std::vector<Click> clicks;
    for (std::size_t at = 3000; at + 4000 < x.size(); at += 4000 + static_cast<std::size_t>(jitter(rng) + 1000)) {
        const int l = len(rng);
        const double a = amp(rng) * (rng() & 1 ? 1.0 : -1.0);
        const double decay = 3.0 / l;
        for (int i = 0; i < l; ++i) x[at + i] += static_cast<float>(a * std::exp(-decay * i) * (i % 3 == 2 ? -0.5 : 1.0));
        clicks.push_back({at, l});
    }
    return clicks;
}

constexpr double kShortMedianDb = -65.0;
constexpr double kShortWithin40 = 0.9;

TEST(ClickFilter, FindsClicksAndRebuildsShortOnesCloseToTheOriginal)
{
    const std::size_t n = 12 * kRate;
    const auto clean = MusicLike(n, 0.6, 21);
    auto x = clean;
    const auto clicks = AddClicks(x, 22);
    ASSERT_GT(clicks.size(), 100u);
    auto e = MakeEffect(CLSID_ClickFilter);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    // Detected: the filter changed the click's frames. Repaired: the error
    // left over a click up to 2 ms against the clean audio there.
    int detected = 0;
    std::vector<double> shortDb;
    for (const Click& c : clicks) {
        double after = 0.0, signal = 1e-12;
        bool touched = false;
        for (int i = 0; i < c.length; ++i) {
            const std::size_t k = c.at + i;
            touched = touched || y[k] != x[k];
            after += (y[k] - clean[k]) * (y[k] - clean[k]);
            signal += clean[k] * clean[k];
        }
        if (touched) ++detected;
        if (c.length <= kRate * 2 / 1000) shortDb.push_back(Db(after / signal));
    }
    EXPECT_GE(detected, static_cast<int>(std::ceil(0.95 * clicks.size()))) << "of " << clicks.size();
    std::sort(shortDb.begin(), shortDb.end());
    const double median = shortDb[shortDb.size() / 2];
    const auto within40 = std::count_if(shortDb.begin(), shortDb.end(), [](double d) { return d <= -40.0; });
    // Short clicks come back close to the original; a few of the longest,
    // near note changes, much less so (see the bench's figures).
    EXPECT_LE(median, kShortMedianDb);
    EXPECT_GE(static_cast<double>(within40) / shortDb.size(), kShortWithin40) << within40 << " of " << shortDb.size();
}

// Dense material, clicks found by the filter itself: inside steady notes
// each repair of up to 2 ms must take the whole click (the gap's edges are
// the filter's guess, moved by its repair model) and nearly every one must
// come back within -40 dB.
TEST(ClickFilter, RebuildsDetectedClicksInsideDenseNotes)
{
    const std::size_t n = 10 * kRate;
    const auto clean = MusicLike(n, 0.6, 21, 3, 6);
    auto x = clean;
    const auto clicks = AddClicks(x, 22);
    auto e = MakeEffect(CLSID_ClickFilter);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    std::vector<double> steadyDb;
    for (const Click& c : clicks) {
        const std::size_t note = kRate / 2, margin = kRate / 40, in = c.at % note;
        if (c.length > kRate * 2 / 1000 || in <= margin || in + static_cast<std::size_t>(c.length) + margin >= note) continue;
        double after = 0.0, signal = 1e-12;
        for (int i = 0; i < c.length; ++i) {
            const std::size_t k = c.at + static_cast<std::size_t>(i);
            after += (y[k] - clean[k]) * (y[k] - clean[k]);
            signal += clean[k] * clean[k];
        }
        steadyDb.push_back(Db(after / signal));
    }
    ASSERT_GT(steadyDb.size(), 50u);
    std::sort(steadyDb.begin(), steadyDb.end());
    EXPECT_LE(steadyDb.back(), -25.0) << "the worst repair";
    const auto within40 = std::count_if(steadyDb.begin(), steadyDb.end(), [](double d) { return d <= -40.0; });
    EXPECT_GE(static_cast<double>(within40) / steadyDb.size(), 0.9) << within40 << " of " << steadyDb.size();
}

TEST(ClickFilter, LeavesCleanMusicAlone)
{
    const std::size_t n = 30 * kRate;
    const auto clean = MusicLike(n, 0.8, 31);
    auto e = MakeEffect(CLSID_ClickFilter);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    const auto y = RunAll(e, clean, 1);
    ASSERT_EQ(n, y.size());
    int repairs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (y[i] != clean[i]) {
            ++repairs;
            i += kRate / 100; // one repaired stretch counts once
        }
    }
    EXPECT_EQ(0, repairs) << "false detections in 30 s of clean music-like audio";
}

// Dense material (three voices of six harmonics: 18 partials, many close
// together low in the band, over a faint noise floor): only a sharp model
// carries a gap of up to 2 ms across it. Gaps inside notes, given exactly.
TEST(ClickFilter, InterpolatorCarriesLongGapsAcrossDenseChords)
{
    const std::size_t n = 3 * kRate;
    const auto clean = MusicLike(n, 0.6, 51, 3, 6);
    auto e = MakeEffect(CLSID_ClickFilter);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    CComPtr<IInterpolator> interp = e.As<IInterpolator>();
    ASSERT_TRUE(interp);
    for (int gap : {8, 30, 60, 88}) {
        std::vector<double> errDb;
        for (std::size_t at = 4000; at < n; at += kRate / 2) {
            for (std::size_t shift : {0u, 5000u, 11000u}) {
                const std::size_t start = at + shift, from = start - 3000, to = start + gap + 3000;
                std::vector<float> block(clean.begin() + static_cast<std::ptrdiff_t>(from), clean.begin() + static_cast<std::ptrdiff_t>(to));
                for (int i = 0; i < gap; ++i) block[3000 + i] = 0.5f;
                SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(block.size()));
                void* d = nullptr;
                SafeArrayAccessData(a, &d);
                std::copy(block.begin(), block.end(), static_cast<float*>(d));
                SafeArrayUnaccessData(a);
                ASSERT_EQ(S_OK, interp->Interpolate(a, 3000, 3000 + gap, 0x1));
                const auto out = Drain(a);
                double err = 0.0, sig = 0.0;
                for (int i = 0; i < gap; ++i) {
                    const double c = clean[start + static_cast<std::size_t>(i)];
                    err += (out[3000 + static_cast<std::size_t>(i)] - c) * (out[3000 + static_cast<std::size_t>(i)] - c);
                    sig += c * c;
                }
                errDb.push_back(Db(err / sig));
            }
        }
        std::sort(errDb.begin(), errDb.end());
        EXPECT_LE(errDb[errDb.size() / 2], -45.0) << "median, gap " << gap;
        EXPECT_LE(errDb[errDb.size() * 3 / 4], -40.0) << "three in four, gap " << gap;
    }
}

TEST(ClickFilter, InterpolatorRebuildsTheMaskedChannelsOfAGap)
{
    auto e = MakeEffect(CLSID_ClickFilter);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 2));
    CComPtr<IInterpolator> interp = e.As<IInterpolator>();
    ASSERT_TRUE(interp);
    // The Interpolate command's window: ten times the gap, the gap in its middle.
    const int gap = 40, window = 10 * gap, start = (window - gap) / 2, end = start + gap;
    // Taken from inside a note.
    const int offset = 6000;
    const auto leftNote = MusicLike(offset + window, 0.5, 41), rightNote = MusicLike(offset + window, 0.5, 42);
    const std::vector<float> left(leftNote.begin() + offset, leftNote.end()), right(rightNote.begin() + offset, rightNote.end());
    std::vector<float> block(2 * window);
    for (int i = 0; i < window; ++i) {
        block[2 * i] = left[i];
        block[2 * i + 1] = right[i];
    }
    auto damaged = block;
    for (int i = start; i < end; ++i) damaged[2 * i] = damaged[2 * i + 1] = 0.9f;
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(damaged.size()));
    void* d = nullptr;
    SafeArrayAccessData(a, &d);
    std::copy(damaged.begin(), damaged.end(), static_cast<float*>(d));
    SafeArrayUnaccessData(a);
    ASSERT_EQ(S_OK, interp->Interpolate(a, start, end, 0x1));
    const auto out = Drain(a);
    double err = 0.0, sig = 0.0;
    for (int i = 0; i < window; ++i) {
        if (i >= start && i < end) {
            err += (out[2 * i] - left[i]) * (out[2 * i] - left[i]);
            sig += left[i] * left[i];
            EXPECT_EQ(0.9f, out[2 * i + 1]) << "channel outside the mask";
        } else {
            EXPECT_EQ(damaged[2 * i], out[2 * i]);
            EXPECT_EQ(damaged[2 * i + 1], out[2 * i + 1]);
        }
    }
    EXPECT_LT(Db(err / sig), -40.0);

    SAFEARRAY* small = SafeArrayCreateVector(VT_R4, 0, 20);
    EXPECT_EQ(E_INVALIDARG, interp->Interpolate(small, 5, 5, 1)) << "empty range";
    EXPECT_EQ(E_INVALIDARG, interp->Interpolate(small, 8, 11, 1)) << "past the end";
    EXPECT_EQ(E_INVALIDARG, interp->Interpolate(small, -1, 3, 1));
    SafeArrayDestroy(small);
    SAFEARRAY* odd = SafeArrayCreateVector(VT_R4, 0, 21);
    EXPECT_EQ(E_INVALIDARG, interp->Interpolate(odd, 1, 3, 1)) << "not whole frames";
    SafeArrayDestroy(odd);
    EXPECT_EQ(E_POINTER, interp->Interpolate(nullptr, 1, 3, 1));
}

// --- declipper ----------------------------------------------------------------

struct ClipCase {
    const char* name;
    bool music;
};

class DeclipperCase : public ::testing::TestWithParam<ClipCase> {};

TEST_P(DeclipperCase, BringsClippedPeaksBackWithin25Db)
{
    const std::size_t n = 2 * kRate;
    std::vector<float> s = GetParam().music ? MusicLike(n, 1.0, 51) : Sine(1000.0, 1.0, kRate, n, 1);
    const float clip = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::clamp(s[i], -clip, clip);
    auto e = MakeEffect(CLSID_Declipper);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    const auto y = RunAll(e, x, 1);
    ASSERT_EQ(n, y.size());
    const double clipped = SnrDb(s, x, 0, n), repaired = SnrDb(s, y, 0, n);
    EXPECT_GE(repaired, 25.0) << "clipped: " << clipped << " dB";
}

INSTANTIATE_TEST_SUITE_P(Signals, DeclipperCase, ::testing::Values(ClipCase{"sine", false}, ClipCase{"music", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- high-frequency rebirth ---------------------------------------------------------

TEST(HighFrequencyRebirth, FillsTheBandAboveTheCutoffAndKeepsTheRest)
{
    auto e = MakeEffect(CLSID_HighFrequencyRebirth);
    ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
    SetParam(e, fx::hfrebirth::kCutoffHz, 5000.0f);
    SetParam(e, fx::hfrebirth::kLevelDb, -6.0f);
    SetParam(e, fx::hfrebirth::kHarmonics, 0.0f);
    const auto x = Sine(3500.0, 0.5, kRate, kRate, 1);
    const auto y = RunAll(e, x, 1);
    const std::size_t from = kRate / 4, len = kRate / 2;
    // The rectified 3.5 kHz band gives 7 kHz; 3.5 kHz itself stays.
    EXPECT_GT(Amplitude(y, 1, 0, 7000.0, kRate, from, len), 0.01);
    EXPECT_NEAR(Amplitude(x, 1, 0, 3500.0, kRate, from, len), Amplitude(y, 1, 0, 3500.0, kRate, from, len), 0.01);
    // Below the source octave nothing is added.
    const auto low = Sine(1000.0, 0.5, kRate, kRate, 1);
    const auto lowOut = RunAll(e, low, 1);
    double diff = 0.0;
    for (std::size_t i = from; i < from + len; ++i) diff = std::max(diff, std::abs(static_cast<double>(lowOut[i]) - low[i]));
    EXPECT_LT(diff, 0.01);
}

} // namespace
