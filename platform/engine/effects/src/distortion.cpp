// Distortion: a waveshaper run at eight times the sample rate between
// linear-phase half-band filters, so that the harmonics it makes above the
// Nyquist frequency are removed instead of folding back into the audio.
#include <array>
#include <vector>

#include "dsp.h"
#include "effects.h"
#include "halfband.h"

namespace sv::fx {

namespace {

constexpr int kStages = 3;       // 2 x 2 x 2
constexpr int kFactor = 1 << kStages;
float ShapeSample(int shape, float v)
{
    switch (shape) {
    case 1: return std::clamp(v, -1.0f, 1.0f);
    case 2: {
        constexpr float kBias = 0.3f;
        auto soft = [](float u) { return std::abs(u) >= 3.0f ? std::copysign(1.0f, u) : u * (27.0f + u * u) / (27.0f + 9.0f * u * u); };
        return soft(v + kBias) - soft(kBias);
    }
    case 3: return std::sin(std::numbers::pi_v<float> * 0.5f * std::clamp(v, -8.0f, 8.0f));
    default:
        return std::abs(v) >= 3.0f ? std::copysign(1.0f, v) : v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
    }
}

constexpr ParamInfo kDistParams[] = {
    {"Drive", "dB", 0.0f, 48.0f, 12.0f},
    {"Shape", "", 0.0f, 3.0f, 0.0f, ParamKind::Choice, "Soft|Hard|Tube|Fold"},
    {"Tone", "Hz", 500.0f, 20000.0f, 20000.0f, ParamKind::Log},
    {"Mix", "%", 0.0f, 100.0f, 100.0f},
    {"Output", "dB", -48.0f, 12.0f, 0.0f},
};
using namespace distortion;
constexpr PresetValue kDistWarm[] = {{kDriveDb, 6}, {kShape, 2}, {kToneHz, 8000}, {kMixPercent, 60}};
constexpr PresetValue kDistOverdrive[] = {{kDriveDb, 18}, {kShape, 0}, {kToneHz, 6000}, {kOutputDb, -6}};
constexpr PresetValue kDistFuzz[] = {{kDriveDb, 36}, {kShape, 1}, {kToneHz, 4000}, {kOutputDb, -10}};
constexpr PresetValue kDistFold[] = {{kDriveDb, 12}, {kShape, 3}, {kOutputDb, -6}};
constexpr PresetInfo kDistPresets[] = {{"Warm tube", kDistWarm}, {"Overdrive", kDistOverdrive}, {"Fuzz", kDistFuzz}, {"Wave folder", kDistFold}};

class CDistortion final : public CEffectBase {
public:
    CDistortion() : CEffectBase(DistortionInfo())
    {
        // The first stage carries the audio band right up to 0.4535 of the
        // rate (20 kHz at 44.1 kHz); the later ones only need to keep images
        // of that band out.
        // The first stage meets the harmonics right above the audio band;
        // the later ones only the images far above it.
        for (int s = 0; s < kStages; ++s)
            taps_[static_cast<std::size_t>(s)] = DesignHalfband(kAudioBand / static_cast<double>(2 << s), s == 0 ? 100.0 : 90.0);
        int total = 0; // round trip in samples of the highest rate
        for (int s = 0; s < kStages; ++s) {
            Stage probe;
            probe.Init(taps_[static_cast<std::size_t>(s)]);
            total += probe.Delay() << (kStages - 1 - s);
        }
        pad_ = (kFactor - total % kFactor) % kFactor;
        latency_ = (total + pad_) / kFactor;
    }

protected:
    void OnFormat(int, int channels) override
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
            for (int s = 0; s < kStages; ++s) chain_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(s)].Init(taps_[static_cast<std::size_t>(s)]);
        for (auto& p : pad_hist_) p.Init(std::max(1, pad_ + 1));
        dry_.assign(static_cast<std::size_t>(latency_ * channels), 0.0f);
    }
    void OnParamsChanged(bool snap) override
    {
        const float* p = Parameters();
        const int frames = static_cast<int>(0.02 * RateHz());
        auto set = [&](Ramp& r, float v) { if (snap) r.Snap(v); else r.Set(v, frames); };
        set(drive_, static_cast<float>(DbToGain(p[kDriveDb])));
        set(mix_, p[kMixPercent] / 100.0f);
        set(out_, static_cast<float>(DbToGain(p[kOutputDb])));
        shape_ = static_cast<int>(p[kShape]);
        toneOn_ = p[kToneHz] < 19999.0f;
        toneCoef_ = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * p[kToneHz] / RateHz()));
        dcCoef_ = static_cast<float>(1.0 - 2.0 * std::numbers::pi * 10.0 / RateHz());
    }
    void OnReset() override
    {
        for (auto& ch : chain_)
            for (auto& s : ch) s.Clear();
        for (auto& p : pad_hist_) p.Clear();
        std::fill(dry_.begin(), dry_.end(), 0.0f);
        dryPos_ = 0;
        tone_.fill(0.0f);
        dcX_.fill(0.0f);
        dcY_.fill(0.0f);
    }
    int LatencyFrames() const override { return latency_; }

    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            const float drive = drive_.Next(), mix = mix_.Next(), out = out_.Next();
            for (int ch = 0; ch < c; ++ch) {
                const float x = frame[ch];
                float wet = Oversampled(ch, x * drive);
                if (shape_ == 2) {
                    // The tube shape is lopsided: take its DC away.
                    const float y = wet - dcX_[static_cast<std::size_t>(ch)] + dcCoef_ * dcY_[static_cast<std::size_t>(ch)];
                    dcX_[static_cast<std::size_t>(ch)] = wet;
                    dcY_[static_cast<std::size_t>(ch)] = y;
                    wet = y;
                }
                if (toneOn_) {
                    float& t = tone_[static_cast<std::size_t>(ch)];
                    t += toneCoef_ * (wet - t);
                    wet = t;
                }
                float dry = x;
                if (latency_ > 0) {
                    float& slot = dry_[dryPos_ * static_cast<std::size_t>(c) + static_cast<std::size_t>(ch)];
                    dry = slot;
                    slot = x;
                }
                frame[ch] = (dry + (wet - dry) * mix) * out;
            }
            if (latency_ > 0 && ++dryPos_ == static_cast<std::size_t>(latency_)) dryPos_ = 0;
        }
    }

