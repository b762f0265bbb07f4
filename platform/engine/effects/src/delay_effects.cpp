// Delay-line effects: echo, chorus and flanger. Each keeps one circular
// line per channel, sized at the format for the longest setting, and reads
// it at whole frames where the setting asks for whole frames (so an impulse
// comes back at the exact frame), between frames only while a delay glides
// or is modulated.
#include <array>
#include <complex>
#include <vector>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/time_space_params.h"

namespace sv::fx {

namespace {

// Two effect classes built on CEffectBase turn a chunk of interleaved samples into delayed copies
// mixed with the input, in place. OnFormat sizes the lines and must come before any processing,
// OnParamsChanged turns settings into targets that ProcessChunk approaches frame by frame, and
// OnReset empties the lines. In both classes a frame is read from the line before the new one is
// written, which is what lets the output feed back into it. CEcho reads one tap per channel, while
// CModulation averages several moving taps and serves as both chorus and flanger, told apart by
// the EffectInfo it is given. Two free functions at the end compute the same responses by formula,
// without running audio.
constexpr float kSmoothSeconds = 0.020f;
// Ramp length in frames: 960 at 48000 Hz.
int SmoothFrames(int rateHz) { return static_cast<int>(kSmoothSeconds * static_cast<float>(rateHz)); }
// Settings at or below -96 dB become exactly zero, so the lowest dry setting mutes instead of
// leaking a tiny gain.
float LevelOf(float db) { return db <= -96.0f ? 0.0f : static_cast<float>(DbToGain(db)); }

// One circular line of one channel, a power of two long so that wrapping
// is a mask.
class DelayLine {
public:
    // The loop takes the first power of two with at least two frames to spare, as an interpolated
    // read also needs the frame after the longest delay. A request for 240004 frames gives 262144.
    // This allocates and zeroes the line, and must run before Write or At, which index the buffer
    // unchecked.
    void Size(std::size_t frames)
    {
        std::size_t n = 4;
        while (n < frames + 2) n *= 2;
        buf_.assign(n, 0.0f);
        mask_ = n - 1;
        pos_ = 0;
    }
    // Silences the line at its present size, without allocating. On a line that was never sized it
    // does nothing.
    void Clear()
    {
        std::fill(buf_.begin(), buf_.end(), 0.0f);
        pos_ = 0;
    }
    void Write(float x)
    {
        buf_[pos_] = x;
        // After this, pos_ is the slot of the next write and holds the oldest sample, so the
        // newest one is at delay 1.
        pos_ = (pos_ + 1) & mask_;
    }
    // The value written `delay` frames before the next Write (delay >= 1);
    // whole delays read exactly.
    float Read(double delay) const
    {
        const double whole = std::floor(delay);
        const float frac = static_cast<float>(delay - whole);
        const auto d = static_cast<std::size_t>(whole);
        const float a = At(d);
        // A whole delay returns the stored sample untouched, which keeps a resting echo bit-exact.
        // Otherwise the result lies on the straight line to the next older sample: a delay of
        // 10.25 gives three quarters of At(10) and one quarter of At(11).
        if (frac == 0.0f) return a;
        const float b = At(d + 1);
        return a + frac * (b - a);
    }
    // The subtraction may wrap below zero, but the unsigned result masked by a power of two still
    // lands on the right slot. Delays beyond the line are held at mask_, since a larger one would
    // wrap round to recent samples.
    float At(std::size_t delay) const { return buf_[(pos_ - std::min(delay, mask_)) & mask_]; }

private:
    std::vector<float> buf_;
    std::size_t mask_ = 0;
    std::size_t pos_ = 0;
};

// Feedback loops decay towards subnormal floats, which cost the processor
// many times a normal multiply; what small is silence.
inline float Flushed(float x) { return std::abs(x) < 1e-25f ? 0.0f : x; }

// A delay in frames that glides to a new setting and rests on whole frames.
struct GlidingDelay {
    // left counts the frames still to glide, and step has a meaning only while left is above zero.
    double value = 1.0, target = 1.0, step = 0.0;
    int left = 0;
    void Snap(double v) { value = target = v; left = 0; }
    void Set(double v, int frames)
    {
        // OnParamsChanged passes the delay again whichever setting moved, so an unchanged target
        // must leave a running glide alone rather than restart it.
        if (v == target) return;
        target = v;
        left = std::max(1, frames);
        // A new target in mid-glide starts from the current value, so the delay never jumps.
        step = (target - value) / left;
    }
    double Next()
    {
        if (left > 0) {
            // The last step assigns the target instead of adding, so rounding errors cannot leave
            // a fraction behind and Read returns to its exact path. From 100 to 104 in 4 frames
            // gives 101, 102, 103, 104.
            if (--left == 0) value = target;
            else value += step;
        }
        return value;
    }
};

// --- Echo ----------------------------------------------------------------------

constexpr double kMaxEchoMs = 5000.0;
constexpr double kMaxTailSeconds = 30.0;

// The delay's upper limit is the constant that OnFormat sizes the lines by, so the two stay in
// step.
constexpr ParamInfo kEchoParams[] = {
    {"Delay", "ms", 1.0f, static_cast<float>(kMaxEchoMs), 300.0f, ParamKind::Log},
    {"Feedback", "%", 0.0f, 95.0f, 40.0f},
    {"Damping", "%", 0.0f, 100.0f, 20.0f},
    {"Ping-pong", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle},
    {"Echo level", "dB", -60.0f, 6.0f, -6.0f},
    {"Dry", "dB", -96.0f, 6.0f, 0.0f},
};
constexpr PresetValue kEchoSlap[] = {{echo::kDelayMs, 90}, {echo::kFeedbackPercent, 0}, {echo::kDampingPercent, 30}};
constexpr PresetValue kEchoCanyon[] = {{echo::kDelayMs, 700}, {echo::kFeedbackPercent, 55}, {echo::kDampingPercent, 40}};
// The repeats come at 375 ms on the first channel, 750 ms on the second, 1125 ms on the first
// again, each at half the level of the one before.
constexpr PresetValue kEchoPingPong[] = {{echo::kDelayMs, 375}, {echo::kFeedbackPercent, 50}, {echo::kPingPong, 1}};
constexpr PresetValue kEchoTape[] = {{echo::kDelayMs, 250}, {echo::kFeedbackPercent, 60}, {echo::kDampingPercent, 70}};
constexpr PresetValue kEchoDouble[] = {{echo::kDelayMs, 30}, {echo::kFeedbackPercent, 0}, {echo::kWetDb, -3}};
constexpr PresetInfo kEchoPresets[] = {
    {"Slapback", kEchoSlap}, {"Canyon", kEchoCanyon}, {"Ping-pong", kEchoPingPong}, {"Tape echo", kEchoTape}, {"Doubling", kEchoDouble},
};

// One-pole low-pass coefficient for a damping in %: 0 passes everything.
float DampingCoef(float percent) { return 0.85f * std::clamp(percent, 0.0f, 100.0f) / 100.0f; }

class CEcho final : public CEffectBase {
public:
    CEcho() : CEffectBase(EchoInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        // 5000 ms at 48000 Hz is 240000 frames, plus a small margin. Only the channels in use get
        // a line.
        const auto frames = static_cast<std::size_t>(kMaxEchoMs * rateHz / 1000.0) + 4;
        for (int ch = 0; ch < channels; ++ch) lines_[static_cast<std::size_t>(ch)].Size(frames);
    }
    void OnParamsChanged(bool snap) override
    {
        // Rounding to whole frames makes a resting echo exact: 375 ms at 44100 Hz is 16537.5
        // frames and becomes 16538. The minimum of one is the shortest delay that can be read
        // before the current frame is written.
        const double d = std::max(1.0, std::round(Param(echo::kDelayMs) * RateHz() / 1000.0));
        const int glide = SmoothFrames(RateHz());
        if (snap) {
            delay_.Snap(d);
            feedback_.Snap(Param(echo::kFeedbackPercent) / 100.0f);
            wet_.Snap(LevelOf(Param(echo::kWetDb)));
            dry_.Snap(LevelOf(Param(echo::kDryDb)));
        } else {
            // The delay takes four times as long as the gains, about 80 ms, because moving the
            // read position shifts the pitch while it lasts.
            delay_.Set(d, 4 * glide);
            feedback_.Set(Param(echo::kFeedbackPercent) / 100.0f, glide);
            wet_.Set(LevelOf(Param(echo::kWetDb)), glide);
            dry_.Set(LevelOf(Param(echo::kDryDb)), glide);
        }
        // Damping and ping-pong take effect at once, without a ramp.
        damp_ = DampingCoef(Param(echo::kDampingPercent));
        pingPong_ = Param(echo::kPingPong) != 0.0f;
    }
    void OnReset() override
    {
        for (auto& l : lines_) l.Clear();
        // The filter memories belong to the feedback loop as much as the lines do; left alone,
        // they would leak old sound into the new run.
        lp_.fill(0.0f);
    }
    int TailFrames() const override
    {
        // Until the repeats are 90 dB down, at most kMaxTailSeconds.
        const double fb = Param(echo::kFeedbackPercent) / 100.0;
        // A fall of 90 dB is 4.5 decades of amplitude, so dividing by the decades lost per pass
        // gives the passes needed. At 40% feedback that is 4.5 / 0.398, rounded up to 12, so 13
        // repeats; with one more delay added, 300 ms gives a tail of 4.2 s. Zero feedback is
        // handled apart, as it leaves a single repeat.
        const double repeats = fb <= 0.0 ? 1.0 : 1.0 + std::ceil(4.5 / -std::log10(std::max(fb, 1e-6)));
        const double frames = std::round(Param(echo::kDelayMs) * RateHz() / 1000.0) * (repeats + 1.0);
        return static_cast<int>(std::min(frames, kMaxTailSeconds * RateHz()));
    }
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        // Ping-pong needs two channels; with one, the setting is ignored and the plain echo runs.
        const bool pp = pingPong_ && c >= 2;
        for (int f = 0; f < frames; ++f) {
            float* x = io + static_cast<std::ptrdiff_t>(f) * c;
            // The ramps advance once per frame, outside the channel loop, so that all channels
            // share the same values.
            const double d = delay_.Next();
            const float fb = feedback_.Next(), wet = wet_.Next(), dry = dry_.Next();
            float rep[kMaxChannels];
            for (int ch = 0; ch < c; ++ch) {
                // All channels are read before any is written, because ping-pong feeds each of the
                // first two lines from the other's repeat.
                const float r = lines_[static_cast<std::size_t>(ch)].Read(d);
                float& s = lp_[static_cast<std::size_t>(ch)];
                // The damping sits inside the loop, so the first repeat is filtered once, the
                // second twice, and so on. The flushed value is also the filter's memory, so
                // neither it nor the fed-back repeat lingers among subnormals.
                s = Flushed(damp_ == 0.0f ? r : r + damp_ * (s - r));
                rep[ch] = s;
            }
            if (pp) {
                // The first repeat on the first channel, then alternately.
                lines_[0].Write(0.5f * (x[0] + x[1]) + fb * rep[1]);
                // The second line gets no input of its own, only the first line's repeats, which
                // is what makes the sides alternate.
                lines_[1].Write(fb * rep[0]);
                for (int ch = 2; ch < c; ++ch) lines_[static_cast<std::size_t>(ch)].Write(x[ch] + fb * rep[ch]);
            } else {
                for (int ch = 0; ch < c; ++ch) lines_[static_cast<std::size_t>(ch)].Write(x[ch] + fb * rep[ch]);
            }
            // Overwriting the input has to wait until the lines have taken it.
            for (int ch = 0; ch < c; ++ch) x[ch] = dry * x[ch] + wet * rep[ch];
        }
    }

private:
    std::array<DelayLine, kMaxChannels> lines_;
    std::array<float, kMaxChannels> lp_{};
    GlidingDelay delay_;
    Ramp feedback_, wet_, dry_;
    float damp_ = 0.0f;
    bool pingPong_ = false;
};

// --- Chorus and flanger ----------------------------------------------------------

constexpr double kMaxModulationMs = 60.0;

// The longest read is delay plus depth, here 40 + 15 = 55 ms, which must stay within
// kMaxModulationMs.
constexpr ParamInfo kChorusParams[] = {
    {"Voices", "", 1.0f, 4.0f, 3.0f, ParamKind::Choice},
    {"Delay", "ms", 5.0f, 40.0f, 20.0f},
    {"Depth", "ms", 0.0f, 15.0f, 4.0f},
    {"Rate", "Hz", 0.05f, 5.0f, 0.8f, ParamKind::Log},
    {"Feedback", "%", -50.0f, 50.0f, 0.0f},
    {"Mix", "%", 0.0f, 100.0f, 50.0f},
};
constexpr PresetValue kChorusSubtle[] = {{modulation::kVoices, 2}, {modulation::kDepthMs, 2}, {modulation::kMixPercent, 35}};
constexpr PresetValue kChorusRich[] = {{modulation::kVoices, 4}, {modulation::kDepthMs, 6}, {modulation::kRateHz, 0.5f}};
// At 100% mix the unmoved input drops out, leaving only the single swept voice and its pitch
// wobble.
constexpr PresetValue kChorusVibrato[] = {{modulation::kVoices, 1}, {modulation::kDelayMs, 5}, {modulation::kDepthMs, 3},
                                          {modulation::kRateHz, 5}, {modulation::kMixPercent, 100}};
constexpr PresetValue kChorusDetune[] = {{modulation::kVoices, 2}, {modulation::kDelayMs, 15}, {modulation::kDepthMs, 1},
                                         {modulation::kRateHz, 0.2f}};
constexpr PresetInfo kChorusPresets[] = {
    {"Subtle", kChorusSubtle}, {"Rich", kChorusRich}, {"Vibrato", kChorusVibrato}, {"Detune", kChorusDetune}};

// The rows stand in the same order as in kChorusParams, because CModulation reads both through the
// same modulation indices.
constexpr ParamInfo kFlangerParams[] = {
    {"Voices", "", 1.0f, 4.0f, 1.0f, ParamKind::Choice},
    {"Delay", "ms", 0.1f, 10.0f, 1.0f, ParamKind::Log},
    {"Depth", "ms", 0.0f, 10.0f, 2.0f},
    {"Rate", "Hz", 0.02f, 10.0f, 0.25f, ParamKind::Log},
    {"Feedback", "%", -95.0f, 95.0f, 60.0f},
    {"Mix", "%", 0.0f, 100.0f, 50.0f},
};
constexpr PresetValue kFlangerJet[] = {{modulation::kFeedbackPercent, 85}, {modulation::kRateHz, 0.1f}, {modulation::kDepthMs, 4}};
constexpr PresetValue kFlangerGentle[] = {{modulation::kFeedbackPercent, 30}, {modulation::kDepthMs, 1.5f}};
constexpr PresetValue kFlangerNegative[] = {{modulation::kFeedbackPercent, -70}};
constexpr PresetValue kFlangerThrough[] = {{modulation::kFeedbackPercent, 0}, {modulation::kMixPercent, 50}, {modulation::kDelayMs, 0.5f},
                                           {modulation::kRateHz, 0.05f}};
constexpr PresetInfo kFlangerPresets[] = {
    {"Jet", kFlangerJet}, {"Gentle", kFlangerGentle}, {"Negative feedback", kFlangerNegative}, {"Through-zero sweep", kFlangerThrough}};

class CModulation final : public CEffectBase {
public:
    explicit CModulation(const EffectInfo& info) : CEffectBase(info) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        // 60 ms at 48000 Hz asks for 2884 frames and gets a line of 4096.
        const auto frames = static_cast<std::size_t>(kMaxModulationMs * rateHz / 1000.0) + 4;
        for (int ch = 0; ch < channels; ++ch) lines_[static_cast<std::size_t>(ch)].Size(frames);
    }
    void OnParamsChanged(bool snap) override
    {
        using namespace modulation;
        const int glide = SmoothFrames(RateHz());
        const float perMs = static_cast<float>(RateHz()) / 1000.0f;
        if (snap) {
            // Unlike the echo's delay, this one is not rounded to whole frames, since the sweep
            // moves it between frames anyway.
            base_.Snap(Param(kDelayMs) * perMs);
            depth_.Snap(Param(kDepthMs) * perMs);
            feedback_.Snap(Param(kFeedbackPercent) / 100.0f);
            mixRamp_.Snap(Param(kMixPercent) / 100.0f);
        } else {
            base_.Set(Param(kDelayMs) * perMs, 4 * glide);
            depth_.Set(Param(kDepthMs) * perMs, 4 * glide);
            feedback_.Set(Param(kFeedbackPercent) / 100.0f, glide);
            mixRamp_.Set(Param(kMixPercent) / 100.0f, glide);
        }
        voices_ = static_cast<int>(Param(kVoices));
        // The sweep is a point on the unit circle, and step_ is the turn it makes per frame. A new
        // rate changes only the turn and leaves lfo_ where it is, so the sweep goes on without a
        // jump.
        step_ = std::polar(1.0, 2.0 * std::numbers::pi * Param(kRateHz) / RateHz());
        // The voices are spaced evenly round the cycle: three voices start 120 degrees apart. A
        // change in their number moves the offsets at once.
        for (int v = 0; v < kMaxVoices; ++v) spread_[static_cast<std::size_t>(v)] = std::polar(1.0, 2.0 * std::numbers::pi * v / voices_);
    }
    void OnReset() override
    {
        for (auto& l : lines_) l.Clear();
        // Phase zero, where the sine is 0: the first voice of the even channels starts at the
        // delay plus half the depth.
        lfo_ = 1.0;
        frame_ = 0;
    }
    int TailFrames() const override
    {
        using namespace modulation;
        const double longest = (Param(kDelayMs) + Param(kDepthMs)) * RateHz() / 1000.0;
        // Negative feedback decays as fast as positive, so only its size counts. At the flanger's
        // limits, 20 ms at 95%, the tail is 205 passes or 4.1 s.
        const double fb = std::abs(Param(kFeedbackPercent)) / 100.0;
        const double repeats = fb <= 0.0 ? 1.0 : 1.0 + std::ceil(4.5 / -std::log10(std::max(fb, 1e-6)));
        return static_cast<int>(std::ceil(longest * (repeats + 1.0)));
    }
    // In two passes over the chunk: first what every channel shares (the
    // ramps and each voice's read position for both sweeps), then each
    // channel's line on its own, a frame at a time (the feedback needs
    // that), with nothing left to compute per channel but the reads.
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        // The per-chunk arrays hold kChunkFrames entries, so frames must not exceed that.
        const int c = Channels();
        const int voices = voices_;
        // The sweep turns by one step a frame (written out rather than as a
        // complex product, which the compiler would hand to a library call
        // for its NaN cases); its length is put back to one now and then, on
        // frames counted from the run's start.
        std::array<float, kChunkFrames> base, depth;
        double lfoRe = lfo_.real(), lfoIm = lfo_.imag();
        const double stepRe = step_.real(), stepIm = step_.imag();
        for (int f = 0; f < frames; ++f) {
            const auto i = static_cast<std::size_t>(f);
            base[i] = base_.Next();
            depth[i] = depth_.Next();
            fb_[i] = feedback_.Next();
            mix_[i] = mixRamp_.Next();
            // The position is stored before it turns, so the first frame after a reset uses phase
            // zero itself.
            sweepRe_[i] = lfoRe;
            sweepIm_[i] = lfoIm;
            const double re = lfoRe * stepRe - lfoIm * stepIm, im = lfoRe * stepIm + lfoIm * stepRe;
            lfoRe = re;
            lfoIm = im;
            // The count runs on across chunks, so the correction falls on the same frames however
            // the audio is divided. Its wrap at 32 bits does no harm, as that is a multiple of
            // 1024.
            if ((++frame_ & 1023u) == 0) {
                // Rounding in the repeated turns slowly changes the point's length, which would
                // widen or narrow the sweep beyond the set depth.
                const double length = std::hypot(lfoRe, lfoIm);
                lfoRe /= length;
                lfoIm /= length;
            }
        }
        lfo_ = {lfoRe, lfoIm};
        // Each voice's read positions: sin for the even channels, cos (a
        // quarter cycle on) for the odd ones, for width.
        for (int v = 0; v < voices; ++v) {
            const double sr = spread_[static_cast<std::size_t>(v)].real(), si = spread_[static_cast<std::size_t>(v)].imag();
            Taps& sine = taps_[0][static_cast<std::size_t>(v)];
            Taps& cosine = taps_[1][static_cast<std::size_t>(v)];
            for (int f = 0; f < frames; ++f) {
                const auto i = static_cast<std::size_t>(f);
                const double b = base[i], d = depth[i];
                // Turning the shared sweep by the voice's fixed offset avoids a sine and a cosine
                // per voice and frame.
                const double zRe = sweepRe_[i] * sr - sweepIm_[i] * si, zIm = sweepRe_[i] * si + sweepIm_[i] * sr;
                // The sine is mapped to 0..1, so the depth only adds to the delay: 20 ms with 4 ms
                // depth at 48000 Hz sweeps between 960 and 1152 frames.
                sine.Set(f, b + d * (0.5 + 0.5 * zIm));
                cosine.Set(f, b + d * (0.5 + 0.5 * zRe));
            }
        }
        // Averaging keeps the wet level from growing with the number of voices, and holds the loop
        // gain to the feedback setting.
        const float inv = 1.0f / static_cast<float>(voices);
        for (int ch = 0; ch < c; ++ch) {
            DelayLine& line = lines_[static_cast<std::size_t>(ch)];
            const auto& taps = taps_[static_cast<std::size_t>(ch % 2)];
            float* x = io + ch;
            for (int f = 0; f < frames; ++f, x += c) {
                float sum = 0.0f;
                for (int v = 0; v < voices; ++v) sum += taps[static_cast<std::size_t>(v)].Read(line, f);
                const float wet = sum * inv;
                const float fb = fb_[static_cast<std::size_t>(f)], mix = mix_[static_cast<std::size_t>(f)];
                // The line takes the input before the output replaces it in place. All voices have
                // been read by now, so a tap at one frame gets the previous frame and not this
                // one.
                line.Write(Flushed(*x + fb * wet));
                *x = (1.0f - mix) * *x + mix * wet;
            }
        }
    }

