// Level and channel effects: adjust volume, volume curve, fades, channel
// mixer and stereo enhancer.
#include <array>

#include "dsp.h"
#include "effects.h"

namespace sv::fx {

namespace {
// Five independent effects, each built from a parameter table, presets, a class derived from
// CEffectBase, an info function and a factory. Parameter changes arrive through OnParamsChanged,
// and ProcessChunk then scales or mixes interleaved samples in place. Volume, mixer and enhancer
// glide to new settings over a short ramp, so their output depends on what came before. The volume
// curve and the fades instead take each frame's gain from its place in the section, and offer the
// same calculation as a free function that needs no effect object.
constexpr float kSmoothSeconds = 0.020f;
// Ramp length in whole frames, the fraction cut off: 960 frames at 48000 Hz. The three ramped
// effects all use it, so a change here alters how fast each of them settles.
int SmoothFrames(int rateHz) { return static_cast<int>(kSmoothSeconds * static_cast<float>(rateHz)); }
} // namespace

// --- Adjust volume -------------------------------------------------------------

namespace {
constexpr ParamInfo kVolumeParams[] = {
    {"Gain", "dB", -96.0f, 48.0f, 0.0f},
};
// 6.0206 dB is 20 * log10(2), so this doubles the amplitude, where a round 6 dB would give only
// about 1.995.
constexpr PresetValue kVolPlus6[] = {{volume::kGainDb, 6.0206f}};
constexpr PresetValue kVolMinus6[] = {{volume::kGainDb, -6.0206f}};
constexpr PresetValue kVolPlus3[] = {{volume::kGainDb, 3.0f}};
constexpr PresetValue kVolMinus3[] = {{volume::kGainDb, -3.0f}};
constexpr PresetValue kVolMinus20[] = {{volume::kGainDb, -20.0f}};
constexpr PresetInfo kVolumePresets[] = {
    {"Double (200 %)", kVolPlus6}, {"Half (50 %)", kVolMinus6}, {"+3 dB", kVolPlus3},
    {"-3 dB", kVolMinus3},         {"-20 dB", kVolMinus20},
};

// Multiplies all channels by one gain. The gain is converted from dB once per parameter change and
// held in gain_, so the audio loop does no dB arithmetic.
class CAdjustVolume final : public CEffectBase {
public:
    CAdjustVolume() : CEffectBase(AdjustVolumeInfo()) {}

protected:
    void OnFormat(int, int) override {}
    // With snap the new gain applies at once; otherwise it is approached over SmoothFrames, since
    // a sudden step in gain is heard as a click.
    void OnParamsChanged(bool snap) override
    {
        const float g = static_cast<float>(DbToGain(Param(volume::kGainDb)));
        if (snap) gain_.Snap(g);
        else gain_.Set(g, SmoothFrames(RateHz()));
    }
    void OnReset() override {}
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        // A settled gain needs no per-frame step, so the whole chunk is scaled as one flat run of
        // frames * c samples.
        if (!gain_.Moving()) {
            const float g = gain_.value;
            const int n = frames * c;
            for (int i = 0; i < n; ++i) io[i] *= g;
            return;
        }
        for (int f = 0; f < frames; ++f) {
            // Next() is taken once per frame and not once per sample: all channels of a frame
            // share the gain, and the ramp lasts equally long whatever the channel count.
            const float g = gain_.Next();
            for (int ch = 0; ch < c; ++ch) io[f * c + ch] *= g;
        }
    }

private:
    Ramp gain_;
};
} // namespace

// The info object is built on the first call and the same one is returned from then on. The
// constructor of the class passes it to the base, so the tables above must stay in step with the
// indices the code reads.
const EffectInfo& AdjustVolumeInfo()
{
    static const EffectInfo info{&CLSID_AdjustVolume, "Adjust Volume", &CLSID_AdjustVolumePage, kVolumeParams,
                                 kVolumePresets, {'V', 'O', 'L', 'M'}, 1};
    return info;
}
// Allocates a new object and keeps no pointer to it; the caller has to take it over.
CEffectBase* NewAdjustVolume() { return new CAdjustVolume; }

// --- Volume curve ------------------------------------------------------------

