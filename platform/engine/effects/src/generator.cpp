// Signal generator: test tones, noise and sweeps over the section.
#include <cstdint>

#include "dsp.h"
#include "effects.h"

namespace sv::fx {

namespace {
using namespace generator;

// Fills a block of interleaved audio with a tone, noise or a sweep, or adds it to what is there,
// with the same value on each channel. OnParamsChanged turns the parameter values into a cached
// gain, frequencies and switches, and ProcessChunk picks the waveform by its number and scales it
// by a ramped level. Tones and sweeps take their phase from the frame number alone, so block
// borders leave no trace, while the noises carry state from frame to frame and restart at OnReset.
// The waveform names below stand in the order of the switch in ProcessChunk, so the two must
// change together.
constexpr ParamInfo kGenParams[] = {
    {"Waveform", "", 0.0f, 7.0f, 0.0f, ParamKind::Choice,
     "Sine|Square|Triangle|Sawtooth|White noise|Pink noise|Sweep|Silence"},
    {"Frequency", "Hz", 1.0f, 96000.0f, 1000.0f, ParamKind::Log},
    {"End frequency", "Hz", 1.0f, 96000.0f, 20000.0f, ParamKind::Log},
    {"Level", "dBFS", -120.0f, 0.0f, -6.0f},
    {"Sweep", "", 0.0f, 1.0f, 1.0f, ParamKind::Choice, "Linear|Logarithmic"},
    {"Mix", "", 0.0f, 1.0f, 0.0f, ParamKind::Choice, "Replace|Add"},
};
constexpr PresetValue kGenTone[] = {{kWaveform, 0}, {kFrequencyHz, 1000}, {kLevelDb, -20}};
constexpr PresetValue kGenA440[] = {{kWaveform, 0}, {kFrequencyHz, 440}, {kLevelDb, -12}};
constexpr PresetValue kGenPink[] = {{kWaveform, 5}, {kLevelDb, -12}};
constexpr PresetValue kGenWhite[] = {{kWaveform, 4}, {kLevelDb, -12}};
constexpr PresetValue kGenSweep[] = {{kWaveform, 6}, {kFrequencyHz, 20}, {kEndFrequencyHz, 20000}, {kLevelDb, -6}, {kSweepLog, 1}};
constexpr PresetValue kGenSilence[] = {{kWaveform, 7}};
constexpr PresetInfo kGenPresets[] = {
    {"1 kHz at -20 dBFS", kGenTone}, {"A 440 Hz", kGenA440}, {"Pink noise", kGenPink}, {"White noise", kGenWhite},
    {"Sweep 20 Hz - 20 kHz", kGenSweep}, {"Silence", kGenSilence},
};

// Seconds a sweep takes when no section was given.
constexpr double kDefaultSweepSeconds = 10.0;

// A jump of the naive waveform smoothed over one sample on each side
// (polynomial band-limited step), t the phase in cycles, dt the step.
double PolyBlep(double t, double dt)
{
    // Just after the jump the result rises from -1 at t = 0 to 0 at t = dt. With dt = 0.1 and t =
    // 0.05 the scaled t is 0.5 and the result 0.5 + 0.5 - 0.25 - 1 = -0.25.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the jump it rises from 0 to 1. The two ranges stay apart only while dt is at
    // most 0.5, which the Nyquist clamp on the frequency ensures.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class CSignalGenerator final : public CEffectBase {
public:
    CSignalGenerator() : CEffectBase(SignalGeneratorInfo()) {}

protected:
    // No buffers depend on the format, but the frequencies cached by OnParamsChanged are clamped
    // to the rate, so that method has to run again after a rate change.
    void OnFormat(int, int) override {}
    void OnParamsChanged(bool snap) override
    {
        const float* p = Parameters();
        // The bottom of the range means true silence: -120 dB would otherwise still leave a gain
        // of one millionth.
        const float level = p[kLevelDb] <= -120.0f ? 0.0f : static_cast<float>(DbToGain(p[kLevelDb]));
        if (snap) level_.Snap(level);
        else level_.Set(level, static_cast<int>(0.02 * RateHz()));
        wave_ = static_cast<int>(p[kWaveform]);
        const double nyquist = 0.5 * RateHz();
        // The parameter goes up to 96 kHz whatever the rate is; at 48 kHz anything above 24 kHz is
        // held at 24 kHz.
        freq_ = std::min<double>(p[kFrequencyHz], nyquist);
        endFreq_ = std::min<double>(p[kEndFrequencyHz], nyquist);
        logSweep_ = p[kSweepLog] != 0.0f;
        add_ = p[kMix] != 0.0f;
    }
    void OnReset() override
    {
        // The fixed seed makes the noise repeat exactly after each reset. It must not be zero,
        // since xorshift would then yield zeros forever. Tones need no reset because they keep no
        // phase.
        rng_ = 0x9E3779B97F4A7C15ull;
        for (double& b : pink_) b = 0.0;
    }
    void ProcessChunk(float* io, int frames, std::int64_t first) override
    {
        const int c = Channels();
        const double rate = RateHz();
        const double inc = freq_ / rate;
        for (int f = 0; f < frames; ++f) {
            const std::int64_t n = first + f;
            double v = 0.0;
            switch (wave_) {
            case 0: v = std::sin(2.0 * std::numbers::pi * Cycles(n, inc)); break;
            case 1: {
                const double t = Cycles(n, inc);
                // A square has two jumps per cycle, up at t = 0 and down at t = 0.5, hence a
                // second correction half a cycle away with the opposite sign. At t = 0 the sum is
                // 1 - 1 = 0, midway through the jump.
                v = (t < 0.5 ? 1.0 : -1.0) + PolyBlep(t, inc) - PolyBlep(std::fmod(t + 0.5, 1.0), inc);
                break;
            }
            case 2: {
                const double t = Cycles(n, inc);
                // A triangle has corners but no jumps, so it goes without PolyBlep. It runs from
                // -1 at t = 0 through 0 at 0.25 to 1 at 0.5 and back.
                v = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
                break;
            }
            case 3: {
                const double t = Cycles(n, inc);
                // The only jump is the fall from 1 to -1 at the wrap; the correction brings both
                // sides of it to 0.
                v = 2.0 * t - 1.0 - PolyBlep(t, inc);
                break;
            }
            case 4: v = White(); break;
            case 5: v = Pink(); break;
            case 6: v = std::sin(2.0 * std::numbers::pi * SweepCycles(n)); break;
            default: v = 0.0; break;
            }
            // The ramp advances once per frame, not once per channel, so its length does not
            // depend on the channel count.
            const float s = static_cast<float>(v) * level_.Next();
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            for (int ch = 0; ch < c; ++ch) frame[ch] = add_ ? frame[ch] + s : s;
        }
    }

private:
    // The phase of frame n in cycles (0..1), from the frame number so that
    // the frequency stays exact over hours.
    static double Cycles(std::int64_t n, double inc)
    {
        const double x = static_cast<double>(n) * inc;
        return x - std::floor(x);
    }
    double SweepCycles(std::int64_t n) const
    {
        // The phase is the integral of the frequency over time; putting the momentary frequency
        // into Cycles would give wrong pitches. From 20 Hz to 20 kHz in 10 s, the logarithmic
        // sweep passes about 632 Hz at 5 s, the linear one 10010 Hz.
        const double rate = RateHz();
        const std::int64_t section = SectionFrames();
        const double T = section > 0 ? static_cast<double>(section) / rate : kDefaultSweepSeconds;
        const double t = static_cast<double>(n) / rate;
        const double f0 = freq_, f1 = endFreq_;
        auto phaseAt = [&](double tt) {
            // Equal ends would make k zero and divide by it; the linear formula then gives a
            // steady tone.
            if (logSweep_ && f0 > 0.0 && f1 > 0.0 && f0 != f1) {
                const double k = std::log(f1 / f0);
                return f0 * T / k * (std::exp(k * tt / T) - 1.0);
            }
            return f0 * tt + (f1 - f0) * tt * tt / (2.0 * T);
        };
        // Past the end the tone holds the end frequency, continuing from the phase reached at T
        // without a jump.
        double cycles = t <= T ? phaseAt(t) : phaseAt(T) + f1 * (t - T);
        return cycles - std::floor(cycles);
    }
    double White()
    {
        // xorshift64*: 53 random bits to [-1, 1).
        rng_ ^= rng_ >> 12;
        rng_ ^= rng_ << 25;
        rng_ ^= rng_ >> 27;
        // The multiplication scrambles only the output and wraps at 64 bits; the state itself
        // keeps the unmultiplied value.
        const std::uint64_t r = rng_ * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    double Pink()
    {
        // White noise through a sum of one-pole filters: -3 dB per octave
        // across the audio band.
        const double w = White();
        // The closer a factor is to 1, the lower the frequencies its filter adds: 0.99886
        // remembers roughly 880 frames, 0.55 only about two.
        pink_[0] = 0.99886 * pink_[0] + w * 0.0555179;
        pink_[1] = 0.99332 * pink_[1] + w * 0.0750759;
        pink_[2] = 0.96900 * pink_[2] + w * 0.1538520;
        pink_[3] = 0.86650 * pink_[3] + w * 0.3104856;
        pink_[4] = 0.55000 * pink_[4] + w * 0.5329522;
        pink_[5] = -0.7616 * pink_[5] - w * 0.0168980;
        // pink_[6] still holds the previous frame's share of white noise here, so it must be read
        // before the next line replaces it.
        const double v = pink_[0] + pink_[1] + pink_[2] + pink_[3] + pink_[4] + pink_[5] + pink_[6] + w * 0.5362;
        pink_[6] = w * 0.115926;
        // The slow filters can add up far beyond 1 on a long run of like-signed noise, so the
        // scaled sum is also clamped.
        return std::clamp(v * 0.2, -1.0, 1.0);
    }

    Ramp level_;
    int wave_ = 0;
    double freq_ = 1000.0, endFreq_ = 20000.0;
    bool logSweep_ = true, add_ = false;
    std::uint64_t rng_ = 1;
    double pink_[7] = {};
};
} // namespace

const EffectInfo& SignalGeneratorInfo()
{
    // Built on the first call and kept until the program ends, so the reference handed to the base
    // class stays valid.
    static const EffectInfo info{&CLSID_SignalGenerator, "Signal Generator", &CLSID_SignalGeneratorPage, kGenParams,
                                 kGenPresets, {'S', 'G', 'E', 'N'}, 1};
    return info;
}
CEffectBase* NewSignalGenerator() { return new CSignalGenerator; }

} // namespace sv::fx
