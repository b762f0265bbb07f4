// Dynamics: the dynamic processor (compressor, expander, gate), the
// look-ahead limiter and the multiband compressor.
#include "dynamics.h"

#include <array>
#include <cstring>

#include "effects.h"

namespace sv::fx {

namespace {
// Length of the ramps that gain parameters take after a change while running, so that the level
// does not jump: 960 frames at 48 kHz.
constexpr float kSmoothSeconds = 0.020f;
int SmoothFrames(int rateHz) { return static_cast<int>(kSmoothSeconds * static_cast<float>(rateHz)); }
// The 0.5 rounds to the nearest frame, and the lower limit of 1 keeps the sliding windows from
// having no length at a low rate.
int WindowFrames(int rateHz) { return std::max(1, static_cast<int>(dynamics::kWindowSeconds * rateHz + 0.5)); }
// Equal to 20 log10(1e-12), the level at which LevelDb stops taking logarithms, so the scale has
// no step where the floor takes over.
constexpr double kSilentDb = -240.0;
// Level conversions of the per-sample paths in single precision (log2 and
// exp2 of float are several times cheaper than log10 and pow of double, and
// exact to far better than a hundredth of a decibel).
constexpr float kDbPerOctave = 6.0205999f; // 20 log10(2)
// The test keeps a level of 0 away from log2, which would give minus infinity and then poison the
// smoothed gain that is carried from frame to frame.
double LevelDb(double level) { return level > 1e-12 ? kDbPerOctave * std::log2(static_cast<float>(level)) : kSilentDb; }
// Inverse of LevelDb above its floor: -6.0206 dB is one octave down and gives 0.5.
float FastDbToGain(double db) { return std::exp2(static_cast<float>(db) / kDbPerOctave); }
} // namespace

// --- static curves -----------------------------------------------------------

double CompressorGainDb(double x, double T, double R, double K)
{
    // The result is a gain to add to the input level, so it is 0 or negative for ratios from 1 up.
    // With T = -20, R = 4 and K = 6, an input of -8 dB is 12 over and gets -0.75 * 12 = -9 dB,
    // which puts the output at -17 dB.
    const double over = x - T;
    if (2.0 * over < -K) return 0.0;
    // The knee is a parabola that joins both straight parts without a step. For R = 4 and K = 6 it
    // gives 0 at 3 dB below the threshold, -0.5625 dB at the threshold and -0.75 * 36 / 12 = -2.25
    // dB at 3 dB above, the same as the line gives there. K > 0 guards the division for a hard
    // knee, where an input right at the threshold falls through to the line.
    if (2.0 * std::abs(over) <= K && K > 0.0) {
        const double d = over + K / 2.0;
        return (1.0 / R - 1.0) * d * d / (2.0 * K);
    }
    return (1.0 / R - 1.0) * over;
}

namespace {
// Downward expansion below the threshold, at most `range` dB.
double ExpanderGainDb(double x, double T, double R, double K, double range)
{
    // Mirror image of the compressor curve: levels above the knee are left alone and each dB below
    // it loses a further R - 1 dB. With T = -45, R = 2 and range = -30, an input of -60 dB gets
    // -15 dB.
    const double over = x - T;
    double g;
    if (2.0 * over > K) g = 0.0;
    else if (2.0 * std::abs(over) <= K && K > 0.0) {
        const double d = over - K / 2.0;
        g = -(R - 1.0) * d * d / (2.0 * K);
    } else g = (R - 1.0) * over;
    // The range is a negative gain, so the larger of the two values is the milder cut. In the
    // example above an input of -90 dB would get -45 dB and is held at -30. A range of 0 turns the
    // expansion off.
    return std::max(g, range);
}

// Steep enough to act as a switch: the gain falls 99 dB per dB below the threshold, so with a hard
// knee and a range of -80 dB the gate is fully shut about 0.8 dB below it.
constexpr double kGateRatio = 100.0;

// Gain in dB for a steady input level x, before make-up. The gate ignores the Ratio parameter and
// the compressor ignores Range; a mode other than 1 or 2 is treated as the compressor.
double DynamicsGainDb(const float* p, double x)
{
    const int mode = static_cast<int>(p[dynamics::kMode]);
    const double T = p[dynamics::kThresholdDb], K = p[dynamics::kKneeDb];
    switch (mode) {
    case 1: return ExpanderGainDb(x, T, p[dynamics::kRatio], K, p[dynamics::kRangeDb]);
    case 2: return ExpanderGainDb(x, T, kGateRatio, K, p[dynamics::kRangeDb]);
    default: return CompressorGainDb(x, T, p[dynamics::kRatio], K);
    }
}
} // namespace

// Output level for a steady input level, without attack or release. It shares DynamicsGainDb with
// the audio path, so a change to the curves shows up in both.
double DynamicsStaticCurveDb(const float* p, double inDb) { return inDb + DynamicsGainDb(p, inDb) + p[dynamics::kMakeupDb]; }

// --- Dynamic processor -------------------------------------------------------

namespace {
// The three numbers are minimum, maximum and default. The processing code reads values through the
// index constants of the dynamics namespace, so the order of the entries has to agree with those
// constants.
constexpr ParamInfo kDynParams[] = {
    {"Mode", "", 0.0f, 2.0f, 0.0f, ParamKind::Choice, "Compressor|Expander|Gate"},
    {"Threshold", "dB", -80.0f, 0.0f, -20.0f},
    {"Ratio", ":1", 1.0f, 20.0f, 4.0f, ParamKind::Log},
    {"Knee", "dB", 0.0f, 24.0f, 6.0f},
    {"Attack", "ms", 0.1f, 500.0f, 10.0f, ParamKind::Log},
    {"Release", "ms", 5.0f, 5000.0f, 200.0f, ParamKind::Log},
    {"Make-up", "dB", -24.0f, 24.0f, 0.0f},
    {"Range", "dB", -120.0f, 0.0f, -80.0f},
    {"Detector", "", 0.0f, 1.0f, 0.0f, ParamKind::Choice, "Peak|RMS"},
    {"Stereo link", "", 0.0f, 1.0f, 1.0f, ParamKind::Toggle},
};
using namespace dynamics;
constexpr PresetValue kDynGentle[] = {{kThresholdDb, -18}, {kRatio, 2}, {kKneeDb, 12}, {kAttackMs, 20}, {kReleaseMs, 300}, {kMakeupDb, 3}};
constexpr PresetValue kDynVocal[] = {{kThresholdDb, -24}, {kRatio, 4}, {kKneeDb, 6}, {kAttackMs, 5}, {kReleaseMs, 150}, {kMakeupDb, 6}, {kDetector, 1}};
constexpr PresetValue kDynHeavy[] = {{kThresholdDb, -30}, {kRatio, 10}, {kKneeDb, 3}, {kAttackMs, 1}, {kReleaseMs, 100}, {kMakeupDb, 10}};
constexpr PresetValue kDynExpander[] = {{kMode, 1}, {kThresholdDb, -45}, {kRatio, 2}, {kKneeDb, 6}, {kAttackMs, 2}, {kReleaseMs, 200}, {kRangeDb, -30}};
// No ratio is given because mode 2 uses kGateRatio in its place.
constexpr PresetValue kDynGate[] = {{kMode, 2}, {kThresholdDb, -50}, {kKneeDb, 0}, {kAttackMs, 0.5f}, {kReleaseMs, 100}, {kRangeDb, -80}};
constexpr PresetInfo kDynPresets[] = {
    {"Gentle compression", kDynGentle}, {"Vocal", kDynVocal}, {"Heavy compression", kDynHeavy},
    {"Noise expander", kDynExpander},   {"Noise gate", kDynGate},
};

// Turns the level of each frame into a gain in three steps: a sliding peak or mean-square window,
// the static curve in dB, and attack and release smoothing of the resulting gain. A lane is one
// such chain; linked channels share lane 0, otherwise each channel has its own.
class CDynamicProcessor final : public CEffectBase {
public:
    CDynamicProcessor() : CEffectBase(DynamicProcessorInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        // Channels that the format does not have still get a valid window, of a single frame,
        // since OnReset clears all of them.
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            peak_[ch].Init(ch < channels ? WindowFrames(rateHz) : 1);
            rms_[ch].Init(ch < channels ? WindowFrames(rateHz) : 1);
        }
    }
    void OnParamsChanged(bool snap) override
    {
        const float* p = Parameters();
        const int mode = static_cast<int>(p[kMode]);
        for (auto& s : smooth_) {
            s.SetTimes(p[kAttackMs], p[kReleaseMs], RateHz());
            // The compressor's gain falls when the signal gets loud, while that of the expander
            // and the gate rises. The flag tells the smoother which direction is the attack.
            s.attackDown = mode == 0;
        }
        const float makeup = static_cast<float>(DbToGain(p[kMakeupDb]));
        if (snap) makeup_.Snap(makeup);
        else makeup_.Set(makeup, SmoothFrames(RateHz()));
        const double T = p[kThresholdDb], K = p[kKneeDb];
        // Below (compressor) or above (expander, gate) this level the curve
        // changes nothing: no logarithm needed.
        quietLimit_ = mode == 0 ? DbToGain(T - K / 2.0) : 0.0;
        // With a threshold of -20 dB and a knee of 6 dB, the compressor is idle up to -23 dB
        // (0.0708) and the expander from -17 dB (0.1413). LaneGain picks the limit by compressor_,
        // so the value stored for the other mode has no effect.
        loudLimit_ = mode == 0 ? 1e30 : DbToGain(T + K / 2.0);
        compressor_ = mode == 0;
        rms_on_ = p[kDetector] != 0.0f;
        link_ = p[kLink] != 0.0f;
    }
    // lastDb_ and lastGain_ must be reset as a pair. LaneGain converts only when the dB value
    // changes, so 0 dB has to stand beside a gain of 1; a gain left at 0 would mute the lane for
    // as long as its smoothed gain stays at 0 dB.
    void OnReset() override
    {
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            peak_[ch].Clear();
            rms_[ch].Clear();
            smooth_[ch].state = 0.0;
            lastDb_[ch] = 0.0;
            lastGain_[ch] = 1.0f;
        }
    }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        const int lanes = link_ ? 1 : c;
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            // Taken once per frame, not per channel, or the ramp would finish early and the
            // channels would get different gains.
            const float makeup = makeup_.Next();
            if (link_) {
                double level;
                if (rms_on_) {
                    // Squares are averaged over the channels first and over time second, with the
                    // root taken last. A signal in one of two channels therefore reads 3 dB lower
                    // than the same signal in both; the peak detector below reads the two cases
                    // alike.
                    double sq = 0.0;
                    for (int ch = 0; ch < c; ++ch) sq += static_cast<double>(frame[ch]) * frame[ch];
                    level = std::sqrt(rms_[0].Push(sq / c));
                } else {
                    float m = 0.0f;
                    for (int ch = 0; ch < c; ++ch) m = std::max(m, std::abs(frame[ch]));
                    level = peak_[0].Push(m);
                }
                // One gain for all channels keeps their balance, so a loud event on one side does
                // not shift the stereo image.
                const float g = LaneGain(0, level) * makeup;
                for (int ch = 0; ch < c; ++ch) frame[ch] *= g;
            } else {
                for (int lane = 0; lane < lanes; ++lane) {
                    const float x = frame[lane];
                    const double level = rms_on_ ? std::sqrt(rms_[lane].Push(static_cast<double>(x) * x))
                                                 : static_cast<double>(peak_[lane].Push(std::abs(x)));
                    frame[lane] = x * LaneGain(lane, level) * makeup;
                }
            }
        }
    }