namespace {
// Fills the table by index, because position and gain entries are placed by PositionIndex and
// GainIndex. By default there are two points, at 0 and 1, both at 0 dB, which leaves the sound
// unchanged. Further points also start at position 1.
std::array<ParamInfo, curve::kCount> MakeCurveParams()
{
    std::array<ParamInfo, curve::kCount> p{};
    p[curve::kPointCount] = {"Points", "", 2.0f, static_cast<float>(curve::kMaxPoints), 2.0f, ParamKind::Choice};
    for (int k = 0; k < curve::kMaxPoints; ++k) {
        p[static_cast<std::size_t>(curve::PositionIndex(k))] = {"Position", "", 0.0f, 1.0f, k == 0 ? 0.0f : 1.0f};
        p[static_cast<std::size_t>(curve::GainIndex(k))] = {"Gain", "dB", -96.0f, 24.0f, 0.0f};
    }
    return p;
}
const std::array<ParamInfo, curve::kCount> kCurveParams = MakeCurveParams();
constexpr PresetValue kCurveDip[] = {{curve::kPointCount, 4},        {curve::PositionIndex(1), 0.3f},
                                     {curve::GainIndex(1), -12.0f}, {curve::PositionIndex(2), 0.7f},
                                     {curve::GainIndex(2), -12.0f}, {curve::PositionIndex(3), 1.0f}};
// Only the first gain is listed; the rest relies on the defaults of two points at positions 0 and
// 1. As -96 dB counts as silence, the gain climbs from exactly 0 to 1.
constexpr PresetValue kCurveRise[] = {{curve::GainIndex(0), -96.0f}};
constexpr PresetValue kCurveFall[] = {{curve::GainIndex(1), -96.0f}};
constexpr PresetValue kCurveSwell[] = {{curve::kPointCount, 3},
                                       {curve::GainIndex(0), -20.0f},
                                       {curve::PositionIndex(1), 0.5f},
                                       {curve::GainIndex(1), 0.0f},
                                       {curve::PositionIndex(2), 1.0f},
                                       {curve::GainIndex(2), -20.0f}};
constexpr PresetInfo kCurvePresets[] = {
    {"Flat", {}}, {"Dip in the middle", kCurveDip}, {"Rise", kCurveRise}, {"Fall", kCurveFall}, {"Swell", kCurveSwell}};

struct CurvePoint {
    double position;
    double gain;
};

// Points in position order (a stable sort of at most 64 entries, no heap).
int SortedPoints(const float* params, CurvePoint* out)
{
    const int n = static_cast<int>(params[curve::kPointCount]);
    for (int k = 0; k < n; ++k) {
        const float db = params[curve::GainIndex(k)];
        // The lowest setting, -96 dB, becomes a gain of exactly 0 instead of a tiny remainder, so
        // a curve can reach true silence.
        CurvePoint p{params[curve::PositionIndex(k)], db <= -96.0f ? 0.0 : DbToGain(db)};
        int j = k;
        while (j > 0 && out[j - 1].position > p.position) {
            out[j] = out[j - 1];
            --j;
        }
        out[j] = p;
    }
    return n;
}

// Interpolates linearly in amplitude, not in dB, and holds the end gains outside the points. pts
// must be sorted with n at least 1. With gains 1 at 0 and 0.25 at 0.5, position 0.25 gives 1 +
// (0.25 - 1) * 0.5 = 0.625.
double GainBetween(const CurvePoint* pts, int n, double pos)
{
    if (pos <= pts[0].position) return pts[0].gain;
    if (pos >= pts[n - 1].position) return pts[n - 1].gain;
    int k = 1;
    while (k < n - 1 && pts[k].position < pos) ++k;
    const CurvePoint& a = pts[k - 1];
    const CurvePoint& b = pts[k];
    const double span = b.position - a.position;
    // Guards the division. The end checks and the search already leave a.position < pos <=
    // b.position for sorted points.
    if (span <= 0.0) return b.gain;
    return a.gain + (b.gain - a.gain) * (pos - a.position) / span;
}

// Keeps a sorted copy of the points with gains already converted, so that sorting and dB
// conversion happen per parameter change and not per frame.
class CVolumeCurve final : public CEffectBase {
public:
    CVolumeCurve() : CEffectBase(VolumeCurveInfo()) {}

protected:
    void OnFormat(int, int) override {}
    // The snap flag is ignored: a new curve applies from the next chunk without a ramp.
    void OnParamsChanged(bool) override { count_ = SortedPoints(Parameters(), points_.data()); }
    void OnReset() override {}
    void ProcessChunk(float* io, int frames, std::int64_t first) override
    {
        const int c = Channels();
        const std::int64_t section = SectionFrames();
        // Dividing by section - 1 puts the last frame exactly at position 1: in a section of 101
        // frames, frame 50 is at 0.5 and frame 100 at 1. A section of 0 or 1 frames gives scale 0,
        // so every frame sits at position 0 and takes the first point's gain.
        const double scale = section > 1 ? 1.0 / static_cast<double>(section - 1) : 0.0;
        // The segment index is kept from frame to frame. Positions rise within a chunk, so the
        // search resumes where it stopped instead of starting over for each frame.
        int k = 1;
        for (int f = 0; f < frames; ++f) {
            const double pos = static_cast<double>(first + f) * scale;
            double g;
            if (pos <= points_[0].position) g = points_[0].gain;
            else if (pos >= points_[count_ - 1].position) g = points_[count_ - 1].gain;
            else {
                while (k < count_ - 1 && points_[k].position < pos) ++k;
                while (k > 1 && points_[k - 1].position >= pos) --k;
                // k is now the first point at or after pos, the same segment GainBetween picks.
                // The two must keep agreeing, or VolumeCurveGainAt would differ from what is
                // heard.
                const CurvePoint& a = points_[k - 1];
                const CurvePoint& b = points_[k];
                const double span = b.position - a.position;
                g = span <= 0.0 ? b.gain : a.gain + (b.gain - a.gain) * (pos - a.position) / span;
            }
            const float gf = static_cast<float>(g);
            for (int ch = 0; ch < c; ++ch) io[f * c + ch] *= gf;
        }
    }

private:
    // The first count_ entries are in position order, which the segment search relies on; entries
    // after them may be stale.
    std::array<CurvePoint, curve::kMaxPoints> points_{};
    int count_ = 2;
};
} // namespace

