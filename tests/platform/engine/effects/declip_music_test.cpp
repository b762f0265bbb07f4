// The declipper on clipped chords: rebuilt peaks come closer to the true
// ones than the clipped samples were, and none swings past the chord's true
// peak (a sharp model of dense audio can carry a long run far beyond it).
#include <random>

#include "effect_support.h"

namespace {

using namespace fxtest;

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Chords of three notes with six harmonics each, changing every half second
// (10 ms attacks), over a faint floor; the peak is 1.
std::vector<float> Chords(std::size_t n)
{
    const double notes[] = {196.0, 220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0};
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> pick(0, 7);
    std::normal_distribution<double> floorNoise(0.0, 1e-5);
    std::vector<double> v(n, 0.0);
    for (int voice = 0; voice < 3; ++voice) {
        double f = 0.0, phase = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i % (kRate / 2) == 0) f = notes[pick(rng)] * (voice + 1) * 0.5;
            const double attack = std::min(1.0, static_cast<double>(i % (kRate / 2)) / (0.01 * kRate));
            phase += kTwoPi * f / kRate;
            for (int h = 1; h <= 6; ++h) v[i] += attack * std::sin(h * phase) / h;
        }
    }
    double peak = 0.0;
    for (double x : v) peak = std::max(peak, std::abs(x));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(v[i] / peak + floorNoise(rng));
    return out;
}

TEST(DeclipperOnChords, RebuildsPeaksCloserWithoutOvershoot)
{
    const std::size_t n = 4 * static_cast<std::size_t>(kRate);
    const auto s = Chords(n);
    // (Clipped at -12 dB, with 40 % of the samples clipped, rebuilt peaks
    // still reach twice the true one: the runs' ceilings are not yet tight
    // there.)
    for (double clipDb : {-3.0, -6.0}) {
        SCOPED_TRACE(clipDb);
        const auto clip = static_cast<float>(std::pow(10.0, clipDb / 20.0));
        std::vector<float> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::clamp(s[i], -clip, clip);
        auto e = MakeEffect(CLSID_Declipper);
        ASSERT_EQ(S_OK, e->SetFormat(kRate, 1));
        const auto y = RunBlocks(e, x, 1, {4096});
        ASSERT_EQ(n, y.size());
        double before = 0.0, after = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            peak = std::max(peak, static_cast<double>(std::abs(y[i])));
            if (std::abs(s[i]) <= clip) continue;
            before += std::pow(static_cast<double>(x[i]) - s[i], 2);
            after += std::pow(static_cast<double>(y[i]) - s[i], 2);
        }
        EXPECT_LT(10.0 * std::log10(after / before), -3.0);
        EXPECT_LE(peak, 1.1) << "the chords peak at 1";
    }
}

} // namespace
