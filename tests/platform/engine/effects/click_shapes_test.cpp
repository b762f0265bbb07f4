// The click filter against the events it must tell apart: clicks of every
// shape (sharp with a decaying tail, rectangular, smooth, doublets, ringing)
// must go over their whole span, and musical onsets (a drum hit, a plucked
// string), which are followed by new signal, must stay as they are, as must
// a synthesizer's note with an edge in every period. At the
// effect's defaults and at the cleaning wizard's levels.
#include <algorithm>
#include <random>

#include "effect_support.h"
#include "engineeffects/restoration.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kLength = 2 * kRate;
constexpr std::size_t kEventAt = kRate;

// A held chord (three notes of four harmonics, a slow swell) over a faint
// white floor: the audio around each event.
std::vector<float> Chord()
{
    std::mt19937 rng(5);
    std::normal_distribution<double> floor(0.0, 1e-5);
    std::vector<float> x(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double s = 0.0;
        for (double f : {220.0, 277.2, 329.6})
            for (int h = 1; h <= 4; ++h) s += std::sin(kTwoPi * f * h * t + h) / h;
        x[i] = static_cast<float>(0.08 * (1.0 + 0.3 * std::sin(kTwoPi * 0.7 * t)) * s + floor(rng));
    }
    return x;
}

struct Levels {
    const char* name;
    float declicker, decrackler;
};

// Events added at kEventAt; `make` gives what is added.
struct Event {
    const char* name;
    bool click; // true: must be removed; false: must stay untouched
    std::vector<float> (*make)();
};

// Scaled to `peak`, and faded out over its last 20 ms (a struck sound rings
// down; it does not stop dead).
std::vector<float> Scaled(std::vector<float> v, double peak)
{
    float m = 0.0f;
    for (float s : v) m = std::max(m, std::abs(s));
    const std::size_t fade = kRate / 50;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(v[i] * peak / m * std::min(1.0, static_cast<double>(v.size() - i) / fade));
    return v;
}
int Frames(double ms) { return static_cast<int>(ms * kRate / 1000.0); }

// A kick drum: a sine gliding from 150 to 50 Hz, struck at full level.
std::vector<float> Kick()
{
    std::vector<float> v(static_cast<std::size_t>(Frames(300)));
    double phase = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += kTwoPi * (50.0 + 100.0 * std::exp(-t / 0.03)) / kRate;
        v[i] = static_cast<float>(std::sin(phase + 0.3) * std::exp(-t / 0.08));
    }
    return Scaled(v, 0.5);
}

// A snare: a noise burst and a 190 Hz body, both decaying.
std::vector<float> Snare()
{
    std::mt19937 rng(9);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<float> v(static_cast<std::size_t>(Frames(250)));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        v[i] = static_cast<float>(d(rng) * std::exp(-t / 0.05) + 0.8 * std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.03));
    }
    return Scaled(v, 0.45);
}

// A plucked string (Karplus-Strong at 147 Hz).
std::vector<float> Pluck()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    const int period = kRate / 147;
    std::vector<double> line(static_cast<std::size_t>(period));
    for (double& s : line) s = d(rng);
    std::vector<float> v(static_cast<std::size_t>(Frames(500)));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t k = i % line.size(), next = (i + 1) % line.size();
        v[i] = static_cast<float>(line[k]);
        line[k] = 0.996 * 0.5 * (line[k] + line[next]);
    }
    return Scaled(v, 0.5);
}

// A synthesizer's note whose waveform has a sharp edge in every period (no
// band limit, as a simple synthesizer makes it): every edge is a step the
// short model cannot predict, but it is the music's own, once a period.
std::vector<float> Oscillator(double hz, double peak, double (*wave)(double))
{
    std::vector<float> v(static_cast<std::size_t>(Frames(400)));
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double phase = std::fmod(hz * static_cast<double>(i) / kRate, 1.0);
        v[i] = static_cast<float>(wave(phase) * std::exp(-static_cast<double>(i) / kRate / 0.5));
    }
    return Scaled(v, peak);
}
double Saw(double phase) { return 1.0 - 2.0 * phase; }
double Pulse(double phase) { return phase < 0.3 ? 1.0 : -0.4; }
std::vector<float> SawtoothLead() { return Oscillator(196.0, 0.3, Saw); }
// A bass (55 Hz): one edge every 18 ms.
std::vector<float> PulseBass() { return Oscillator(55.0, 0.3, Pulse); }