// Gain of the curve at a position from 0 to 1, for a raw parameter array. It sorts the points anew
// on each call, which suits single queries better than per-frame use.
double VolumeCurveGainAt(const float* params, double position)
{
    std::array<CurvePoint, curve::kMaxPoints> pts{};
    const int n = SortedPoints(params, pts.data());
    return GainBetween(pts.data(), n, position);
}

const EffectInfo& VolumeCurveInfo()
{
    static const EffectInfo info{&CLSID_VolumeCurve, "Volume Curve", &CLSID_VolumeCurvePage, kCurveParams,
                                 kCurvePresets, {'V', 'C', 'R', 'V'}, 1};
    return info;
}
CEffectBase* NewVolumeCurve() { return new CVolumeCurve; }

// --- Fades -------------------------------------------------------------------

namespace {
// The order of the names is the numbering used in Shape: 0 to 3 from left to right.
constexpr const char* kShapes = "Linear|Logarithmic|Exponential|S-curve";
// The order of the rows must match the fades:: indices. A length of 0 ms means the whole section,
// as FadesGainAt treats it.
constexpr ParamInfo kFadeParams[] = {
    {"Fade in", "", 0.0f, 1.0f, 1.0f, ParamKind::Toggle},
    {"Fade-in length", "ms", 0.0f, 3600000.0f, 0.0f},
    {"Fade-in shape", "", 0.0f, 3.0f, 0.0f, ParamKind::Choice, kShapes},
    {"Fade out", "", 0.0f, 1.0f, 0.0f, ParamKind::Toggle},
    {"Fade-out length", "ms", 0.0f, 3600000.0f, 0.0f},
    {"Fade-out shape", "", 0.0f, 3.0f, 0.0f, ParamKind::Choice, kShapes},
    {"Floor", "%", 0.0f, 100.0f, 0.0f},
};
constexpr PresetValue kFadeIn[] = {{fades::kFadeIn, 1}, {fades::kFadeOut, 0}};
// Fade in is on by default, so the fade-out presets have to switch it off explicitly.
constexpr PresetValue kFadeOut[] = {{fades::kFadeIn, 0}, {fades::kFadeOut, 1}};
constexpr PresetValue kFadeInS[] = {{fades::kFadeIn, 1}, {fades::kInShape, 3}, {fades::kFadeOut, 0}};
constexpr PresetValue kFadeOutS[] = {{fades::kFadeIn, 0}, {fades::kFadeOut, 1}, {fades::kOutShape, 3}};
constexpr PresetValue kFadeOutLog[] = {{fades::kFadeIn, 0}, {fades::kFadeOut, 1}, {fades::kOutShape, 1}};
constexpr PresetValue kFadeInOut[] = {{fades::kFadeIn, 1}, {fades::kInMs, 2000}, {fades::kFadeOut, 1}, {fades::kOutMs, 2000}};
constexpr PresetInfo kFadePresets[] = {
    {"Fade in", kFadeIn},          {"Fade out", kFadeOut},       {"Fade in (S-curve)", kFadeInS},
    {"Fade out (S-curve)", kFadeOutS}, {"Fade out (logarithmic)", kFadeOutLog}, {"2 s in and out", kFadeInOut},
};

// Maps fade progress 0..1 to level 0..1; each shape starts at 0 and ends at 1. Halfway, linear
// gives 0.5, logarithmic log10(5.5) = 0.74, exponential 9 / 99 = 0.09 and the S-curve 0.5, the
// last with a flat slope at both ends. The clamp keeps frames outside the fade from overshooting.
double Shape(int shape, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (shape) {
    case 1: return std::log10(1.0 + 9.0 * t);
    case 2: return (std::pow(100.0, t) - 1.0) / 99.0;
    case 3: return 0.5 - 0.5 * std::cos(std::numbers::pi * t);
    default: return t;
    }
}

// Holds no state of its own: every frame's gain is worked out from the current parameters and the
// frame's place in the section, so parameter changes and reset need no handling.
class CFades final : public CEffectBase {
public:
    CFades() : CEffectBase(FadesInfo()) {}

protected:
    void OnFormat(int, int) override {}
    void OnParamsChanged(bool) override {}
    void OnReset() override {}
    void ProcessChunk(float* io, int frames, std::int64_t first) override
    {
        const int c = Channels();
        const std::int64_t section = SectionFrames();
        for (int f = 0; f < frames; ++f) {
            const float g = static_cast<float>(FadesGainAt(Parameters(), first + f, section, RateHz()));
            for (int ch = 0; ch < c; ++ch) io[f * c + ch] *= g;
        }
    }
};
} // namespace

