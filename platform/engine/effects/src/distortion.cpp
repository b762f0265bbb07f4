// Distortion: a waveshaper run at eight times the sample rate between
// linear-phase half-band filters, so that the harmonics it makes above the
// Nyquist frequency are removed instead of folding back into the audio.
#include <array>
#include <cstring>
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

// The soft, hard and tube curves over n samples (a multiple of 8), W at a
// time. The soft curve reaches +-1 with zero slope at +-3, so clamping first
// gives the values of ShapeSample without a branch.
#define SV_FX_SHAPE_BLOCK(W)                                                         \
    using V = float __attribute__((vector_size((W) * sizeof(float))));              \
    constexpr float kBias = 0.3f;                                                    \
    const float lim = shape == 1 ? 1.0f : 3.0f;                                      \
    const float bias = shape == 2 ? kBias : 0.0f;                                    \
    float offset = 0.0f;                                                             \
    if (shape == 2) offset = kBias * (27.0f + kBias * kBias) / (27.0f + 9.0f * kBias * kBias); \
    const V lo = V{} - lim, hi = V{} + lim;                                          \
    for (int i = 0; i < n; i += (W)) {                                               \
        V u;                                                                         \
        std::memcpy(&u, in + i, sizeof u);                                           \
        if (shape == 2) u += bias;                                                   \
        u = u < lo ? lo : u;                                                         \
        u = u > hi ? hi : u;                                                         \
        if (shape != 1) u = u * (27.0f + u * u) / (27.0f + 9.0f * u * u);            \
        if (shape == 2) u -= offset;                                                 \
        std::memcpy(out + i, &u, sizeof u);                                          \
    }

void ShapeBlockBase(int shape, const float* in, int n, float* out) { SV_FX_SHAPE_BLOCK(4) }
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void ShapeBlockAvx2(int shape, const float* in, int n, float* out) { SV_FX_SHAPE_BLOCK(8) }
#endif
#undef SV_FX_SHAPE_BLOCK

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
            Stage probe; // the block stages delay alike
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
            for (int s = 0; s < kStages; ++s)
                chain_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(s)].Init(taps_[static_cast<std::size_t>(s)], kBlock << s);
        for (auto& p : pad_hist_) p.Init(pad_, kFactor * kBlock);
        up8_.assign(kFactor * kBlock, 0.0f);
        wet_.assign(static_cast<std::size_t>(kMaxChannels) * kBlock, 0.0f);
        drive_buf_.assign(kBlock, 0.0f);
        mix_buf_.assign(kBlock, 0.0f);
        out_buf_.assign(kBlock, 0.0f);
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
        for (int done = 0; done < frames;) {
            const int n = std::min(kBlock, frames - done);
            RunBlock(io + static_cast<std::ptrdiff_t>(done) * c, n, c);
            done += n;
        }
    }

private:
    static constexpr int kBlock = 256; // frames per pass through the chain

    void RunBlock(float* io, int frames, int c)
    {
        for (int f = 0; f < frames; ++f) {
            drive_buf_[static_cast<std::size_t>(f)] = drive_.Next();
            mix_buf_[static_cast<std::size_t>(f)] = mix_.Next();
            out_buf_[static_cast<std::size_t>(f)] = out_.Next();
        }
        for (int ch = 0; ch < c; ++ch) {
            float* x = chain_[static_cast<std::size_t>(ch)][0].InputSlot();
            for (int f = 0; f < frames; ++f) x[f] = io[static_cast<std::ptrdiff_t>(f) * c + ch] * drive_buf_[static_cast<std::size_t>(f)];
            Oversampled(ch, x, frames, wet_.data() + static_cast<std::size_t>(ch) * kBlock);
        }
        for (int ch = 0; ch < c; ++ch) {
            float* wet = wet_.data() + static_cast<std::size_t>(ch) * kBlock;
            const auto k = static_cast<std::size_t>(ch);
            if (shape_ == 2) {
                // The tube shape is lopsided: take its DC away.
                float x1 = dcX_[k], y1 = dcY_[k];
                for (int f = 0; f < frames; ++f) {
                    const float y = wet[f] - x1 + dcCoef_ * y1;
                    x1 = wet[f];
                    y1 = y;
                    wet[f] = y;
                }
                dcX_[k] = x1;
                dcY_[k] = y1;
            }
            if (toneOn_) {
                float t = tone_[k];
                for (int f = 0; f < frames; ++f) {
                    t += toneCoef_ * (wet[f] - t);
                    wet[f] = t;
                }
                tone_[k] = t;
            }
            float* p = io + ch;
            if (latency_ > 0) {
                std::size_t pos = dryPos_;
                for (int f = 0; f < frames; ++f, p += c) {
                    float& slot = dry_[pos * static_cast<std::size_t>(c) + k];
                    const float dry = slot;
                    slot = *p;
                    *p = (dry + (wet[f] - dry) * mix_buf_[static_cast<std::size_t>(f)]) * out_buf_[static_cast<std::size_t>(f)];
                    if (++pos == static_cast<std::size_t>(latency_)) pos = 0;
                }
            } else {
                for (int f = 0; f < frames; ++f, p += c)
                    *p = (*p + (wet[f] - *p) * mix_buf_[static_cast<std::size_t>(f)]) * out_buf_[static_cast<std::size_t>(f)];
            }
        }
        if (latency_ > 0) dryPos_ = (dryPos_ + static_cast<std::size_t>(frames)) % static_cast<std::size_t>(latency_);
    }

    // `frames` driven samples of one channel through the 8x chain to `wet`.
    void Oversampled(int ch, const float* x, int frames, float* wet)
    {
        auto& st = chain_[static_cast<std::size_t>(ch)];
        auto& pad = pad_hist_[static_cast<std::size_t>(ch)];
        // Each stage writes straight into the next one's input.
        st[0].Up(x, frames, st[1].InputSlot());
        st[1].Up(st[1].InputSlot(), 2 * frames, st[2].InputSlot());
        st[2].Up(st[2].InputSlot(), 4 * frames, pad.Fresh());
        const int n = kFactor * frames;
        // pad_ samples of delay in front of the new ones.
        const float* in = pad.Data();
        float* shaped = up8_.data();
        Shape(in, n, shaped);
        pad.Advance(n);
        st[2].Down(shaped, 4 * frames, st[1].EvenSlot(), st[1].OddSlot());
        st[1].DownSplit(2 * frames, st[0].EvenSlot(), st[0].OddSlot());
        st[0].DownSplit(frames, wet, nullptr);
    }

    // n is a multiple of kFactor.
    void Shape(const float* in, int n, float* out) const
    {
        if (shape_ > 2) {
            for (int i = 0; i < n; ++i) out[i] = ShapeSample(shape_, in[i]);
            return;
        }
#if defined(__x86_64__) && defined(__GNUC__)
        static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        if (avx2) {
            ShapeBlockAvx2(shape_, in, n, out);
            return;
        }
#endif
        ShapeBlockBase(shape_, in, n, out);
    }

    std::array<std::vector<float>, kStages> taps_;
    std::array<std::array<BlockStage, kStages>, kMaxChannels> chain_;
    std::array<BlockHistory, kMaxChannels> pad_hist_;
    std::vector<float> up8_, wet_, drive_buf_, mix_buf_, out_buf_;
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