private:
    // Steps one lane by one frame and must be called exactly once per frame, because the smoother
    // advances with each call. It runs even when the curve asks for 0 dB, since that is how an
    // earlier gain change is released.
    float LaneGain(int lane, double level)
    {
        const bool untouched = compressor_ ? level <= quietLimit_ : level >= loudLimit_;
        const double target = untouched ? 0.0 : DynamicsGainDb(Parameters(), LevelDb(level));
        const double db = smooth_[lane].Run(target);
        // The smoothed gain often rests at one value, so the last conversion is kept. Exact
        // comparison is intended: the slightest change in dB is converted again.
        if (db != lastDb_[lane]) {
            lastDb_[lane] = db;
            lastGain_[lane] = FastDbToGain(db);
        }
        return lastGain_[lane];
    }

    std::array<SlidingMax, kMaxChannels> peak_;
    std::array<SlidingMean, kMaxChannels> rms_;
    std::array<GainSmoother, kMaxChannels> smooth_;
    std::array<double, kMaxChannels> lastDb_{};
    std::array<float, kMaxChannels> lastGain_{};
    Ramp makeup_;
    double quietLimit_ = 0.0, loudLimit_ = 1e30;
    bool rms_on_ = false, link_ = true, compressor_ = true;
};
} // namespace

