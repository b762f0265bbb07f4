// Distortion: a waveshaper run at eight times the sample rate between
// linear-phase half-band filters, so that the harmonics it makes above the
// Nyquist frequency are removed instead of folding back into the audio.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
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

// The filters of the 2x stages and everything the chain keeps between
// blocks, shared by the instruction-set forms of distortion_chain.inc.
struct ChainFilter {
    std::vector<float> taps; // the even taps of a half-band filter
    int n = 0;               // their count
    int k = 0;               // centre delay of the even phase in input samples
};

struct ChainState {
    std::array<ChainFilter, kStages> filters;
    // Per stage s (rates 2^s and 2^(s+1) of the base rate): its input on the
    // way up, and the even and odd phases of its input on the way down.
    std::array<BlockHistory, kStages> up, even, odd;
    BlockHistory dry; // the input, delayed by the latency
    std::vector<float> wet, scratch;
    std::array<float, kMaxChannels> tone{}, dcX{}, dcY{};
};

// One block through the chain. Per-frame values (drive, mix, output) are
// given as arrays while they ramp and as single values otherwise.
struct ChainBlock {
    float* io = nullptr;
    int frames = 0;
    int channels = 1;
    const float* drive = nullptr;
    const float* mix = nullptr;
    const float* out = nullptr;
    float driveValue = 1.0f, mixValue = 1.0f, outValue = 1.0f;
    int shape = 0;
    bool toneOn = false;
    float toneCoef = 1.0f, dcCoef = 1.0f;
};

} // namespace
} // namespace sv::fx

// SV_FX_TARGET_BEGIN("isa,...") .. SV_FX_TARGET_END compiles the functions
// between them for those instruction sets (the caller checks the machine
// has them before it calls one).
#define SV_FX_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define SV_FX_TARGET_BEGIN(isa) SV_FX_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define SV_FX_TARGET_END SV_FX_PRAGMA(clang attribute pop)
#else
#define SV_FX_TARGET_BEGIN(isa) SV_FX_PRAGMA(GCC push_options) SV_FX_PRAGMA(GCC target(isa))
#define SV_FX_TARGET_END SV_FX_PRAGMA(GCC pop_options)
#endif

#if defined(__x86_64__) && defined(__GNUC__)
SV_FX_TARGET_BEGIN("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma")
#define SV_FX_CHAIN_NS chain_avx512
#define SV_FX_CHAIN_W 16
#include "distortion_chain.inc"
SV_FX_TARGET_END

SV_FX_TARGET_BEGIN("avx2,fma")
#define SV_FX_CHAIN_NS chain_avx2
#define SV_FX_CHAIN_W 8
#include "distortion_chain.inc"
SV_FX_TARGET_END
#endif

#define SV_FX_CHAIN_NS chain_base
#define SV_FX_CHAIN_W 4
#include "distortion_chain.inc"

#undef SV_FX_TARGET_BEGIN
#undef SV_FX_TARGET_END
#undef SV_FX_PRAGMA