// Both fades use the same floor and their gains multiply, so where they overlap the sound is
// lowered by both. With neither active the gain is 1.
double FadesGainAt(const float* p, std::int64_t frame, std::int64_t section, double rateHz)
{
    const double floorLevel = p[fades::kFloorPercent] / 100.0;
    double g = 1.0;
    if (p[fades::kFadeIn] != 0.0f) {
        // 2000 ms at 48000 Hz is 96000 frames: frame 0 has progress 0, frame 95999 has 95999 /
        // 95999 = 1, and later frames skip the fade. If the length is 0 and the section is empty,
        // len is 0 and no fade-in applies.
        const double len = p[fades::kInMs] > 0.0f ? p[fades::kInMs] * rateHz / 1000.0 : static_cast<double>(section);
        // The first frame is at the floor, the last frame of the fade at full level.
        if (len > 0.0 && static_cast<double>(frame) < len)
            g *= floorLevel + (1.0 - floorLevel) * Shape(static_cast<int>(p[fades::kInShape]), static_cast<double>(frame) / std::max(1.0, len - 1.0));
    }
    // The fade-out is counted from the end, so it needs a known section length; without one it is
    // left out.
    if (p[fades::kFadeOut] != 0.0f && section > 0) {
        const double len = p[fades::kOutMs] > 0.0f ? p[fades::kOutMs] * rateHz / 1000.0 : static_cast<double>(section);
        // Frames from the end: the last frame of the section is at the floor.
        const double fromEnd = static_cast<double>(section - 1 - frame);
        if (fromEnd < len) {
            // Frames past the section's end have a negative distance, held at 0, so they stay at
            // the floor. The lower bound of 1 on the divisor avoids a division by zero when the
            // fade is one frame long.
            const double t = std::max(0.0, fromEnd) / std::max(1.0, len - 1.0);
            g *= floorLevel + (1.0 - floorLevel) * Shape(static_cast<int>(p[fades::kOutShape]), t);
        }
    }
    return g;
}

const EffectInfo& FadesInfo()
{
    static const EffectInfo info{&CLSID_Fades, "Fades", &CLSID_FadesPage, kFadeParams, kFadePresets,
                                 {'F', 'A', 'D', 'E'}, 1};
    return info;
}
CEffectBase* NewFades() { return new CFades; }

// --- Channel mixer -----------------------------------------------------------