const EffectInfo& DynamicProcessorInfo()
{
    static const EffectInfo info{&CLSID_DynamicProcessor, "Dynamic Processor", &CLSID_DynamicProcessorPage, kDynParams,
                                 kDynPresets, {'D', 'Y', 'N', 'P'}, 1};
    return info;
}
CEffectBase* NewDynamicProcessor() { return new CDynamicProcessor; }

// --- Limiter -----------------------------------------------------------------

namespace {
constexpr ParamInfo kLimParams[] = {
    {"Input gain", "dB", 0.0f, 24.0f, 0.0f},
    {"Ceiling", "dB", -24.0f, 0.0f, -0.3f},
    {"Release", "ms", 1.0f, 1000.0f, 50.0f, ParamKind::Log},
    {"Look-ahead", "ms", 0.5f, 20.0f, 5.0f},
    {"Stereo link", "", 0.0f, 1.0f, 1.0f, ParamKind::Toggle},
};
constexpr PresetValue kLimSafe[] = {{limiter::kCeilingDb, -1.0f}};
constexpr PresetValue kLimLoud[] = {{limiter::kInputGainDb, 6.0f}, {limiter::kCeilingDb, -0.3f}, {limiter::kReleaseMs, 80.0f}};
constexpr PresetValue kLimBroadcast[] = {{limiter::kInputGainDb, 3.0f}, {limiter::kCeilingDb, -2.0f}, {limiter::kReleaseMs, 200.0f}};
constexpr PresetInfo kLimPresets[] = {{"Safety (-1 dB)", kLimSafe}, {"Loud (+6 dB)", kLimLoud}, {"Broadcast", kLimBroadcast}};

// Delays the audio by the look-ahead and computes the gain from the undelayed input, so the gain
// has already come down when a peak leaves the delay line. The gain path is need, sliding minimum,
// release, moving average. OnFormat sizes the buffers for the longest look-ahead and OnReset sets
// the windows to the one in use, so both must run before the first chunk.
class CLimiter final : public CEffectBase {
public:
    CLimiter() : CEffectBase(LimiterInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        // Room for the longest look-ahead; a run uses part of it.
        maxDelay_ = static_cast<int>(std::ceil(20.0 * 0.001 * rateHz)) + 1;
        // Holds the look-ahead history plus one chunk, interleaved. This and the two buffers below
        // rest on chunks of at most kChunkFrames frames.
        line_.assign(static_cast<std::size_t>((maxDelay_ + kChunkFrames) * channels), 0.0f);
        need_.assign(static_cast<std::size_t>(kChunkFrames), 0.0f);
        gain_.assign(static_cast<std::size_t>(kChunkFrames * kMaxChannels), 0.0f);
        // The largest size OnReset can ask for: delayFrames_ is at most maxDelay_ - 1, so its
        // windows of delayFrames_ + 1 are shorter than this.
        for (auto& m : min_) m.Init(maxDelay_ + 1);
        for (auto& b : box_) b.Init(maxDelay_ + 1);
    }
    void OnParamsChanged(bool snap) override
    {
        const float* p = Parameters();
        const float in = static_cast<float>(DbToGain(p[limiter::kInputGainDb]));
        // Look-ahead and link are taken over only on a snap. A new delay in mid-run would make the
        // audio jump and no longer match the windows, whose length is set in OnReset; a snap that
        // changes the look-ahead therefore needs a reset after it. 5 ms at 48 kHz gives 240
        // frames.
        if (snap) {
            inGain_.Snap(in);
            delayFrames_ = std::clamp(static_cast<int>(std::lround(p[limiter::kLookaheadMs] * 0.001 * RateHz())), 1, maxDelay_ - 1);
            link_ = p[limiter::kLink] != 0.0f;
        } else {
            inGain_.Set(in, SmoothFrames(RateHz()));
        }
        ceiling_ = static_cast<float>(DbToGain(p[limiter::kCeilingDb]));
        releaseCoef_ = GainSmoother::Coef(p[limiter::kReleaseMs], RateHz());
    }
    void OnReset() override
    {
        // With an empty line the first delayFrames_ output frames are silence.
        std::fill(line_.begin(), line_.end(), 0.0f);
        for (int l = 0; l < kMaxChannels; ++l) {
            // Window of look-ahead + 1 for the minimum, a box of the same length
            // for the ramp: every gain in the box has seen the peak it guards.
            min_[l].Init(delayFrames_ + 1);
            box_[l].Init(delayFrames_ + 1);
            env_[l] = 1.0;
        }
    }
    // The delay of the audio path in full: an input frame comes out exactly this many frames
    // later, whatever the gain does.
    int LatencyFrames() const override { return delayFrames_; }

