// High-frequency rebirth: brings back treble that a recording lost (a band
// limit, worn tape) by generating harmonics of the octave just below the
// cut-off and mixing them in above it.
//
// The octave below the cut-off is taken out with fourth-order Butterworth
// high- and low-passes; a rectifier (even harmonics: the octave up) and/or a
// level-normalised square law with sign (odd ones) generate new partials;
// a fourth-order high-pass at the cut-off keeps only what lies above it.
// Everything is a causal IIR: no latency.
#include <array>
#include <cmath>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/restoration.h"

namespace sv::fx {

namespace {

constexpr float kSmoothSeconds = 0.020f;
// A cut-off this close to the Nyquist frequency leaves no band to fill.
constexpr double kMaxCutoffFraction = 0.45;

constexpr ParamInfo kParams[] = {
    {"Cut-off", "Hz", 1000.0f, 20000.0f, 8000.0f, ParamKind::Log},
    {"Level", "dB", -40.0f, 6.0f, -12.0f},
    {"Harmonics", "", 0.0f, 2.0f, 2.0f, ParamKind::Choice, "Even|Odd|Even and odd"},
};
constexpr PresetValue kTape[] = {{hfrebirth::kCutoffHz, 10000.0f}, {hfrebirth::kLevelDb, -12.0f}};
constexpr PresetValue kMp3[] = {{hfrebirth::kCutoffHz, 16000.0f}, {hfrebirth::kLevelDb, -15.0f}};
constexpr PresetValue kPhone[] = {{hfrebirth::kCutoffHz, 3400.0f}, {hfrebirth::kLevelDb, -9.0f}};
constexpr PresetValue kShellac[] = {{hfrebirth::kCutoffHz, 5000.0f}, {hfrebirth::kLevelDb, -10.0f}, {hfrebirth::kHarmonics, 0.0f}};
constexpr PresetInfo kPresets[] = {
    {"Cassette (10 kHz)", kTape}, {"Band-limited MP3 (16 kHz)", kMp3}, {"Telephone (3.4 kHz)", kPhone}, {"Shellac (5 kHz)", kShellac},
};

struct Filters {
    BiquadCoefs sourceHigh, sourceLow, bandHigh;
    bool active = false;
};

Filters Design(const float* p, double rateHz)
{
    Filters f;
    const double cutoff = p[hfrebirth::kCutoffHz];
    f.active = cutoff < kMaxCutoffFraction * rateHz;
    if (!f.active) return f;
    f.sourceHigh = ButterworthHighpass(cutoff / 2.0, rateHz);
    f.sourceLow = ButterworthLowpass(cutoff, rateHz);
    f.bandHigh = ButterworthHighpass(cutoff, rateHz);
    return f;
}

struct ChannelState {
    std::array<BiquadState, 2> high, low, band;
    double envelope = 0.0;
    void Clear()
    {
        for (auto& s : high) s.Clear();
        for (auto& s : low) s.Clear();
        for (auto& s : band) s.Clear();
        envelope = 0.0;
    }
};

class CHighFrequencyRebirth final : public CEffectBase {
public:
    CHighFrequencyRebirth() : CEffectBase(HighFrequencyRebirthInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        state_.assign(static_cast<std::size_t>(channels), ChannelState{});
        // The envelope of the source band follows within about 5 ms.
        envelopeCoef_ = std::exp(-1.0 / (0.005 * rateHz));
    }
    void OnParamsChanged(bool snap) override
    {
        filters_ = Design(Parameters(), RateHz());
        harmonics_ = static_cast<int>(Param(hfrebirth::kHarmonics));
        const float g = filters_.active ? static_cast<float>(DbToGain(Param(hfrebirth::kLevelDb))) : 0.0f;
        if (snap) mix_.Snap(g);
        else mix_.Set(g, static_cast<int>(kSmoothSeconds * static_cast<float>(RateHz())));
    }
    void OnReset() override
    {
        for (auto& s : state_) s.Clear();
    }

    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        if (!filters_.active && !mix_.Moving() && mix_.value == 0.0f) return;
        const int c = Channels();
        for (int f = 0; f < frames; ++f) {
            const float mix = mix_.Next();
            for (int ch = 0; ch < c; ++ch) {
                ChannelState& s = state_[static_cast<std::size_t>(ch)];
                float& x = io[f * c + ch];
                double b = x;
                for (auto& st : s.high) b = st.Run(filters_.sourceHigh, b);
                for (auto& st : s.low) b = st.Run(filters_.sourceLow, b);
                const double mag = std::abs(b);
                s.envelope = mag + envelopeCoef_ * (s.envelope - mag);
                double g = 0.0;
                if (harmonics_ != 1) g += mag;                                     // rectifier: 2f, 4f, ...
                if (harmonics_ != 0) g += b * mag / (s.envelope * 1.4142 + 1e-20); // 3f, 5f, ... at the band's level
                for (auto& st : s.band) g = st.Run(filters_.bandHigh, g);
                x = static_cast<float>(x + mix * g);
            }
        }
    }

private:
    std::vector<ChannelState> state_;
    Filters filters_;
    int harmonics_ = 2;
    double envelopeCoef_ = 0.0;
    Ramp mix_;
};

} // namespace

double HfRebirthResponseDb(const float* params, double hz, double rateHz)
{
    const Filters f = Design(params, rateHz);
    if (!f.active || hz >= rateHz / 2.0) return -200.0;
    const double m = f.bandHigh.Magnitude(2.0 * std::numbers::pi * hz / rateHz);
    return params[hfrebirth::kLevelDb] + 2.0 * GainToDb(m);
}

const EffectInfo& HighFrequencyRebirthInfo()
{
    static const EffectInfo info{&CLSID_HighFrequencyRebirth, "High Frequency Rebirth", &CLSID_HighFrequencyRebirthPage,
                                 kParams, kPresets, {'H', 'F', 'R', 'B'}, 1};
    return info;
}
CEffectBase* NewHighFrequencyRebirth() { return new CHighFrequencyRebirth; }

} // namespace sv::fx
