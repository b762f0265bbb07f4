// Declipper: finds runs of samples stuck at the clip level and rebuilds the
// peaks that were cut off, as the values that the audio's own AR model
// predicts best from the unclipped samples around them, on condition that
// they stay beyond the clip level on their side (a clipped sample was at
// least that loud) and below their run's ceiling (no higher than the slopes
// with which the audio enters and leaves the run carry it: a sharp model
// can otherwise swing far past the true peak).
//
// Per channel and per hop of 50 ms with 30 ms of look-ahead, all clipped
// runs of the hop are solved together, so that the model is estimated from
// every unclipped stretch between them: a sine clipped at half its
// amplitude leaves only a third of each cycle, yet enough rows for a model
// of a few orders. The order is the largest of a short list for which the
// unclipped stretches give enough rows.
//
// That first rebuild then serves as the runs' values for a second, sharper
// model estimated over every sample of the buffer (each clipped run no
// longer cuts kMaxArOrder rows out of the estimate), from which the runs
// are rebuilt again under a looser ceiling: the first rebuild is close
// enough that the sharper model no longer swings, and the tight ceiling
// would otherwise hold true peaks down.
#include <array>
#include <cmath>
#include <limits>

#include "dsp.h"
#include "effects.h"
#include "engineeffects/restoration.h"
#include "repair_effect.h"
#include "restoration_dsp.h"

namespace sv::fx {

namespace {

constexpr double kHopSeconds = 0.050;
constexpr double kAheadSeconds = 0.030;
constexpr double kPastSeconds = 0.030;
// Model orders tried, highest first: the first for which the unclipped
// samples give kRowsPerOrder rows per coefficient is used. Music needs a
// sharp model (its partials crowd low in the band); where much is clipped
// the rows run short and a lower order is taken.
constexpr int kOrders[] = {128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 4, 3, 2};
constexpr int kRowsPerOrder = 24;
constexpr float kSmoothSeconds = 0.020f;
constexpr float kCeilingMargin = 1.5f;
constexpr int kCeilingPasses = 3;
constexpr int kRefineOrder = kMaxArOrder;
constexpr float kRefineCeiling = 3.0f;
constexpr double kRefineResidual = 1e-8;

constexpr ParamInfo kParams[] = {
    {"Level", "", 0.0f, 1.0f, 0.5f},
    {"Auto clip level", "", 0.0f, 1.0f, 1.0f, ParamKind::Toggle},
    {"Clip level", "dBFS", -30.0f, 0.0f, 0.0f},
    {"Output gain", "dB", -24.0f, 6.0f, 0.0f},
};
constexpr PresetValue kHard[] = {{declip::kLevel, 0.2f}};
constexpr PresetValue kMedium[] = {{declip::kLevel, 0.5f}};
constexpr PresetValue kSoft[] = {{declip::kLevel, 0.9f}};
constexpr PresetValue kHeadroom[] = {{declip::kLevel, 0.5f}, {declip::kOutputGainDb, -6.0f}};
constexpr PresetInfo kPresets[] = {
    {"Hard clipping only", kHard}, {"Medium", kMedium}, {"Soft clipping too", kSoft}, {"With 6 dB headroom", kHeadroom},
};

// Detection band: a sample counts as clipped at or above this fraction of
// the clip level.
double DetectFraction(float level) { return 1.0 - (0.0005 + 0.03 * static_cast<double>(level) * level); }
int MinRun(float level) { return level > 0.5f ? 1 : 2; }

class CDeclipper final : public CRepairEffect {
public:
    CDeclipper() : CRepairEffect(DeclipperInfo()) {}

protected:
    void OnFormat(int rateHz, int channels) override
    {
        stream_.Init(channels, static_cast<int>(kPastSeconds * rateHz), static_cast<int>(kHopSeconds * rateHz),
                     static_cast<int>(kAheadSeconds * rateHz));
        const int n = stream_.BufferFrames();
        scratch_.Reserve(n, n);
        missing_.assign(static_cast<std::size_t>(n), 0);
        runs_.reserve(static_cast<std::size_t>(n / 2 + 1));
        usable_.assign(static_cast<std::size_t>(n), 0);
        saved_.assign(static_cast<std::size_t>(n), 0.0f);
        peak_.assign(static_cast<std::size_t>(channels), 0.0f);
        done_.assign(static_cast<std::size_t>(channels), 0);
        seen_.assign(static_cast<std::size_t>(channels), 0);
    }
    void OnParamsChanged(bool snap) override
    {
        const float g = static_cast<float>(DbToGain(Param(declip::kOutputGainDb)));
        if (snap) gain_.Snap(g);
        else gain_.Set(g, static_cast<int>(kSmoothSeconds * static_cast<float>(RateHz())));
    }
    void OnReset() override
    {
        ResetStream();
        std::fill(peak_.begin(), peak_.end(), 0.0f);
        std::fill(done_.begin(), done_.end(), 0);
        std::fill(seen_.begin(), seen_.end(), 0);
    }