    // Per chunk: the input (after its gain) joins the look-ahead line, the
    // gain every frame needs is followed through the look-ahead minimum, the
    // release and the box of each lane, and the delayed frames leave the line
    // with it.
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(c);
        const std::size_t kept = static_cast<std::size_t>(delayFrames_) * static_cast<std::size_t>(c);
        // The chunk is written right behind the kept history, so the start of line_ is the same
        // signal delayFrames_ earlier. With 240 frames of delay and two channels the offset is 480
        // samples.
        float* x = line_.data() + kept;
        if (inGain_.Moving()) {
            for (int f = 0; f < frames; ++f) {
                const float in = inGain_.Next();
                for (int ch = 0; ch < c; ++ch) x[f * c + ch] = io[f * c + ch] * in;
            }
        } else {
            const float in = inGain_.value;
            for (std::size_t i = 0; i < n; ++i) x[i] = io[i] * in;
        }
        const int lanes = link_ ? 1 : c;
        float* need = need_.data();
        for (int lane = 0; lane < lanes; ++lane) {
            if (link_) {
                for (int f = 0; f < frames; ++f) {
                    float peak = 0.0f;
                    for (int ch = 0; ch < c; ++ch) peak = std::max(peak, std::abs(x[f * c + ch]));
                    // Linked lanes follow the loudest channel, so the shared gain is low enough
                    // for the others too.
                    need[f] = peak;
                }
            } else {
                for (int f = 0; f < frames; ++f) need[f] = std::abs(x[f * c + lane]);
            }
            const float ceiling = ceiling_;
            float loudest = 0.0f;
            for (int f = 0; f < frames; ++f) loudest = std::max(loudest, need[f]);
            // Gains are stored lane after lane at a stride of kChunkFrames, whatever the length of
            // the chunk; the unlinked output loop uses the same layout.
            float* g = gain_.data() + static_cast<std::ptrdiff_t>(lane) * kChunkFrames;
            SlidingMin& least = min_[static_cast<std::size_t>(lane)];
            SlidingMean& box = box_[static_cast<std::size_t>(lane)];
            double env = env_[static_cast<std::size_t>(lane)];
            // At rest: nothing in the chunk or the look-ahead needs a gain
            // below 1, the release has come back to exactly 1 and the box
            // holds only ones. The frame-by-frame steps below would then give
            // every frame the box's mean and keep that state, bit for bit,
            // so the chunk takes it at once.
            if (loudest <= ceiling && least.Front() == 1.0f && env == 1.0 && box.SteadyAtOne()) {
                // The windows still have to move on by the whole chunk, or later peaks would
                // expire at the wrong frame.
                least.PushSteady(1.0f, frames);
                box.PushOnes(frames);
                std::fill_n(g, frames, static_cast<float>(box.Mean()));
                continue;
            }
            // Turns peaks into gains in place, so loudest has to be taken before this. With a
            // ceiling of 0.5 a peak of 2 needs 0.25. Silence is not above the ceiling and gets 1,
            // which also avoids a division by zero.
            for (int f = 0; f < frames; ++f) need[f] = need[f] > ceiling ? ceiling / need[f] : 1.0f;
            // Instant attack to the look-ahead minimum, release towards it
            // (never above it). With env and m at 1, env * r + m * rest is
            // exactly 1: rest = 1 - r is exact for r >= 0.5 (every release
            // time at every rate), and so is their sum. A release within a
            // quarter of a float step of 1 has ended (the gain it gives is
            // 1.0f): it snaps to 1, which lets the next quiet chunk be at
            // rest without waiting for the double's last bits.
            constexpr double kAtOne = 1.0 - 0x1p-26;
            const double r = releaseCoef_, rest = 1.0 - releaseCoef_;
            for (int f = 0; f < frames; ++f) {
                const double m = least.Push(need[f]);
                const double released = env * r + m * rest;
                // When m drops below env, released lies between the two and the minimum picks m at
                // once: instant attack. When m is above env, released is still below m and wins: a
                // gradual release.
                env = std::min(m, released > kAtOne ? 1.0 : released);
                // The average turns the sudden drop into a ramp that ends on time. Take a delay of
                // 2 frames, windows of 3, gains at 1 and a peak at frame 2 that needs 0.5: env is
                // 0.5 at frames 2, 3 and 4, and the box gives 0.833, 0.667 and 0.5. The peak
                // leaves the line at frame 4 and meets exactly 0.5.
                g[f] = static_cast<float>(box.Push(env));
            }
            env_[static_cast<std::size_t>(lane)] = env;
        }
        // The ramp keeps the gain at or below what every sample needs; the
        // clamp only catches float rounding of that product.
        const float* delayed = line_.data();
        const float hi = ceiling_, lo = -ceiling_;
        if (link_) {
            const float* g = gain_.data();
            for (int f = 0; f < frames; ++f)
                for (int ch = 0; ch < c; ++ch) io[f * c + ch] = std::clamp(delayed[f * c + ch] * g[f], lo, hi);
        } else {
            for (int f = 0; f < frames; ++f)
                for (int ch = 0; ch < c; ++ch)
                    io[f * c + ch] = std::clamp(delayed[f * c + ch] * gain_[static_cast<std::size_t>(ch * kChunkFrames + f)], lo, hi);
        }
        // Keeps the newest delayFrames_ frames as history for the next chunk. Source and target
        // overlap when the chunk is shorter than the look-ahead, hence memmove.
        std::memmove(line_.data(), line_.data() + n, kept * sizeof(float));
    }

private:
    int maxDelay_ = 2;
    int delayFrames_ = 1;
    // The look-ahead: delayFrames_ frames of history, then the chunk.
    std::vector<float> line_;
    // need_ is scratch space that each lane overwrites in turn; gain_ keeps all lanes until the
    // output loop has used them.
    std::vector<float> need_, gain_;
    std::array<SlidingMin, kMaxChannels> min_;
    std::array<SlidingMean, kMaxChannels> box_;
    // Smoothed gain of each lane before the box, carried between chunks. It starts at 0 here and
    // becomes usable through OnReset, which sets it to 1.
    std::array<double, kMaxChannels> env_{};
    Ramp inGain_;
    float ceiling_ = 1.0f;
    double releaseCoef_ = 0.0;
    bool link_ = true;
};
} // namespace

