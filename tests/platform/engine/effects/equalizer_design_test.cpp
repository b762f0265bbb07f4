// The equalizer's sections against their analog designs over the settings
// where digital designs go wrong: low corners against the rate, high Q,
// corners near the top of the band. The curve the page draws
// (EqualizerResponseDb) must follow the analog curve, and the effect must
// filter as that curve says.
#include <cstdio>

#include "effect_support.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

// Sets up one active band as a parameter array and compares responses in decibels. Two tests
// compare the digital curve with the analog one on a frequency grid and never create an effect.
// The third creates one, sends it the same array parameter by parameter and measures its impulse
// response against the digital curve. OneBand therefore feeds all three tests, while
// CheckFrequencies, Floored and this tolerance serve the two curve tests; the filter test has a
// tighter bound of its own.
constexpr double kToleranceDb = 0.5;
// Stop bands are compared down to -60 dB: deeper is deep enough.
constexpr double kFloorDb = -60.0;

// OneBand writes these numbers as floats into the band's kType parameter, so they have to agree
// with the numbering the response functions and the effect use.
enum Type { kBell = 0, kLowShelf = 1, kHighShelf = 2, kLowPass = 3, kHighPass = 4, kNotch = 5 };

// Parameters with band 0 set as given and every other band off.
std::vector<float> OneBand(int type, float hz, float gainDb, float q)
{
    // The zero fill leaves kEnabled at 0 in each band, so only the band switched on after the loop
    // takes part. The other bands still get a frequency and a Q, because the filter test sends
    // every element through SetParam, which asserts S_OK.
    std::vector<float> p(fx::eq::kCount, 0.0f);
    for (int b = 0; b < fx::eq::kBands; ++b) {
        p[static_cast<std::size_t>(fx::eq::BandIndex(b, fx::eq::kType))] = 0.0f;
        p[static_cast<std::size_t>(fx::eq::BandIndex(b, fx::eq::kFreqHz))] = 1000.0f;
        p[static_cast<std::size_t>(fx::eq::BandIndex(b, fx::eq::kQ))] = 0.707f;
    }
    p[static_cast<std::size_t>(fx::eq::BandIndex(0, fx::eq::kEnabled))] = 1.0f;
    p[static_cast<std::size_t>(fx::eq::BandIndex(0, fx::eq::kType))] = static_cast<float>(type);
    p[static_cast<std::size_t>(fx::eq::BandIndex(0, fx::eq::kFreqHz))] = hz;
    p[static_cast<std::size_t>(fx::eq::BandIndex(0, fx::eq::kGainDb))] = gainDb;
    p[static_cast<std::size_t>(fx::eq::BandIndex(0, fx::eq::kQ))] = q;
    return p;
}

std::vector<double> CheckFrequencies(double topHz, double bandHz)
{
    // The first pass is a logarithmic grid from 10 Hz (i = 0) to topHz (i = 239). The list ends up
    // unsorted and may repeat a frequency, which is harmless because each one is judged on its
    // own.
    std::vector<double> f;
    for (int i = 0; i < 240; ++i) f.push_back(10.0 * std::pow(topHz / 10.0, i / 239.0));
    // Densely around the band, where narrow peaks sit.
    for (int i = -40; i <= 40; ++i) {
        // Steps of 1/40 octave, about 1.7 %, reach one octave to either side, and i = 0 hits the
        // band frequency itself. For 15000 Hz at a rate of 44100 the limit is 19845 Hz, so i = 16
        // (about 19793 Hz) is the last one kept.
        const double hz = bandHz * std::pow(2.0, i / 40.0);
        if (hz >= 10.0 && hz <= topHz) f.push_back(hz);
    }
    return f;
}

// Clamps both sides of a comparison: -75 against -90 dB counts as no error, while -58 against -70
// counts as 2 dB. Minus infinity, the logarithm of a zero response, becomes -60 and keeps the
// difference finite.
double Floored(double db) { return std::max(db, kFloorDb); }