namespace {
// Row o holds the gains of every input into output o. Ones on the diagonal and zeros elsewhere
// pass each channel through unchanged.
std::array<ParamInfo, mixer::kCount> MakeMixerParams()
{
    std::array<ParamInfo, mixer::kCount> p{};
    for (int o = 0; o < mixer::kSize; ++o)
        for (int i = 0; i < mixer::kSize; ++i)
            p[static_cast<std::size_t>(mixer::MatrixIndex(o, i))] = {"Gain", "", -2.0f, 2.0f, o == i ? 1.0f : 0.0f};
    return p;
}
const std::array<ParamInfo, mixer::kCount> kMixerParams = MakeMixerParams();
using mixer::MatrixIndex;
constexpr PresetValue kMixSwap[] = {{MatrixIndex(0, 0), 0}, {MatrixIndex(0, 1), 1}, {MatrixIndex(1, 0), 1}, {MatrixIndex(1, 1), 0}};
constexpr PresetValue kMixMono[] = {{MatrixIndex(0, 0), 0.5f}, {MatrixIndex(0, 1), 0.5f}, {MatrixIndex(1, 0), 0.5f}, {MatrixIndex(1, 1), 0.5f}};
// Entry (0, 1) is not listed and relies on its default of 0, so both outputs carry input 0 alone.
constexpr PresetValue kMixLeft[] = {{MatrixIndex(0, 0), 1}, {MatrixIndex(1, 0), 1}, {MatrixIndex(1, 1), 0}};
constexpr PresetValue kMixRight[] = {{MatrixIndex(0, 0), 0}, {MatrixIndex(0, 1), 1}, {MatrixIndex(1, 1), 1}};
constexpr PresetValue kMixInvertRight[] = {{MatrixIndex(1, 1), -1}};
// Output 0 becomes half the sum and output 1 half the difference: inputs 0.8 and 0.2 give 0.5 and
// 0.3.
constexpr PresetValue kMixMidSide[] = {{MatrixIndex(0, 0), 0.5f}, {MatrixIndex(0, 1), 0.5f}, {MatrixIndex(1, 0), 0.5f}, {MatrixIndex(1, 1), -0.5f}};
constexpr PresetInfo kMixerPresets[] = {
    {"Unchanged", {}},     {"Swap channels", kMixSwap},      {"Mono mix", kMixMono},
    {"Left only", kMixLeft}, {"Right only", kMixRight},       {"Invert right phase", kMixInvertRight},
    {"Mid/side", kMixMidSide},
};

// Each output is a weighted sum of the inputs. One ramp running from 0 to 1 blends the whole
// matrix from from_ to to_, so all entries arrive together.
class CChannelMixer final : public CEffectBase {
public:
    CChannelMixer() : CEffectBase(ChannelMixerInfo()) {}

protected:
    void OnFormat(int, int) override {}
    void OnParamsChanged(bool snap) override
    {
        // This has to come before to_ and ramp_ are overwritten, as it needs their old values. An
        // entry halfway from 1 to 0 stands at 0.5, and the new ramp starts there; starting from
        // the old from_ would jump back to 1.
        if (!snap) {
            // Start the ramp from where the mix is now.
            for (std::size_t k = 0; k < from_.size(); ++k) from_[k] = from_[k] + (to_[k] - from_[k]) * ramp_.value;
        }
        std::copy_n(Parameters(), mixer::kCount, to_.begin());
        if (snap) {
            from_ = to_;
            ramp_.Snap(1.0f);
        } else {
            // The blend restarts at 0, which stands for the from_ just computed, and then runs to
            // 1, the new matrix.
            ramp_.Snap(0.0f);
            ramp_.Set(1.0f, SmoothFrames(RateHz()));
        }
    }
    void OnReset() override {}
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        if (c == 2 && !ramp_.Moving()) {
            // The common case in one tight loop.
            const float m00 = to_[0], m01 = to_[1], m10 = to_[mixer::kSize], m11 = to_[mixer::kSize + 1];
            for (int f = 0; f < frames; ++f) {
                const float l = io[2 * f], r = io[2 * f + 1];
                // Both inputs were read into l and r first, because this write replaces the left
                // one. The leading 0.0f mirrors the accumulator of the general loop, so both paths
                // add in the same order and a negative zero comes out as plain zero.
                io[2 * f] = 0.0f + m00 * l + m01 * r;
                io[2 * f + 1] = 0.0f + m10 * l + m11 * r;
            }
            return;
        }
        // Room for one frame of input and one blended matrix; the channel count must not exceed
        // mixer::kSize.
        float x[mixer::kSize];
        float m[mixer::kCount];
        for (int f = 0; f < frames; ++f) {
            const float* mat = to_.data();
            // Tested for each frame, since the ramp can end inside a chunk; from then on to_ is
            // used directly and the blending is skipped.
            if (ramp_.Moving()) {
                const float t = ramp_.Next();
                for (std::size_t k = 0; k < m_size; ++k) m[k] = from_[k] + (to_[k] - from_[k]) * t;
                mat = m;
            }
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            // The frame is overwritten output by output, so every sum must read the inputs from
            // this copy.
            std::copy_n(frame, c, x);
            for (int o = 0; o < c; ++o) {
                const float* row = mat + o * mixer::kSize;
                float acc = 0.0f;
                for (int i = 0; i < c; ++i) acc += row[i] * x[i];
                frame[o] = acc;
            }
        }
    }

private:
    static constexpr std::size_t m_size = mixer::kCount;
    // The matrix the current ramp started from; equal to to_ after a snap.
    std::array<float, mixer::kCount> from_{};
    std::array<float, mixer::kCount> to_{};
    Ramp ramp_;
};
} // namespace