    void ProcessChunk(float* io, int frames, std::int64_t) override
    {
        RunStream(io, frames);
        const int c = Channels();
        if (!gain_.Moving() && gain_.value == 1.0f) return;
        for (int f = 0; f < frames; ++f) {
            const float g = gain_.Next();
            for (int ch = 0; ch < c; ++ch) io[f * c + ch] *= g;
        }
    }

private:
    void Repair(const CRepairStream::View& v) override
    {
        const float* p = Parameters();
        float* x = v.x;
        const int lo = v.validFrom, hi = v.validTo;
        float clip;
        if (p[declip::kAutoLevel] != 0.0f) {
            // Only samples not seen before: repaired peaks are not the
            // clip level.
            float& peak = peak_[static_cast<std::size_t>(v.channel)];
            std::int64_t& seen = seen_[static_cast<std::size_t>(v.channel)];
            for (int t = std::max<int>(lo, static_cast<int>(std::max<std::int64_t>(seen - v.start, 0))); t < hi; ++t)
                peak = std::max(peak, std::abs(x[t]));
            seen = std::max(seen, v.start + hi);
            clip = peak;
        } else {
            clip = static_cast<float>(DbToGain(p[declip::kClipLevelDb]));
        }
        if (!(clip > 0.0f)) return;
        const float level = static_cast<float>(clip * DetectFraction(p[declip::kLevel]));
        const int minRun = MinRun(p[declip::kLevel]);
        std::int64_t& done = done_[static_cast<std::size_t>(v.channel)];
        // Runs that start in this hop (and after what earlier hops handled),
        // followed to their end; runs that start in the look-ahead are
        // solved as well (so that their clipped values do not pose as
        // known samples) but given back as they were: the next hop takes
        // them with more audio after them.
        int last = -1, count = 0, keepFrom = hi;
        std::fill(missing_.begin(), missing_.end(), 0);
        runs_.clear();
        const int scanFrom = std::max(std::max(v.from, lo), static_cast<int>(std::max<std::int64_t>(done - v.start, 0)));
        for (int t = scanFrom; t < hi; ++t) {
            if (std::abs(x[t]) < level) continue;
            int e = t;
            while (e + 1 < hi && std::abs(x[e + 1]) >= level) ++e;
            if (e - t + 1 >= minRun) {
                for (int u = t; u <= e; ++u) missing_[static_cast<std::size_t>(u)] = 1;
                runs_.push_back({t, e + 1, Ceiling(x, lo, hi, t, e + 1, clip, level)});
                if (t < v.to) {
                    last = e;
                    count += e - t + 1;
                } else if (keepFrom == hi) {
                    keepFrom = t;
                }
            }
            t = e;
        }
        if (count == 0) return;
        // A run whose edges show no slope (it meets the buffer's end or
        // another run) takes the highest ceiling of the hop's other runs.
        float highest = 0.0f;
        for (const Run& r : runs_)
            if (std::isfinite(r.ceiling)) highest = std::max(highest, r.ceiling);
        for (Run& r : runs_)
            if (!std::isfinite(r.ceiling) && highest > 0.0f) r.ceiling = highest;
        done = v.start + last + 1;
        std::copy(x + keepFrom, x + hi, saved_.begin());
        // Every sample at or above the level is unreliable for the model.
        for (int t = lo; t < hi; ++t) usable_[static_cast<std::size_t>(t - lo)] = std::abs(x[t]) < level ? 1 : 0;
        double a[kMaxArOrder + 1];
        int order = 0;
        for (int q : kOrders) {
            // The floor under the audio, measured by the estimate, keeps a
            // sharp model of clean audio from amplifying it across a run.
            double floor = 0.0;
            if (EstimateArCovariance(x + lo, usable_.data(), hi - lo, q, kRowsPerOrder * q, a, scratch_, &floor)) {
                order = q;
                break;
            }
        }
        if (order == 0) return; // too little unclipped audio to learn from
        Rebuild(x, lo, hi, a, order, level, 1.0f);
        // The sharper model over the whole buffer, the runs at their first
        // rebuild; it is used only where it predicts that audio better than
        // the first model does, and where the first leaves something to
        // predict (a pure tone, which a few coefficients describe to within
        // -80 dB, gains nothing from it: a model of 256 coefficients is only
        // a less certain copy of the first there). The runs then start again
        // from the clip level.
        double b[kMaxArOrder + 1];
        double refineFloor = 0.0;
        const int n = hi - lo, skip = kRefineOrder - order;
        double energy = 0.0;
        for (int t = lo + kRefineOrder; t < hi; ++t) energy += static_cast<double>(x[t]) * x[t];
        const double first = n >= 2 * kRefineOrder ? ResidualEnergy(x + lo + skip, n - skip, a, order) : 0.0;
        if (first > kRefineResidual * energy &&
            EstimateArCovariance(x + lo, nullptr, n, kRefineOrder, 2 * kRefineOrder, b, scratch_, &refineFloor) &&
            ResidualEnergy(x + lo, n, b, kRefineOrder) < first) {
            for (const Run& r : runs_)
                for (int u = r.from; u < r.to; ++u) {
                    missing_[static_cast<std::size_t>(u)] = 1;
                    x[u] = std::copysign(clip, x[u]);
                }
            Rebuild(x, lo, hi, b, kRefineOrder, level, kRefineCeiling);
        }
        std::copy(saved_.begin(), saved_.begin() + (hi - keepFrom), x + keepFrom);
    }