private:
    float Oversampled(int ch, float x)
    {
        auto& st = chain_[static_cast<std::size_t>(ch)];
        auto& pad = pad_hist_[static_cast<std::size_t>(ch)];
        float a[2], b[4], u[kFactor];
        st[0].Up(x, a);
        for (int i = 0; i < 2; ++i) st[1].Up(a[i], b + 2 * i);
        for (int i = 0; i < 4; ++i) st[2].Up(b[i], u + 2 * i);
        for (int i = 0; i < kFactor; ++i) {
            pad.Push(u[i]);
            u[i] = ShapeSample(shape_, pad.Newest(pad_));
        }
        for (int i = 0; i < 4; ++i) b[i] = st[2].Down(u + 2 * i);
        for (int i = 0; i < 2; ++i) a[i] = st[1].Down(b + 2 * i);
        return st[0].Down(a);
    }

    std::array<std::vector<float>, kStages> taps_;
    std::array<std::array<Stage, kStages>, kMaxChannels> chain_;
    std::array<History, kMaxChannels> pad_hist_;
    int pad_ = 0;
    int latency_ = 0;
    std::vector<float> dry_;
    std::size_t dryPos_ = 0;
    Ramp drive_, mix_, out_;
    int shape_ = 0;
    bool toneOn_ = false;
    float toneCoef_ = 1.0f, dcCoef_ = 1.0f;
    std::array<float, kMaxChannels> tone_{}, dcX_{}, dcY_{};
};

} // namespace

double DistortionShape(int shape, double x) { return ShapeSample(shape, static_cast<float>(x)); }

const EffectInfo& DistortionInfo()
{
    static const EffectInfo info{&CLSID_Distortion, "Distortion", &CLSID_DistortionPage, kDistParams, kDistPresets,
                                 {'D', 'I', 'S', 'T'}, 1};
    return info;
}
CEffectBase* NewDistortion() { return new CDistortion; }

} // namespace sv::fx