private:
    // One voice's read positions over a chunk: whole frames back and the
    // fraction towards the frame before, as DelayLine::Read takes them.
    struct Taps {
        std::array<std::uint32_t, kChunkFrames> whole{};
        std::array<float, kChunkFrames> frac{};
        void Set(int f, double delay)
        {
            // At least one frame, so truncation is the floor.
            const double d = std::max(1.0, delay);
            // The clamp to one frame matters for short settings: 0.1 ms at 8000 Hz would be 0.8
            // frames, but this frame is not yet in the line.
            const auto w = static_cast<std::uint32_t>(d);
            whole[static_cast<std::size_t>(f)] = w;
            frac[static_cast<std::size_t>(f)] = static_cast<float>(d - static_cast<double>(w));
        }
        // Gives what DelayLine::Read would, with the split into whole and fraction done once for
        // all channels that share the sweep.
        float Read(const DelayLine& line, int f) const
        {
            const std::size_t d = whole[static_cast<std::size_t>(f)];
            const float k = frac[static_cast<std::size_t>(f)];
            const float a = line.At(d);
            if (k == 0.0f) return a;
            const float b = line.At(d + 1);
            return a + k * (b - a);
        }
    };

    std::array<DelayLine, kMaxChannels> lines_;
    Ramp base_, depth_, feedback_, mixRamp_;
    // Scratch space that ProcessChunk refills before reading, so OnReset need not clear it; the
    // same holds for the arrays below.
    std::array<std::array<Taps, modulation::kMaxVoices>, 2> taps_{}; // sine, cosine
    std::array<float, kChunkFrames> fb_{}, mix_{};
    std::array<double, kChunkFrames> sweepRe_{}, sweepIm_{};
    int voices_ = 1;
    std::complex<double> lfo_ = 1.0, step_ = 1.0;
    std::array<std::complex<double>, modulation::kMaxVoices> spread_{};
    std::uint32_t frame_ = 0;
};

} // namespace

