// The reverb's decay measured as a room acoustician would: the impulse
// response filtered to an octave band, Schroeder's backward integration,
// and a line fitted to its -5 .. -35 dB span. The set decay time must hold
// in the 1 kHz octave at every damping and rate; damping must shorten the
// treble's decay and leave the middle alone.
#include <cstdio>

#include "effect_support.h"
#include "engineeffects/time_space_params.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

// The mono impulse response of the late tail alone.
std::vector<float> TailResponse(int rate, float decaySeconds, float dampingPercent)
{
    auto e = MakeEffect(CLSID_Reverb);
    EXPECT_EQ(S_OK, e->SetFormat(rate, 1));
    SetParam(e, fx::reverb::kDecaySeconds, decaySeconds);
    SetParam(e, fx::reverb::kDampingPercent, dampingPercent);
    SetParam(e, fx::reverb::kPreDelayMs, 0.0f);
    SetParam(e, fx::reverb::kDryDb, -96.0f);
    SetParam(e, fx::reverb::kEarlyDb, -60.0f);
    std::vector<float> impulse(static_cast<std::size_t>(rate / 10), 0.0f);
    impulse[0] = 1.0f;
    // Flush gives the tail: one and a half decay times.
    return RunAll(e, impulse, 1);
}

// A second-order Butterworth section (bilinear, prewarped) and its run.
struct Section {
    double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    Section(double cornerHz, double rate, bool high)
    {
        const double K = std::tan(std::numbers::pi * cornerHz / rate), q = std::numbers::sqrt2 / 2.0;
        const double norm = 1.0 / (1.0 + K / q + K * K);
        b0 = high ? norm : K * K * norm;
        b1 = high ? -2.0 * b0 : 2.0 * b0;
        b2 = b0;
        a1 = 2.0 * (K * K - 1.0) * norm;
        a2 = (1.0 - K / q + K * K) * norm;
    }
    double Run(double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Decay time (s) of the octave band around centreHz: fourth-order
// Butterworth band edges at centre / sqrt 2 and centre * sqrt 2, Schroeder
// integration, least-squares line over -5 .. -35 dB, extended to -60 dB.
double OctaveDecaySeconds(const std::vector<float>& ir, double centreHz, double rate)
{
    const double low = centreHz / std::numbers::sqrt2, high = std::min(centreHz * std::numbers::sqrt2, 0.45 * rate);
    Section s[4] = {{low, rate, true}, {low, rate, true}, {high, rate, false}, {high, rate, false}};
    std::vector<double> energy(ir.size() + 1, 0.0);
    std::vector<double> band(ir.size());
    for (std::size_t i = 0; i < ir.size(); ++i) {
        double x = ir[i];
        for (Section& k : s) x = k.Run(x);
        band[i] = x;
    }
    for (std::size_t i = ir.size(); i-- > 0;) energy[i] = energy[i + 1] + band[i] * band[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (std::size_t i = 0; i < ir.size(); ++i) {
        const double db = 10.0 * std::log10(energy[i] / energy[0]);
        if (db > -5.0) continue;
        if (db < -35.0) break;
        const double t = static_cast<double>(i) / rate;
        sx += t, sy += db, sxx += t * t, sxy += t * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

TEST(ReverbDecay, TheOneKilohertzOctaveHoldsTheSetDecayAtEveryDampingAndRate)
{
    std::printf("rate     decay  damping  1 kHz octave (error)   4 kHz octave\n");
    for (int rate : {8000, 44100, 48000, 96000, 192000})
        for (float decay : {1.0f, 1.8f, 4.0f, 10.0f})
            for (float damping : {0.0f, 40.0f, 100.0f}) {
                const auto ir = TailResponse(rate, decay, damping);
                const double mid = OctaveDecaySeconds(ir, 1000.0, rate);
                const double treble = rate >= 16000 ? OctaveDecaySeconds(ir, 4000.0, rate) : 0.0;
                std::printf("%6d  %5.1f s  %5.0f %%  %7.3f s (%+5.1f %%)   %6.3f s\n", rate, decay, damping, mid,
                            100.0 * (mid / decay - 1.0), treble);
                EXPECT_NEAR(decay, mid, 0.05 * decay) << rate << " Hz, damping " << damping << " %";
                if (rate >= 16000) {
                    // Damping shortens the treble's decay, by more as it grows.
                    if (damping == 0.0f) EXPECT_NEAR(decay, treble, 0.08 * decay);
                    else EXPECT_LT(treble, (1.0 - 0.3 * damping / 100.0) * decay) << rate << " Hz, damping " << damping;
                }
            }
}

} // namespace