    // Rebuilds the samples marked missing in [lo, hi) from the model a of
    // the given order. A sharp model can carry a run far beyond the clip
    // level; samples above their run's ceiling (times `loosen`) are pinned
    // there and the rest solved again with them known.
    void Rebuild(float* x, int lo, int hi, const double* a, int order, float level, float loosen)
    {
        for (int pass = 0; pass < kCeilingPasses; ++pass) {
            if (!InterpolateAr(x + lo, missing_.data() + lo, hi - lo, a, order, scratch_, level)) break;
            bool pinned = false;
            for (const Run& r : runs_) {
                const float ceiling = loosen * r.ceiling;
                for (int u = r.from; u < r.to; ++u)
                    if (missing_[static_cast<std::size_t>(u)] && std::abs(x[u]) > ceiling) {
                        x[u] = std::copysign(ceiling, x[u]);
                        missing_[static_cast<std::size_t>(u)] = 0;
                        pinned = true;
                    }
            }
            if (!pinned) break;
        }
    }

    // How far the run [from, to) of x may rise above the clip level: as far
    // as a parabola leaving the clip level at the steeper of the slopes
    // with which the audio enters and leaves the run climbs over its length,
    // kCeilingMargin times that (at least the clip level itself).
    static float Ceiling(const float* x, int lo, int hi, int from, int to, float clip, float level)
    {
        float slope = 0.0f;
        if (from - 2 >= lo && std::abs(x[from - 2]) < level) slope = std::max(slope, std::abs(x[from - 1] - x[from - 2]));
        if (to + 1 < hi && std::abs(x[to + 1]) < level) slope = std::max(slope, std::abs(x[to] - x[to + 1]));
        if (slope == 0.0f) return std::numeric_limits<float>::infinity();
        return clip + kCeilingMargin * slope * static_cast<float>(to - from + 1) / 4.0f;
    }

    struct Run {
        int from, to; // clipped samples [from, to) of the buffer
        float ceiling;
    };
    ArScratch scratch_;
    std::vector<Run> runs_;
    std::vector<unsigned char> missing_, usable_;
    std::vector<float> peak_, saved_;
    std::vector<std::int64_t> done_, seen_;
    Ramp gain_;
};

} // namespace

double DeclipDetectFraction(const float* params) { return DetectFraction(params[declip::kLevel]); }

const EffectInfo& DeclipperInfo()
{
    static const EffectInfo info{&CLSID_Declipper, "Declipper", &CLSID_DeclipperPage, kParams, kPresets,
                                 {'D', 'C', 'L', 'P'}, 1};
    return info;
}
CEffectBase* NewDeclipper() { return new CDeclipper; }

} // namespace sv::fx