// Level in dB of the given repeat, counted from 1, at one frequency. Repeat n has passed the
// feedback n - 1 times but the damping n times. With echo level -6 dB, 40% feedback and no
// damping, the second repeat is at -6 - 7.96 = -13.96 dB. The dry level and ping-pong do not enter
// into it.
double EchoRepeatDb(const float* p, int repeat, double hz, double rateHz)
{
    if (repeat < 1) return 0.0;
    const double wet = p[echo::kWetDb];
    const double fb = p[echo::kFeedbackPercent] / 100.0;
    // Without feedback there is no second repeat, so a very low level stands in for the logarithm
    // of zero.
    if (repeat > 1 && fb <= 0.0) return -200.0;
    const double a = DampingCoef(p[echo::kDampingPercent]);
    // |(1 - a) / (1 - a z^-1)| at hz, once per pass.
    const double w = 2.0 * std::numbers::pi * hz / rateHz;
    const double lp = (1.0 - a) / std::abs(std::complex<double>(1.0, 0.0) - a * std::polar(1.0, -w));
    return wet + 20.0 * (repeat - 1) * std::log10(std::max(fb, 1e-10)) + 20.0 * repeat * std::log10(lp);
}

// The delay of one voice, counted from 0, on an even channel, for a constant rate since the last
// reset; odd channels run a quarter cycle ahead. With the chorus defaults, voice 0 starts at 20 +
// 4 * 0.5 = 22 ms.
double ModulationDelayMs(const float* p, int voice, double seconds)
{
    using namespace modulation;
    const int voices = std::max(1, static_cast<int>(p[kVoices]));
    const double lfo = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * (p[kRateHz] * seconds + static_cast<double>(voice) / voices));
    return p[kDelayMs] + p[kDepthMs] * lfo;
}

const EffectInfo& EchoInfo()
{
    // Built on the first call and kept from then on, so the returned reference stays valid after
    // the call.
    static const EffectInfo info{&CLSID_Echo, "Echo", &CLSID_EchoPage, kEchoParams, kEchoPresets, {'E', 'C', 'H', 'O'}, 1};
    return info;
}
CEffectBase* NewEcho() { return new CEcho; }

const EffectInfo& ChorusInfo()
{
    static const EffectInfo info{&CLSID_Chorus, "Chorus", &CLSID_ChorusPage, kChorusParams, kChorusPresets, {'C', 'H', 'O', 'R'}, 1};
    return info;
}
CEffectBase* NewChorus() { return new CModulation(ChorusInfo()); }

const EffectInfo& FlangerInfo()
{
    static const EffectInfo info{&CLSID_Flanger, "Flanger", &CLSID_FlangerPage, kFlangerParams, kFlangerPresets, {'F', 'L', 'N', 'G'}, 1};
    return info;
}
// The same class as the chorus; the differences lie in the ranges, defaults and presets that
// FlangerInfo carries.
CEffectBase* NewFlanger() { return new CModulation(FlangerInfo()); }

} // namespace sv::fx