const EffectInfo& LimiterInfo()
{
    static const EffectInfo info{&CLSID_Limiter, "Limiter", &CLSID_LimiterPage, kLimParams, kLimPresets,
                                 {'L', 'I', 'M', 'T'}, 1};
    return info;
}
CEffectBase* NewLimiter() { return new CLimiter; }

// --- Multiband compressor ----------------------------------------------------

namespace {
using namespace multiband;
// Fills the table by index rather than by position, so the entries stay in step with BandIndex and
// the parameter constants. The bands share their entry names and differ in index alone.
std::array<ParamInfo, multiband::kCount> MakeMultibandParams()
{
    std::array<ParamInfo, multiband::kCount> p{};
    p[kBandsChoice] = {"Bands", "", 0.0f, 2.0f, 0.0f, ParamKind::Choice, "3|4|5"};
    const float cross[] = {120.0f, 1000.0f, 5000.0f, 10000.0f};
    for (int k = 0; k < 4; ++k)
        p[static_cast<std::size_t>(kCrossover1Hz + k)] = {"Crossover", "Hz", 20.0f, 20000.0f, cross[k], ParamKind::Log};
    for (int b = 0; b < kMaxBands; ++b) {
        p[static_cast<std::size_t>(BandIndex(b, multiband::kThresholdDb))] = {"Threshold", "dB", -60.0f, 0.0f, -18.0f};
        p[static_cast<std::size_t>(BandIndex(b, multiband::kRatio))] = {"Ratio", ":1", 1.0f, 20.0f, 3.0f, ParamKind::Log};
        p[static_cast<std::size_t>(BandIndex(b, multiband::kAttackMs))] = {"Attack", "ms", 0.1f, 500.0f, 10.0f, ParamKind::Log};
        p[static_cast<std::size_t>(BandIndex(b, multiband::kReleaseMs))] = {"Release", "ms", 5.0f, 5000.0f, 150.0f, ParamKind::Log};
        p[static_cast<std::size_t>(BandIndex(b, multiband::kGainDb))] = {"Gain", "dB", -24.0f, 24.0f, 0.0f};
    }
    p[multiband::kOutputDb] = {"Output", "dB", -24.0f, 24.0f, 0.0f};
    p[multiband::kKneeDb] = {"Knee", "dB", 0.0f, 24.0f, 6.0f};
    return p;
}
const std::array<ParamInfo, multiband::kCount> kMbParams = MakeMultibandParams();
constexpr PresetValue kMbMaster[] = {
    {BandIndex(0, multiband::kThresholdDb), -20}, {BandIndex(0, multiband::kRatio), 2.5f},
    {BandIndex(1, multiband::kThresholdDb), -18}, {BandIndex(1, multiband::kRatio), 2},
    {BandIndex(2, multiband::kThresholdDb), -16}, {BandIndex(2, multiband::kRatio), 2},
    {multiband::kOutputDb, 2}};
// A ratio of 1 gives a slope of 1/R - 1 = 0, so the two lower bands pass without compression and
// only the band above 5000 Hz is held down.
constexpr PresetValue kMbDeEss[] = {
    {kBandsChoice, 0}, {kCrossover1Hz, 200}, {kCrossover2Hz, 5000},
    {BandIndex(0, multiband::kRatio), 1}, {BandIndex(1, multiband::kRatio), 1},
    {BandIndex(2, multiband::kThresholdDb), -30}, {BandIndex(2, multiband::kRatio), 6}, {BandIndex(2, multiband::kAttackMs), 1}};
constexpr PresetValue kMbFive[] = {{kBandsChoice, 2}, {kCrossover1Hz, 100}, {kCrossover2Hz, 400}, {kCrossover3Hz, 2500}, {kCrossover4Hz, 8000}};
// All curves are flat, but the signal still runs through the crossovers, which alter its phase.
constexpr PresetValue kMbFlat[] = {
    {BandIndex(0, multiband::kRatio), 1}, {BandIndex(1, multiband::kRatio), 1}, {BandIndex(2, multiband::kRatio), 1},
    {BandIndex(3, multiband::kRatio), 1}, {BandIndex(4, multiband::kRatio), 1}};
constexpr PresetInfo kMbPresets[] = {
    {"Mastering", kMbMaster}, {"De-esser", kMbDeEss}, {"Five bands", kMbFive}, {"Neutral", kMbFlat}};

// Splits each frame into bands, compresses each band with one gain shared by all channels, and
// adds the bands up again. The split is a chain: each crossover takes the lowest band off what the
// previous one left over.
class CMultibandCompressor final : public CEffectBase {
public:
    CMultibandCompressor() : CEffectBase(MultibandCompressorInfo()) {}

protected:
    void OnFormat(int rateHz, int) override
    {
        for (auto& d : peak_) d.Init(WindowFrames(rateHz));
    }
    void OnParamsChanged(bool snap) override
    {
        const float* p = Parameters();
        const double rate = RateHz();
        // The choice values 0, 1 and 2 stand for 3, 4 and 5 bands, which need one crossover fewer.
        bands_ = 3 + static_cast<int>(p[kBandsChoice]);
        // Corners in rising order, at least a third of an octave apart and
        // below the Nyquist frequency.
        double last = 0.0;
        // A factor of 1.26 is a third of an octave: corners set to 1000 and 1100 Hz become 1000
        // and 1260. The cap comes after the spacing because the tangent in the Butterworth design
        // grows without bound towards the Nyquist frequency.
        for (int k = 0; k < bands_ - 1; ++k) {
            double f = std::max<double>(p[kCrossover1Hz + k], last * 1.26);
            f = std::min(f, 0.45 * rate);
            last = f;
            lp_[k] = ButterworthLowpass(f, rate);
            hp_[k] = ButterworthHighpass(f, rate);
            // Must use the same corner as the low-pass and high-pass pair, since it stands in for
            // the phase shift of their sum.
            ap_[k] = CrossoverAllpass(f, rate);
        }
        for (int b = 0; b < kMaxBands; ++b) {
            smooth_[b].SetTimes(p[BandIndex(b, multiband::kAttackMs)], p[BandIndex(b, multiband::kReleaseMs)], rate);
            // Linear level below which the curve gives 0 dB, so ProcessChunk can skip the
            // logarithm. A threshold of -18 dB with a knee of 6 dB starts at -21 dB, or 0.0891.
            kneeStart_[b] = DbToGain(p[BandIndex(b, multiband::kThresholdDb)] - p[multiband::kKneeDb] / 2.0);
            const float g = static_cast<float>(DbToGain(p[BandIndex(b, multiband::kGainDb)]));
            if (snap) bandGain_[b].Snap(g);
            else bandGain_[b].Set(g, SmoothFrames(RateHz()));
        }
        const float out = static_cast<float>(DbToGain(p[multiband::kOutputDb]));
        if (snap) out_.Snap(out);
        else out_.Set(out, SmoothFrames(RateHz()));
    }
    void OnReset() override
    {
        // Old filter memories would ring on into the new signal.
        for (auto& s : state_) s = SectionStates{};
        for (auto& d : peak_) d.Clear();
        for (auto& s : smooth_) s.state = 0.0;
        lastDb_.fill(0.0);
        lastGain_.fill(1.0f);
    }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        const int B = bands_;
        const float* p = Parameters();
        // Split fills just the first B bands and c channels; the rest stays uninitialised and must
        // not be read.
        float band[kMaxBands][kMaxChannels];
        for (int f = 0; f < frames; ++f) {
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            // Mono and stereo get versions with the channel count fixed at compile time; 0 selects
            // the version that uses the count passed at run time.
            switch (c) {
            case 1: Split<1>(frame, c, band, B); break;
            case 2: Split<2>(frame, c, band, B); break;
            default: Split<0>(frame, c, band, B); break;
            }
            const float out = out_.Next();
            // The frame can be cleared because Split has already copied all of its content into
            // band; from here on it collects the sum.
            for (int ch = 0; ch < c; ++ch) frame[ch] = 0.0f;
            for (int b = 0; b < B; ++b) {
                const float bg = bandGain_[b].Next();
                float peak = 0.0f;
                for (int ch = 0; ch < c; ++ch) peak = std::max(peak, std::abs(band[b][ch]));
                const double level = peak_[b].Push(peak);
                // Stays 0 below the knee, and the smoother still runs with it so that the band's
                // gain recovers.
                double target = 0.0;
                const double T = p[BandIndex(b, multiband::kThresholdDb)], K = p[multiband::kKneeDb];
                if (level > kneeStart_[b]) target = CompressorGainDb(LevelDb(level), T, p[BandIndex(b, multiband::kRatio)], K);
                const double db = smooth_[b].Run(target);
                if (db != lastDb_[b]) {
                    lastDb_[b] = db;
                    lastGain_[b] = FastDbToGain(db);
                }
                const float g = lastGain_[b] * bg;
                for (int ch = 0; ch < c; ++ch) frame[ch] += band[b][ch] * g;
            }
            for (int ch = 0; ch < c; ++ch) frame[ch] *= out;
        }
    }

private:
    // Filter memories: per crossover two low-pass and two high-pass
    // sections, then the allpasses that line the lower bands up; each
    // section keeps its memories of all channels side by side, so one frame
    // runs through a section in one go (the same sums per channel as a
    // channel at a time).
    static constexpr int kSplits = kMaxBands - 1;
    // Crossover k owns sections 4k to 4k + 3, and the allpass j of band k sits at kSplits * 4 + k
    // * kSplits + j. Slots with j <= k go unused, which keeps the index simple. With five bands
    // this makes 16 + 16 = 32.
    static constexpr int kStates = kSplits * 4 + kSplits * kSplits;
    struct SectionStates {
        double s1[kMaxChannels] = {}, s2[kMaxChannels] = {};
    };
    // x and y may be the same array, as Split relies on: x[ch] is read for the last time before
    // y[ch] is written. s1 must be updated before s2, because it needs the value s2 had in the
    // previous frame.
    template <int C>
    static void RunSection(const BiquadCoefs& k, SectionStates& s, int cc, const double* x, double* y)
    {
        const int c = C ? C : cc;
        for (int ch = 0; ch < c; ++ch) {
            const double out = k.b0 * x[ch] + s.s1[ch];
            s.s1[ch] = k.b1 * x[ch] - k.a1 * out + s.s2[ch];
            s.s2[ch] = k.b2 * x[ch] - k.a2 * out;
            y[ch] = out;
        }
    }
    template <int C>
    void Split(const float* frame, int cc, float (*band)[kMaxChannels], int B)
    {
        const int c = C ? C : cc;
        auto& s = state_;
        double rest[kMaxChannels], low[kMaxChannels], high[kMaxChannels];
        for (int ch = 0; ch < c; ++ch) rest[ch] = frame[ch];
        for (int k = 0; k < B - 1; ++k) {
            // Running the same Butterworth section twice makes a Linkwitz-Riley filter: each pass
            // is 3 dB down at the corner, so low and high are both 6 dB down there and add up to
            // full level. The passes need separate memories.
            RunSection<C>(lp_[k], s[static_cast<std::size_t>(4 * k)], c, rest, low);
            RunSection<C>(lp_[k], s[static_cast<std::size_t>(4 * k + 1)], c, low, low);
            RunSection<C>(hp_[k], s[static_cast<std::size_t>(4 * k + 2)], c, rest, high);
            RunSection<C>(hp_[k], s[static_cast<std::size_t>(4 * k + 3)], c, high, high);
            // Band k passes the allpasses of every higher crossover so that
            // all bands share one phase and sum flat.
            for (int j = k + 1; j < B - 1; ++j)
                RunSection<C>(ap_[j], s[static_cast<std::size_t>(kSplits * 4 + k * kSplits + j)], c, low, low);
            // The high part becomes the input of the next crossover and stays in double precision;
            // only finished bands are rounded to float. With four bands, band 0 has by now passed
            // allpasses 1 and 2, and band 1 allpass 2.
            for (int ch = 0; ch < c; ++ch) {
                band[k][ch] = static_cast<float>(low[ch]);
                rest[ch] = high[ch];
            }
        }
        // What is left above the last crossover is the top band. It needs no allpass, having gone
        // through every crossover itself.
        for (int ch = 0; ch < c; ++ch) band[B - 1][ch] = static_cast<float>(rest[ch]);
    }

    int bands_ = 3;
    std::array<BiquadCoefs, kSplits> lp_{}, hp_{}, ap_{};
    std::array<SectionStates, kStates> state_{};
    std::array<SlidingMax, kMaxBands> peak_;
    std::array<GainSmoother, kMaxBands> smooth_;
    std::array<double, kMaxBands> lastDb_{};
    // Starts at 0, which would mute the bands; OnReset sets it to 1 to match the 0 dB in lastDb_.
    std::array<float, kMaxBands> lastGain_{};
    std::array<Ramp, kMaxBands> bandGain_;
    std::array<double, kMaxBands> kneeStart_{};
    Ramp out_;
};
} // namespace

const EffectInfo& MultibandCompressorInfo()
{
    static const EffectInfo info{&CLSID_MultibandCompressor, "Multiband Compressor", &CLSID_MultibandCompressorPage,
                                 kMbParams, kMbPresets, {'M', 'B', 'C', 'P'}, 1};
    return info;
}
CEffectBase* NewMultibandCompressor() { return new CMultibandCompressor; }

} // namespace sv::fx