namespace sv::fx {
namespace {

using ChainFn = void (*)(ChainState&, const ChainBlock&);
ChainFn PickChain()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw"))
        return chain_avx512::RunChain;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return chain_avx2::RunChain;
#endif
    return chain_base::RunChain;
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
        // rate (20 kHz at 44.1 kHz) and meets the harmonics right above it;
        // the later ones only keep images far above it out. The last one
        // works where the harmonics that could fold back into the audio band
        // are weakest, so it stops less. A 5 kHz tone at 44.1 kHz driven by
        // 24 dB keeps what folds back below -100 dB.
        constexpr double kStopDb[kStages] = {90.0, 90.0, 70.0};
        for (int s = 0; s < kStages; ++s) {
            ChainFilter& f = chain_.filters[static_cast<std::size_t>(s)];
            f.taps = DesignHalfband(kAudioBand / static_cast<double>(2 << s), kStopDb[s]);
            f.n = static_cast<int>(f.taps.size());
            f.k = f.n / 2 - 1;
        }
        // The round trip in samples of the highest rate: each stage delays
        // by 2 (2k + 1) samples of its higher rate. It is even, so the pad
        // that makes it whole frames is a delay at 4x, in front of the last
        // stage.
        int total = 0;
        for (int s = 0; s < kStages; ++s) total += (2 * (2 * chain_.filters[static_cast<std::size_t>(s)].k + 1)) << (kStages - 1 - s);
        const int pad = (kFactor - total % kFactor) % kFactor;
        pad4_ = pad / 2;
        latency_ = (total + pad) / kFactor;
    }

protected:
    void OnFormat(int, int channels) override
    {
        const int maxFrames = std::max(16, kBlockSamples / channels);
        maxFrames_ = maxFrames;
        constexpr int kSlack = 256; // vectors run past the end of a block
        for (int s = 0; s < kStages; ++s) {
            const auto i = static_cast<std::size_t>(s);
            const ChainFilter& f = chain_.filters[i];
            const int count = (maxFrames << s) * channels;
            chain_.up[i].Init((f.n - 1 + (s == kStages - 1 ? pad4_ : 0)) * channels, count + kSlack);
            chain_.even[i].Init((f.n - 1) * channels, count + kSlack);
            chain_.odd[i].Init((f.n - 1) * channels, count + kSlack);
        }
        chain_.dry.Init(latency_ * channels, maxFrames * channels + kSlack);
        chain_.wet.assign(static_cast<std::size_t>(maxFrames * channels + kSlack), 0.0f);
        chain_.scratch.assign(static_cast<std::size_t>((maxFrames << kStages) * channels + kSlack), 0.0f);
        drive_buf_.assign(static_cast<std::size_t>(maxFrames), 0.0f);
        mix_buf_.assign(static_cast<std::size_t>(maxFrames), 0.0f);
        out_buf_.assign(static_cast<std::size_t>(maxFrames), 0.0f);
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
        for (int s = 0; s < kStages; ++s) {
            const auto i = static_cast<std::size_t>(s);
            chain_.up[i].Clear();
            chain_.even[i].Clear();
            chain_.odd[i].Clear();
        }
        chain_.dry.Clear();
        chain_.tone.fill(0.0f);
        chain_.dcX.fill(0.0f);
        chain_.dcY.fill(0.0f);
    }
    int LatencyFrames() const override { return latency_; }

    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        static const ChainFn run = PickChain();
        const int c = Channels();
        for (int done = 0; done < frames;) {
            const int n = std::min(maxFrames_, frames - done);
            ChainBlock b;
            b.io = io + static_cast<std::ptrdiff_t>(done) * c;
            b.frames = n;
            b.channels = c;
            b.drive = Values(drive_, drive_buf_, n, b.driveValue);
            b.mix = Values(mix_, mix_buf_, n, b.mixValue);
            b.out = Values(out_, out_buf_, n, b.outValue);
            b.shape = shape_;
            b.toneOn = toneOn_;
            b.toneCoef = toneCoef_;
            b.dcCoef = dcCoef_;
            run(chain_, b);
            done += n;
        }
    }

private:
    // Samples (frames x channels) per pass through the chain.
    static constexpr int kBlockSamples = 256;

    // A ramp's next n values: in buf while it moves (returned), else as value.
    static const float* Values(Ramp& r, std::vector<float>& buf, int n, float& value)
    {
        if (!r.Moving()) {
            value = r.value;
            return nullptr;
        }
        for (int f = 0; f < n; ++f) buf[static_cast<std::size_t>(f)] = r.Next();
        value = r.value;
        return buf.data();
    }

    ChainState chain_;
    int pad4_ = 0;
    int latency_ = 0;
    int maxFrames_ = 16;
    std::vector<float> drive_buf_, mix_buf_, out_buf_;
    Ramp drive_, mix_, out_;
    int shape_ = 0;
    bool toneOn_ = false;
    float toneCoef_ = 1.0f, dcCoef_ = 1.0f;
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