const EffectInfo& ChannelMixerInfo()
{
    static const EffectInfo info{&CLSID_ChannelMixer, "Channel Mixer", &CLSID_ChannelMixerPage, kMixerParams,
                                 kMixerPresets, {'C', 'M', 'I', 'X'}, 1};
    return info;
}
CEffectBase* NewChannelMixer() { return new CChannelMixer; }

// --- Stereo enhancer ---------------------------------------------------------

namespace {
constexpr ParamInfo kStereoParams[] = {
    {"Width", "%", 0.0f, 300.0f, 150.0f},
};
constexpr PresetValue kStereoMono[] = {{stereo::kWidthPercent, 0}};
constexpr PresetValue kStereoNarrow[] = {{stereo::kWidthPercent, 60}};
constexpr PresetValue kStereoWide[] = {{stereo::kWidthPercent, 150}};
constexpr PresetValue kStereoExtra[] = {{stereo::kWidthPercent, 220}};
constexpr PresetInfo kStereoPresets[] = {
    {"Mono", kStereoMono}, {"Narrow", kStereoNarrow}, {"Wide", kStereoWide}, {"Extra wide", kStereoExtra}};

// Splits the first two channels into half sum and half difference, scales the difference and puts
// them together again. Channels after the second pass untouched.
class CStereoEnhancer final : public CEffectBase {
public:
    CStereoEnhancer() : CEffectBase(StereoEnhancerInfo()) {}

protected:
    void OnFormat(int, int) override {}
    void OnParamsChanged(bool snap) override
    {
        // 100 % becomes 1 and leaves the sound as it is, 0 gives mono, and larger values
        // exaggerate the difference.
        const float w = Param(stereo::kWidthPercent) / 100.0f;
        if (snap) width_.Snap(w);
        else width_.Set(w, SmoothFrames(RateHz()));
    }
    void OnReset() override {}
    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        const int c = Channels();
        if (c < 2) return; // nothing to widen
        for (int f = 0; f < frames; ++f) {
            const float w = width_.Next();
            float* frame = io + static_cast<std::ptrdiff_t>(f) * c;
            // With inputs 0.8 and 0.2 and width 1.5, mid is 0.5 and side 0.3 * 1.5 = 0.45, giving
            // 0.95 and 0.05. The sum of both channels stays 1.0 at any width, so a mono mixdown
            // does not change.
            const float mid = 0.5f * (frame[0] + frame[1]);
            const float side = 0.5f * (frame[0] - frame[1]) * w;
            frame[0] = mid + side;
            frame[1] = mid - side;
        }
    }

private:
    Ramp width_;
};
} // namespace

const EffectInfo& StereoEnhancerInfo()
{
    static const EffectInfo info{&CLSID_StereoEnhancer, "Stereo Enhancer", &CLSID_StereoEnhancerPage, kStereoParams,
                                 kStereoPresets, {'S', 'T', 'E', 'R'}, 1};
    return info;
}
CEffectBase* NewStereoEnhancer() { return new CStereoEnhancer; }

} // namespace sv::fx