TEST(EqualizerDesign, EveryTypeFrequencyQAndRateFollowsTheAnalogCurveTo045TimesTheRate)
{
    struct TypeCase {
        Type type;
        const char* name;
        // One pass of the innermost loop per entry: 126 settings for a pass filter (3 rates, 7
        // frequencies, 6 Qs), 252 for a shelf or the bell.
        std::vector<float> gains;
    };
    const TypeCase types[] = {
        {kHighPass, "high-pass", {0.0f}},          {kLowPass, "low-pass", {0.0f}},
        {kLowShelf, "low shelf", {-12.0f, 9.0f}},  {kHighShelf, "high shelf", {-12.0f, 9.0f}},
        {kBell, "bell", {-15.0f, 9.0f}},
    };
    const float freqs[] = {20, 30, 50, 200, 1000, 5000, 15000};
    const float qs[] = {0.5f, 0.707f, 1.0f, 2.0f, 5.0f, 10.0f};
    for (const TypeCase& t : types) {
        int cases = 0, failed = 0;
        double worst = 0.0;
        for (int rate : {44100, 48000, 96000})
            for (float hz : freqs)
                for (float q : qs)
                    for (float gain : t.gains) {
                        const auto p = OneBand(t.type, hz, gain, q);
                        const double top = 0.45 * rate;
                        const auto f = CheckFrequencies(top, hz);
                        std::vector<double> db(f.size());
                        // This overload takes the rate before the frequencies and fills a whole
                        // array. The single-frequency overload in the other tests takes the
                        // frequency first and then the rate, so the arguments are easy to swap.
                        fx::EqualizerResponseDb(p.data(), rate, f.data(), db.data(), static_cast<int>(f.size()));
                        double err = 0.0, at = 0.0;
                        for (std::size_t i = 0; i < f.size(); ++i) {
                            const double e = std::abs(Floored(db[i]) - Floored(fx::EqualizerAnalogResponseDb(p.data(), f[i])));
                            if (e > err) err = e, at = f[i];
                        }
                        ++cases;
                        worst = std::max(worst, err);
                        if (err > kToleranceDb) {
                            ++failed;
                            // A non-fatal failure, so the sweep goes on and one run reports each
                            // setting that is off.
                            ADD_FAILURE() << t.name << " " << hz << " Hz Q " << q << " " << gain << " dB at " << rate
                                          << " Hz: " << err << " dB off at " << at << " Hz";
                        }
                    }
        std::printf("%-10s %3d settings, worst %.3f dB, %d over %.1f dB\n", t.name, cases, worst, failed, kToleranceDb);
    }
}

TEST(EqualizerDesign, NotchesAreDeepAtTheirFrequencyAndFollowTheCurveElsewhere)
{
    for (int rate : {44100, 96000})
        for (float hz : {50.0f, 60.0f, 1000.0f, 12000.0f})
            for (float q : {0.5f, 2.0f, 10.0f, 20.0f}) {
                const auto p = OneBand(kNotch, hz, 0.0f, q);
                // The depth is checked on the raw value, since Floored would make -61 and -80 dB
                // look alike.
                EXPECT_LT(fx::EqualizerResponseDb(p.data(), hz, rate), -80.0) << hz << " Hz Q " << q << " at " << rate;
                for (double f : CheckFrequencies(0.45 * rate, hz)) {
                    const double e = std::abs(Floored(fx::EqualizerResponseDb(p.data(), f, rate)) -
                                              Floored(fx::EqualizerAnalogResponseDb(p.data(), f)));
                    ASSERT_LT(e, kToleranceDb) << hz << " Hz Q " << q << " at " << rate << ", " << f << " Hz";
                }
            }
}

// The settings that were off by 3 to 15 dB, and the 50 Hz hum notch, run
// through the effect: what comes out is the curve the page draws.
TEST(EqualizerDesign, TheFilterDoesWhatTheDrawnCurveSays)
{
    struct Case {
        Type type;
        float hz, gainDb, q;
        int rate;
    };
    const Case cases[] = {
        {kHighPass, 200, 0, 2, 44100},  {kLowPass, 200, 0, 0.707f, 96000}, {kLowShelf, 30, 9, 2, 96000},
        {kHighShelf, 30, 9, 2, 96000},  {kHighPass, 1000, 0, 2, 48000},    {kHighPass, 20, 0, 10, 96000},
        {kNotch, 50, 0, 10, 44100},     {kBell, 15000, 9, 10, 44100},
    };
    for (const Case& c : cases) {
        auto e = MakeEffect(CLSID_Equalizer);
        ASSERT_EQ(S_OK, e->SetFormat(c.rate, 1));
        const auto p = OneBand(c.type, c.hz, c.gainDb, c.q);
        // All parameters are sent, the zero ones too, so the effect and the drawn curve work from
        // the same settings.
        for (int i = 0; i < fx::eq::kCount; ++i) SetParam(e, i, p[static_cast<std::size_t>(i)]);
        // After some silence: a linear-phase path rings before the impulse.
        std::vector<float> impulse(static_cast<std::size_t>(2 * c.rate), 0.0f);
        // The delay of 1000 frames turns only the phase, and ResponseDb takes the magnitude. Two
        // seconds are ample for the slowest ringing here: 20 Hz at Q 10 decays with a time
        // constant of Q / (pi f), about 0.16 s.
        impulse[1000] = 1.0f;
        const auto ir = RunAll(e, impulse, 1);
        for (double hz : {c.hz * 0.1, c.hz * 0.5, c.hz * 0.9, static_cast<double>(c.hz), c.hz * 1.1, c.hz * 2.0, 0.45 * c.rate}) {
            // The 20 Hz case drops its 2 Hz point and keeps 10 Hz; the 15000 Hz case drops 30000
            // Hz.
            if (hz < 10.0 || hz > 0.45 * c.rate) continue;
            const double drawn = fx::EqualizerResponseDb(p.data(), hz, c.rate);
            const double measured = ResponseDb(ir, 1, hz, c.rate);
            // So far down, tiny residues are large in decibels: -120 and -110 dB differ by only
            // about 0.000002 in amplitude. A deep null is therefore only required to be deep.
            if (drawn < -100.0) EXPECT_LT(measured, -90.0) << c.type << " " << c.hz << " Hz at " << hz;
            else EXPECT_NEAR(drawn, measured, 0.05) << "type " << c.type << " " << c.hz << " Hz at " << hz;
        }
    }
}

} // namespace