std::vector<float> SpikeTail()
{
    std::vector<float> v(static_cast<std::size_t>(Frames(1.5)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(0.4 * std::exp(-4.0 * static_cast<double>(i) / v.size()));
    return v;
}
std::vector<float> Rectangle() { return std::vector<float>(static_cast<std::size_t>(Frames(1.0)), -0.3f); }
std::vector<float> Hann(double ms, double peak)
{
    std::vector<float> v(static_cast<std::size_t>(Frames(ms)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(peak * (0.5 - 0.5 * std::cos(kTwoPi * (i + 0.5) / v.size())));
    return v;
}
std::vector<float> ShortHann() { return Hann(0.4, 0.2); }
std::vector<float> LongHann() { return Hann(2.0, -0.3); }
// One period of a sine: a smooth doublet.
std::vector<float> SmoothDoublet()
{
    std::vector<float> v(static_cast<std::size_t>(Frames(1.5)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(0.15 * std::sin(kTwoPi * (i + 0.5) / v.size()));
    return v;
}
std::vector<float> Doublet()
{
    std::vector<float> v(static_cast<std::size_t>(Frames(1.0)));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i < v.size() / 2 ? 0.3f : -0.3f;
    return v;
}
std::vector<float> DampedSine()
{
    std::vector<float> v(static_cast<std::size_t>(Frames(1.5)));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(0.4 * std::exp(-4.0 * static_cast<double>(i) / v.size()) * std::cos(kTwoPi * 3000.0 * i / kRate));
    return v;
}

void PrintTo(const Event& e, std::ostream* os) { *os << e.name; }
void PrintTo(const Levels& l, std::ostream* os) { *os << l.name; }

const Event kEvents[] = {
    {"KickDrum", false, Kick},         {"Snare", false, Snare},       {"PluckedString", false, Pluck},
    {"SawtoothLead", false, SawtoothLead}, {"PulseBass", false, PulseBass},
    {"SpikeWithTail", true, SpikeTail}, {"Rectangle", true, Rectangle}, {"ShortHannBump", true, ShortHann},
    {"LongHannBump", true, LongHann},  {"Doublet", true, Doublet},
    {"SmoothDoublet", true, SmoothDoublet}, {"DampedSine", true, DampedSine},
};

const Levels kLevels[] = {{"Defaults", 0.5f, 0.3f}, {"Wizard", 0.3f, 0.2f}};

// `clean` with `wave` added at kEventAt, and what the click filter at
// `levels` makes of it (empty when it refuses the format).
struct Declicked {
    std::vector<float> in, out;
};
Declicked DeclickEvent(const std::vector<float>& clean, const std::vector<float>& wave, const Levels& levels)
{
    Declicked d{clean, {}};
    for (std::size_t i = 0; i < wave.size(); ++i) d.in[kEventAt + i] += wave[i];
    auto e = MakeEffect(CLSID_ClickFilter);
    EXPECT_EQ(S_OK, e->SetFormat(kRate, 1));
    fxtest::SetParam(e, fx::declick::kDeclickerLevel, levels.declicker);
    fxtest::SetParam(e, fx::declick::kDecracklerLevel, levels.decrackler);
    d.out = RunAll(e, d.in, 1);
    return d;
}

// The error left over the span of the click `wave`, in dB of its energy.
double ClickResidualDb(const std::vector<float>& clean, const std::vector<float>& wave, const std::vector<float>& out)
{
    double err = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        err += std::pow(static_cast<double>(out[kEventAt + i]) - clean[kEventAt + i], 2);
        energy += std::pow(static_cast<double>(wave[i]), 2);
    }
    return 10.0 * std::log10(err / energy);
}

std::string EventAndLevelsName(const ::testing::TestParamInfo<std::tuple<Event, Levels>>& info)
{
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

class ClickShapes : public ::testing::TestWithParam<std::tuple<Event, Levels>> {};

TEST_P(ClickShapes, ClicksGoOverTheirWholeSpanAndOnsetsStay)
{
    const auto& [event, levels] = GetParam();
    const auto clean = Chord();
    const auto wave = event.make();
    const auto [x, y] = DeclickEvent(clean, wave, levels);
    ASSERT_EQ(kLength, y.size());
    if (!event.click) {
        // The onset is music: every frame stays as it was.
        std::size_t changed = 0, firstChanged = 0;
        for (std::size_t i = 0; i < kLength; ++i)
            if (y[i] != x[i] && changed++ == 0) firstChanged = i;
        EXPECT_EQ(0u, changed) << "first at " << static_cast<double>(firstChanged) / kRate << " s";
        return;
    }
    // The click: the error left over its whole span, against its energy.
    EXPECT_LT(ClickResidualDb(clean, wave, y), -25.0) << "error over the click's span, dB of its energy";
    // And nothing changed away from it.
    for (std::size_t i = 0; i < kLength; ++i) {
        if (i + Frames(5) >= kEventAt && i < kEventAt + wave.size() + Frames(5)) continue;
        ASSERT_EQ(x[i], y[i]) << "changed at " << static_cast<double>(i) / kRate << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Events, ClickShapes, ::testing::Combine(::testing::ValuesIn(kEvents), ::testing::ValuesIn(kLevels)),
                         EventAndLevelsName);

// Smooth clicks in smooth, bass-heavy audio: a short model extrapolates a
// smooth curve one frame ahead, so a long bump hardly shows in its one-step
// error, however large it is against the audio. The audio on both sides
// must find it (the two-sided rebuild takes it away and nothing new follows),
// and must leave the struck sounds on the same audio alone.
std::vector<float> BassAndChord()
{
    const auto chord = Chord();
    std::mt19937 rng(17);
    std::normal_distribution<double> floor(0.0, 1e-3);
    std::vector<float> x(kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double bass = 0.0;
        for (int h = 1; h <= 3; ++h) bass += std::sin(kTwoPi * 55.0 * h * t + h) / h;
        x[i] = static_cast<float>(chord[i] + 0.04 * (1.0 + 0.3 * std::sin(kTwoPi * 0.9 * t)) * bass + floor(rng));
    }
    return x;
}

std::vector<float> LongLoudHann() { return Hann(2.0, 0.3); }
std::vector<float> LongLouderHann() { return Hann(2.0, -0.5); }

const Event kOnBass[] = {
    {"LongHannBump", true, LongLoudHann}, {"LouderLongHannBump", true, LongLouderHann}, {"KickDrum", false, Kick},
    {"Snare", false, Snare},              {"PluckedString", false, Pluck},
};

class SmoothClicksOnBass : public ::testing::TestWithParam<std::tuple<Event, Levels>> {};

TEST_P(SmoothClicksOnBass, GoWhileStruckSoundsStay)
{
    const auto& [event, levels] = GetParam();
    const auto clean = BassAndChord();
    const auto wave = event.make();
    const auto [x, y] = DeclickEvent(clean, wave, levels);
    ASSERT_EQ(kLength, y.size());
    std::size_t changedAway = 0;
    for (std::size_t i = 0; i < kLength; ++i)
        if ((!event.click || i + Frames(5) < kEventAt || i >= kEventAt + wave.size() + Frames(5)) && y[i] != x[i]) ++changedAway;
    EXPECT_EQ(0u, changedAway);
    if (!event.click) return;
    EXPECT_LT(ClickResidualDb(clean, wave, y), -25.0) << "error over the click's span, dB of its energy";
}

INSTANTIATE_TEST_SUITE_P(Events, SmoothClicksOnBass, ::testing::Combine(::testing::ValuesIn(kOnBass), ::testing::ValuesIn(kLevels)),
                         EventAndLevelsName);

} // namespace
