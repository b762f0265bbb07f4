// Click filter: finds clicks and crackle as samples the audio's own
// short-term predictability cannot explain, and rebuilds them from the audio
// around them (least-squares autoregressive interpolation). Also the repair
// on demand of a chosen range (IInterpolator) for the Interpolate command.
//
// Detection, per channel and per hop of 50 ms with 30 ms of look-ahead: an
// AR model of the buffer (autocorrelation method, always stable) whitens the
// audio; a click shows as a burst in the forward prediction error starting
// where it starts and in the backward error ending where it ends. Error
// samples above the threshold, measured in robust spreads of the hop's
// error (median / 0.6745), form events; an event's extent runs from its
// first forward to its last backward outlier. The declicker takes events up
// to the maximum click length above its threshold, the decrackler short
// events above its own, lower, threshold. Smooth clicks, which hardly show
// sample by sample, are found by a matched statistic of whitened bumps; the
// weaker ones only when the audio on both sides confirms them.
// Each event is then judged by the audio around it (click_events.h): an
// onset or the end of a sound (a drum hit, a plucked string, a released
// note) is left alone; a click's extent runs to where its tail has faded
// and back to where it starts, and the repair covers all of it. So is the
// edge a synthesizer's sawtooth or pulse wave has in every period: a burst
// whose like recurs a period away, or a repair that the period itself
// predicts better than the repair explains.
#include <array>
#include <cmath>
#include <limits>

#include "click_events.h"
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
constexpr int kDetectOrder = 24;
constexpr int kRepairOrder = 256;
// A gap of a few frames is carried across well by a short model, which is
// what crackle (many tiny events) needs to stay fast; a longer gap through
// dense, low partials needs the sharp one.
constexpr int kShortGapOrder = 48;
constexpr int kShortGap = 16;
int RepairOrderFor(int gap) { return gap <= kShortGap ? kShortGapOrder : kRepairOrder; }
// Audio each side of a click that the repair's model is estimated from.
constexpr double kRepairContextSeconds = 0.025;
// A rebuilt gap may peak at most this much above the audio around it.
constexpr float kPlausiblePeak = 1.5f;
// Damage next to a repaired gap: the size of an impulse there, in robust
// spreads of that size over the audio around it.
constexpr double kWidenThreshold = 8.0;
// A smooth click's matched statistic averages the error over the bump, so
// its spread is far narrower than that of single samples: the declicker's
// threshold scaled by this.
constexpr double kBumpFactor = 0.8;
// Weaker bumps, down to this share of the declicker's threshold, are taken
// only when the audio on both sides confirms them (IsSmoothClick): bumps
// 2 to 5 times louder than busy music hardly stand out of its prediction
// error.
constexpr double kWeakBumpFactor = 0.4;
// After an onset (a drum hit, a plucked string) its attack goes on
// standing out of the prediction error for a while: no event starting
// within this time of an onset is taken for a click.
constexpr double kOnsetHoldSeconds = 0.020;
// A repair is kept when it explains the detector's prediction error (what
// is left of it over the changed frames and the rows they reach is at most
// this share of what was there), or when what it takes away is large
// against the audio before it (RMS of the change over the RMS of the 10 ms
// before). A smooth click shows little in the short model's error but is
// large; music that the judgement took for a click (a soft attack, a note's
// release) is neither: the repair only trades one plausible waveform for
// another.
constexpr double kExplained = 0.25;
constexpr double kLargeChange = 1.2;
// A repair that takes away what the music does once a period (the step of
// a synthesizer's sawtooth, the edge of a pulse wave, the first period of
// such a note): where the audio beside the changed frames repeats at a lag
// (what the lag leaves of it at most kPeriodRepeats of its energy, over
// kPeriodContextSeconds before them for the period before, after them for
// the period after), and the same lag predicts the changed frames with at
// most kPeriodExplains of the repair's change left, the original frames go
// back. The period's level may drift (a decaying note) within kPeriodGain.
constexpr double kShortestPeriodSeconds = 0.0015;
constexpr double kLongestPeriodSeconds = 0.040;
constexpr double kPeriodContextSeconds = 0.002;
constexpr double kPeriodRepeats = 0.25;
constexpr double kPeriodExplains = 0.2;
constexpr double kPeriodGain = 0.7;

constexpr ParamInfo kParams[] = {
    {"Declicker", "", 0.0f, 1.0f, 0.5f},
    {"Decrackler", "", 0.0f, 1.0f, 0.3f},
    {"Max. click", "ms", 0.5f, 5.0f, 2.5f},
};
constexpr PresetValue kLight[] = {{declick::kDeclickerLevel, 0.3f}, {declick::kDecracklerLevel, 0.2f}};
constexpr PresetValue kMedium[] = {{declick::kDeclickerLevel, 0.5f}, {declick::kDecracklerLevel, 0.3f}};
constexpr PresetValue kStrong[] = {{declick::kDeclickerLevel, 0.8f}, {declick::kDecracklerLevel, 0.6f}, {declick::kMaxClickMs, 4.0f}};
constexpr PresetValue kClicksOnly[] = {{declick::kDeclickerLevel, 0.6f}, {declick::kDecracklerLevel, 0.0f}};
constexpr PresetValue kCrackleOnly[] = {{declick::kDeclickerLevel, 0.0f}, {declick::kDecracklerLevel, 0.5f}};
constexpr PresetInfo kPresets[] = {
    {"Light (records in good shape)", kLight}, {"Medium", kMedium}, {"Strong (worn records)", kStrong},
    {"Clicks only", kClicksOnly}, {"Crackle only", kCrackleOnly},
};

// Threshold (in spreads) of a part of the filter at a level; +inf when off.
double ThresholdAt(float level, double least, double range)
{
    if (level <= 0.0f) return std::numeric_limits<double>::infinity();
    return least + range * (1.0 - static_cast<double>(level));
}
double ClickThreshold(const float* p) { return ThresholdAt(p[declick::kDeclickerLevel], 4.0, 14.0); }
double CrackleThreshold(const float* p) { return ThresholdAt(p[declick::kDecracklerLevel], 3.5, 10.0); }

// One repair of [start, end): kSharp when a sharp model did it (a and
// modelOrder are then that model), kFallback after a cruder fill, kFailed when
// the stretch does not fit the scratch.
enum class Rebuilt { kFailed, kFallback, kSharp };
Rebuilt RebuildGapOnce(float* x, int n, int start, int end, int context, int order, std::vector<unsigned char>& mask,
                       std::vector<unsigned char>& usable, ArScratch& s, double* a, int& modelOrder, double& floor)
{
    const int lo = std::max(0, start - context), hi = std::min(n, end + context);
    const int len = hi - lo;
    if (len > s.MaxLength() || end - start > s.MaxMissing()) return Rebuilt::kFailed;
    float* seg = x + lo;
    mask.assign(static_cast<std::size_t>(len), 0);
    usable.assign(static_cast<std::size_t>(len), 1);
    for (int i = start - lo; i < end - lo; ++i) {
        mask[static_cast<std::size_t>(i)] = 1;
        usable[static_cast<std::size_t>(i)] = 0;
    }
    int p = std::min(order, std::max(1, (len - (end - start)) / 4));
    float contextPeak = 0.0f;
    for (int i = 0; i < len; ++i)
        if (usable[static_cast<std::size_t>(i)]) contextPeak = std::max(contextPeak, std::abs(seg[i]));
    // A rebuilt stretch far louder than anything around it means the model
    // does not carry across this gap (the least-squares problem of a
    // sharp, high-order model is badly conditioned).
    const auto plausible = [&] {
        for (int i = start - lo; i < end - lo; ++i)
            if (!(std::abs(seg[i]) <= kPlausiblePeak * contextPeak)) return false;
        return true;
    };
    // The sharpest model first (covariance method over both sides), from
    // all the context and then from less of it (a note that starts nearby
    // spoils a long estimate).
    const int gap = end - start;
    int lastReach = std::numeric_limits<int>::max();
    for (int reach : {context, std::max(4 * order, 2 * gap), std::max(2 * order, gap)}) {
        if (reach >= lastReach) continue;
        lastReach = reach;
        const int from = std::max(0, start - lo - reach), to = std::min(len, end - lo + reach);
        int q = std::min(p, std::max(1, (to - from - gap) / 4));
        while (q > 1 && !EstimateArCovariance(seg + from, usable.data() + from, to - from, q, 2 * q, a, s, &floor)) q /= 2;
        if (q > 1 && InterpolateAr(seg, mask.data(), len, a, q, s) && plausible()) {
            modelOrder = q;
            return Rebuilt::kSharp;
        }
    }
    // Then a stable model (autocorrelation method over the nearer audio of
    // both sides), first in the least-squares solve, then run across the
    // gap from both sides, which cannot grow.
    const int reach = std::min({std::max(8 * order, 2 * gap), start - lo, hi - end});
    const int q = std::min(p, reach / 4);
    if (q >= 1) {
        // The estimate sees the two sides joined (the gap left out).
        float* joined = s.joined.data();
        std::copy(x + start - reach, x + start, joined);
        std::copy(x + end, x + end + reach, joined + reach);
        if (EstimateArAutocorrelation(joined, 2 * reach, q, a, s)) {
            if (InterpolateAr(seg, mask.data(), len, a, q, s) && plausible()) return Rebuilt::kFallback;
            ExtrapolateAr(x, start, end, a, q);
            if (plausible()) return Rebuilt::kFallback;
        }
    }
    // No model: the quietest fill.
    for (int i = start - lo; i < end - lo; ++i) seg[i] = 0.0f;
    return Rebuilt::kFallback;
}

// Where a detected click's gap may move: up to `maxGap` frames in all, always
// keeping the frame where the detector found the click to start and, when
// the audio around the click set its extent, [first, coreEnd) (a smooth,
// decaying tail is damage a sharp model may well predict).
struct GapSearch {
    int maxGap = 0;
    int first = 0;
    int coreEnd = 0;
};

// Rebuilds frames [start, end) of one channel (x, n frames) from the frames
// around them. The AR model comes from up to `context` frames each side.
// With a search (a detected click), a sharp model's first repair also sets
// the gap's edges: frames whose freeing hardly explains the audio better go
// back (the detector's margins, and its extent where its short model was
// fooled), and damage the detector left beside the gap (a click's faint
// tail) joins it when the wider repair explains the audio much better.
bool RebuildGap(float* x, int n, int start, int end, int context, int order, const GapSearch* search,
                std::vector<unsigned char>& mask, std::vector<unsigned char>& usable, ArScratch& s)
{
    // The wider gap must halve the model's residual energy: missed damage
    // leaves a burst of prediction error that the wider repair takes away; a
    // clean neighbour that only looked odd next to an imperfect repair does not.
    constexpr double kBetter = 0.5;
    // Models below this order are too blunt to tell damage from audio.
    constexpr int kSharpOrder = 128;
    // What freeing a clean frame may lower the residual energy by, in
    // prediction error variances.
    constexpr double kPerFrame = 4.0;
    double a[kMaxArOrder + 1];
    int q = 0;
    // The white floor under the audio, from the first sharp estimate.
    double floor = 0.0;
    const int spanFrom = search ? std::max(0, start - search->maxGap) : start;
    const int spanTo = search ? std::min(n, end + search->maxGap) : end;
    if (!search || spanTo - spanFrom > static_cast<int>(s.saved.size()))
        return RebuildGapOnce(x, n, start, end, context, order, mask, usable, s, a, q, floor) != Rebuilt::kFailed;
    // The originals of every frame the gap may come to cover.
    float* saved = s.saved.data();
    std::copy(x + spanFrom, x + spanTo, saved);
    const auto putBack = [&](int from, int to) {
        for (int i = std::max(from, spanFrom); i < std::min(to, spanTo); ++i) x[i] = saved[i - spanFrom];
    };
    // The gap [from, to) just rebuilt with the model a, q, made as narrow as
    // it can be (never inside [coreFrom, coreTo)) while it still explains the
    // audio about as well: freeing a clean frame lowers the residual energy
    // by about one prediction error's variance, a damaged one by far more.
    // Leaves the originals in [from, to); true when the gap shrank.
    const auto shrink = [&](int& from, int& to, int coreFrom, int coreTo) {
        const int clo = std::max(0, from - context), chi = std::min(n, to + context);
        const double variance = ResidualEnergy(x + clo, chi - clo, a, q) / std::max(1, chi - clo - q);
        // Only the prediction errors of rows that reach into the gap change.
        const int lo = std::max(0, from - q), hi = std::min(n, to + q);
        const double fullEnergy = ResidualEnergy(x + lo, hi - lo, a, q);
        const int oldFrom = from, oldTo = to;
        const auto explains = [&](int f, int t) {
            putBack(oldFrom, oldTo);
            mask.assign(static_cast<std::size_t>(hi - lo), 0);
            for (int i = f; i < t; ++i) mask[static_cast<std::size_t>(i - lo)] = 1;
            return InterpolateAr(x + lo, mask.data(), hi - lo, a, q, s) &&
                   ResidualEnergy(x + lo, hi - lo, a, q) <= fullEnergy + kPerFrame * variance * ((oldTo - oldFrom) - (t - f));
        };
        coreTo = std::clamp(coreTo, from, to);
        coreFrom = std::clamp(coreFrom, from, coreTo);
        int endLo = coreTo, endHi = to; // explains(from, endHi) holds
        while (endLo < endHi) {
            const int mid = (endLo + endHi) / 2;
            if (explains(from, mid)) endHi = mid;
            else endLo = mid + 1;
        }
        int startLo = from, startHi = coreFrom; // explains(startLo, endHi) holds
        while (startLo < startHi) {
            const int mid = (startLo + startHi + 1) / 2;
            if (explains(mid, endHi)) startLo = mid;
            else startHi = mid - 1;
        }
        putBack(oldFrom, oldTo);
        from = startLo;
        to = endHi;
        return from != oldFrom || to != oldTo;
    };

    Rebuilt how = RebuildGapOnce(x, n, start, end, context, order, mask, usable, s, a, q, floor);
    if (how == Rebuilt::kFailed) return false;
    const int keep = std::clamp(search->first, start, end - 1);
    const int keepTo = std::clamp(search->coreEnd, keep + 1, end);
    if (how == Rebuilt::kFallback && end - start > kShortGap && end - start < search->maxGap) {
        // A strong tail the detector missed spoils the sharp model's
        // estimate from the audio after the gap: the longest gap from the
        // click's start, which the edge search then narrows.
        const int longEnd = std::min(spanTo, start + search->maxGap);
        putBack(start, end);
        how = RebuildGapOnce(x, n, start, longEnd, context, order, mask, usable, s, a, q, floor);
        if (how == Rebuilt::kSharp && q >= kSharpOrder) {
            end = longEnd;
        } else {
            putBack(start, longEnd);
            return RebuildGapOnce(x, n, start, end, context, order, mask, usable, s, a, q, floor) != Rebuilt::kFailed;
        }
    }
    if (how != Rebuilt::kSharp || q < kSharpOrder) return true;
    if (shrink(start, end, keep, keepTo)) {
        how = RebuildGapOnce(x, n, start, end, context, order, mask, usable, s, a, q, floor);
        if (how != Rebuilt::kSharp || q < kSharpOrder) return true;
    }
    // Damage beside the gap.
    const int lo = std::max(0, start - context), hi = std::min(n, end + context);
    int wideStart = start, wideEnd = end;
    if (search->maxGap <= end - start ||
        !WidenGap(x + lo, hi - lo, start - lo, end - lo, a, q, search->maxGap, kWidenThreshold, s, wideStart, wideEnd))
        return true;
    wideStart = std::max(wideStart + lo, spanFrom);
    wideEnd = std::min(wideEnd + lo, spanTo);
    double first[kMaxArOrder + 1];
    std::copy_n(a, q + 1, first);
    const int firstOrder = q;
    // Over the rows either gap reaches (a note change further out would
    // swamp the difference).
    const int rlo = std::max(0, wideStart - firstOrder), rhi = std::min(n, wideEnd + firstOrder);
    const double firstEnergy = ResidualEnergy(x + rlo, rhi - rlo, first, firstOrder);
    float* narrow = s.kept.data();
    std::copy(x + start, x + end, narrow);
    how = RebuildGapOnce(x, n, wideStart, wideEnd, context, order, mask, usable, s, a, q, floor);
    if (how != Rebuilt::kSharp || !(ResidualEnergy(x + rlo, rhi - rlo, first, firstOrder) < kBetter * firstEnergy)) {
        // Not clearly better: the narrower repair again.
        putBack(wideStart, wideEnd);
        std::copy(narrow, narrow + (end - start), x + start);
        return true;
    }
    // A strong tail makes its clean neighbours look odd too: the wider gap
    // may reach past the damage. Its edges move in again by the wide
    // repair's model, which is the better one (the first was estimated with
    // the tail in its context), even inside the narrow gap.
    if (q < kSharpOrder) return true;
    start = wideStart;
    end = wideEnd;
    shrink(start, end, keep, keepTo);
    return RebuildGapOnce(x, n, start, end, context, order, mask, usable, s, a, q, floor) != Rebuilt::kFailed;
}

class CClickFilter final : public CRepairEffect, public IInterpolator {
public:
    CClickFilter() : CRepairEffect(ClickFilterInfo()) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return CEffectBase::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return CEffectBase::AddRef(); }
    ULONG Release() override { return CEffectBase::Release(); }

    // IInterpolator: UI thread, outside a run's buffers (it allocates).
    HRESULT Interpolate(SAFEARRAY* block, LONG start, LONG end, DWORD channelMask) override
    {
        if (!block) return E_POINTER;
        VARTYPE vt = VT_EMPTY;
        if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return E_INVALIDARG;
        const int c = Channels();
        const std::size_t count = SafeArrayGetTotalCount(block);
        if (count % static_cast<std::size_t>(c) != 0) return E_INVALIDARG;
        const std::int64_t frames = static_cast<std::int64_t>(count / static_cast<std::size_t>(c));
        if (start < 0 || end <= start || end > frames) return E_INVALIDARG;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, &data))) return E_FAIL;
        float* x = static_cast<float*>(data);
        HRESULT hr = S_OK;
        try {
            const int gap = static_cast<int>(end - start);
            // The model sees about as much audio as the gap on each side, at
            // least enough for a well-defined high order, at most what a
            // steady model can describe.
            const int context = std::clamp(2 * gap, 4 * kRepairOrder, std::max(4 * kRepairOrder, RateHz() / 5));
            const int lo = static_cast<int>(std::max<std::int64_t>(0, start - context));
            const int hi = static_cast<int>(std::min<std::int64_t>(frames, end + context));
            ArScratch scratch;
            scratch.Reserve(hi - lo, gap);
            std::vector<float> channel(static_cast<std::size_t>(hi - lo));
            std::vector<unsigned char> mask, usable;
            for (int ch = 0; ch < c && ch < 32; ++ch) {
                if (!(channelMask & (1u << ch))) continue;
                for (int i = lo; i < hi; ++i) channel[static_cast<std::size_t>(i - lo)] = x[static_cast<std::ptrdiff_t>(i) * c + ch];
                if (!RebuildGap(channel.data(), hi - lo, static_cast<int>(start) - lo, static_cast<int>(end) - lo, context,
                                RepairOrderFor(gap), nullptr, mask, usable, scratch)) {
                    hr = E_FAIL;
                    continue;
                }
                for (int i = static_cast<int>(start); i < static_cast<int>(end); ++i)
                    x[static_cast<std::ptrdiff_t>(i) * c + ch] = channel[static_cast<std::size_t>(i - lo)];
            }
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        SafeArrayUnaccessData(block);
        return hr;
    }

protected:
    HRESULT QueryEffectInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IInterpolator) {
            *ppv = static_cast<IInterpolator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    void OnFormat(int rateHz, int channels) override
    {
        hop_ = static_cast<int>(kHopSeconds * rateHz);
        const int ahead = static_cast<int>(kAheadSeconds * rateHz);
        const int past = static_cast<int>(kPastSeconds * rateHz);
        stream_.Init(channels, past, hop_, ahead);
        const int n = stream_.BufferFrames();
        err_.assign(static_cast<std::size_t>(n), 0.0f);
        back_.assign(static_cast<std::size_t>(n), 0.0f);
        sorted_.assign(static_cast<std::size_t>(n), 0.0f);
        original_.assign(static_cast<std::size_t>(n), 0.0f);
        done_.assign(static_cast<std::size_t>(channels), 0);
        hold_.assign(static_cast<std::size_t>(channels), std::numeric_limits<std::int64_t>::min());
        fwd_.assign(static_cast<std::size_t>(n), 0.0f);
        bumpStat_.assign(static_cast<std::size_t>(n), 0.0f);
        bumpLen_.assign(static_cast<std::size_t>(n), 0);
        const int longestClick = static_cast<int>(kParams[declick::kMaxClickMs].maxValue / 1000.0 * rateHz);
        bumps_.Init(rateHz, longestClick, kDetectOrder, n);
        extentScratch_.Reserve(rateHz, longestClick);
        smoothScratch_.Reserve(rateHz, 2 * longestClick);
        periodicScratch_.Reserve(rateHz);
        // The longest event: the longest click plus the model's reach.
        maxEvent_ = static_cast<int>(0.005 * rateHz) + 2 * kDetectOrder + 4;
        context_ = std::max(4 * kRepairOrder, static_cast<int>(kRepairContextSeconds * rateHz));
        const int context = context_;
        scratch_.Reserve(2 * context + maxEvent_, maxEvent_);
        scratch_.ReserveTaper(n); // the detector's model spans the whole buffer
        mask_.reserve(static_cast<std::size_t>(2 * context + maxEvent_));
        usable_.reserve(static_cast<std::size_t>(2 * context + maxEvent_));
    }
    void OnParamsChanged(bool) override {}
    void OnReset() override
    {
        ResetStream();
        std::fill(done_.begin(), done_.end(), 0);
        std::fill(hold_.begin(), hold_.end(), std::numeric_limits<std::int64_t>::min());
    }

    void ProcessChunk(float* io, int frames, std::int64_t) override { RunStream(io, frames); }

private:
    void Repair(const CRepairStream::View& v) override
    {
        const float* p = Parameters();
        const double click = ClickThreshold(p), crackle = CrackleThreshold(p);
        const double low = std::min(click, crackle);
        if (!std::isfinite(low)) return;
        const int maxClick = std::max(1, static_cast<int>(p[declick::kMaxClickMs] / 1000.0 * RateHz()));
        const int crackleLen = std::max(1, static_cast<int>(declick::kCrackleMs / 1000.0 * RateHz()));
        float* x = v.x;
        const int n = v.length;
        const int order = kDetectOrder;
        if (v.validTo - v.validFrom <= 4 * order) return;
        double a[kMaxArOrder + 1];
        if (!EstimateArAutocorrelation(x + v.validFrom, v.validTo - v.validFrom, order, a, scratch_)) return;
        // Forward errors where the history is input, backward ones where the
        // future is.
        const int fFrom = v.validFrom + order, bTo = v.validTo - order;
        for (int t = 0; t < n; ++t) {
            double ef = 0.0, eb = 0.0;
            if (t >= fFrom && t < v.validTo) {
                ef = x[t];
                for (int k = 1; k <= order; ++k) ef -= a[k] * x[t - k];
            }
            if (t >= v.validFrom && t < bTo) {
                eb = x[t];
                for (int k = 1; k <= order; ++k) eb -= a[k] * x[t + k];
            }
            fwd_[static_cast<std::size_t>(t)] = static_cast<float>(ef);
            err_[static_cast<std::size_t>(t)] = static_cast<float>(std::abs(ef));
            back_[static_cast<std::size_t>(t)] = static_cast<float>(std::abs(eb));
        }
        // Robust spread of the hop's error.
        const int sFrom = std::max(v.from, fFrom), sTo = std::min(v.to, v.validTo);
        if (sTo - sFrom < 16) return;
        std::copy(err_.begin() + sFrom, err_.begin() + sTo, sorted_.begin());
        auto mid = sorted_.begin() + (sTo - sFrom) / 2;
        std::nth_element(sorted_.begin(), mid, sorted_.begin() + (sTo - sFrom));
        const double spread = *mid / 0.6745;
        if (!(spread > 1e-12)) return;
        const double limitLow = low * spread;
        const double limitExtent = std::max(4.0, 0.5 * low) * spread;
        const auto stat = [&](int t) { return std::max(err_[static_cast<std::size_t>(t)], back_[static_cast<std::size_t>(t)]); };

        std::int64_t& done = done_[static_cast<std::size_t>(v.channel)];
        std::int64_t& hold = hold_[static_cast<std::size_t>(v.channel)];
        const int scanTo = std::min(v.to, v.validTo);
        const int limit = std::min(n, v.validTo);
        // Smooth clicks: the matched statistic of Hann bumps (declicker only).
        const double bumpLimit = kBumpFactor * click;
        const bool bumps = std::isfinite(bumpLimit);
        if (bumps) bumps_.Scan(fwd_.data(), sFrom, scanTo, limit, maxClick, a, order, spread, bumpStat_.data() + sFrom, bumpLen_.data() + sFrom);
        const double weakBumpLimit = kWeakBumpFactor * click;
        const auto bumpAt = [&](int t) { return bumps && t >= sFrom ? static_cast<double>(bumpStat_[static_cast<std::size_t>(t)]) : 0.0; };
        const auto bumpLength = [&](int t) { return bumpLen_[static_cast<std::size_t>(t)]; };
        // Outliers closer than this belong to one event (a long click's
        // interior can be predicted from its own start).
        const int join = maxClick;
        const auto extent = ClickExtentSettings::ForRate(RateHz(), maxClick);
        // A smooth event's one-step error hardly stands out: its extent is
        // found without that test, and the audio on both sides judges it.
        auto smoothExtent = extent;
        smoothExtent.inside = -std::numeric_limits<double>::infinity();
        const auto smooth = SmoothClickSettings::ForRate(RateHz());
        const auto periodic = PeriodicBurstSettings::ForRate(RateHz());
        // A smooth event found no click: the scan goes on from the next sharp
        // outlier inside it, which is judged on its own.
        const auto passBump = [&](int at, int to) {
            int u = at + 1;
            while (u <= to && !(stat(u) > limitLow)) ++u;
            return u - 1;
        };
        // A weak bump not confirmed: weak bumps up to this frame are left
        // alone (a stronger bump or a sharp outlier inside it is not).
        int weakTo = -1;
        for (int t = std::max<int>(v.from, static_cast<int>(std::max<std::int64_t>(done - v.start, 0))); t < scanTo; ++t) {
            const bool spike = stat(t) > limitLow;
            if (!spike && !(bumpAt(t) > (t > weakTo ? weakBumpLimit : bumpLimit) && bumpLength(t) <= maxClick)) continue;
            int first = t, end = t, last = t;
            bool isClick = false, isCrackle = false, weak = false;
            if (spike) {
                // The event's extent is followed at a lower threshold than the
                // one that starts it: a click's decaying tail stands out less
                // than its edge.
                double peak = stat(t);
                for (int u = t + 1; u < limit && u - last <= join && u - t <= maxClick + order; ++u) {
                    if (stat(u) > limitExtent) {
                        last = u;
                        peak = std::max(peak, static_cast<double>(stat(u)));
                    }
                }
                end = last;
                for (int u = t; u <= last; ++u)
                    if (err_[static_cast<std::size_t>(u)] > limitExtent) {
                        first = u;
                        break;
                    }
                for (int u = last; u >= t; --u)
                    if (back_[static_cast<std::size_t>(u)] > limitExtent) {
                        end = u;
                        break;
                    }
                // Forward errors stay high for `order` frames after the last
                // damaged one.
                end = std::max(end, last - order);
                if (end < first) std::swap(first, end);
                const int length = end - first + 1;
                const double level = peak / spread;
                isClick = length <= maxClick && level > click;
                isCrackle = length <= crackleLen && level > crackle;
            } else {
                // A bump: where its statistic peaks, over the template's length.
                int best = t;
                for (int u = t + 1; u < scanTo && u < t + bumpLength(t); ++u)
                    if (bumpAt(u) > bumpAt(best)) best = u;
                first = best;
                end = std::min(limit - 1, best + bumpLength(best) - 1);
                last = end;
                isClick = true;
                weak = !(bumpAt(best) > bumpLimit);
            }
            done = v.start + last + 1;
            if (!isClick && !isCrackle) {
                t = last;
                continue;
            }
            // Part of an onset's attack.
            if (v.start + first < hold) {
                t = last;
                continue;
            }
            // A click, or the start of new signal? And if a click, its whole extent.
            int from = first, to = end + 1;
            EventKind kind = FindClickExtent(x, v.validFrom, limit, extent, from, to, extentScratch_);
            if (!spike && (weak || kind == EventKind::kNothing)) {
                if (kind == EventKind::kNothing) kind = FindClickExtent(x, v.validFrom, limit, smoothExtent, from, to, extentScratch_);
                if (kind != EventKind::kClick || !IsSmoothClick(x, v.validFrom, limit, from, to, smooth, smoothScratch_)) {
                    // Not confirmed (and no onset's hold for a weak event:
                    // it would swallow the clicks after it).
                    if (weak) {
                        weakTo = last;
                        done = v.start + t + 1;
                    } else {
                        t = passBump(t, last);
                        done = v.start + t + 1;
                    }
                    continue;
                }
            }
            // Too little audio around it to tell (the first and last frames
            // of a run, where audio starts and stops): left alone.
            if (kind == EventKind::kNothing || kind == EventKind::kUnknown) {
                t = last;
                continue;
            }
            if (kind == EventKind::kOnset) {
                hold = v.start + first + static_cast<std::int64_t>(kOnsetHoldSeconds * RateHz());
                t = last;
                continue;
            }
            // The edge of a waveform that has one in every period.
            if (BurstRecursAtPeriod(fwd_.data(), fFrom, v.validTo, first, end + 1, periodic, periodicScratch_)) {
                t = last;
                continue;
            }
            const int gapFrom = std::max(v.validFrom, from - 1), gapTo = std::min(limit, to + 1);
            const GapSearch search{std::max(gapTo - gapFrom, maxClick + 8), from, to};
            const int keptFrom = std::max(v.validFrom, gapFrom - search.maxGap), keptTo = std::min(limit, gapTo + search.maxGap);
            std::copy(x + keptFrom, x + keptTo, original_.begin() + keptFrom);
            RebuildGap(x, limit, gapFrom, gapTo, context_, RepairOrderFor(gapTo - gapFrom), &search, mask_, usable_, scratch_);
            if (!RepairIsDamage(x, keptFrom, keptTo, v.validFrom, v.validTo, a, order, maxClick + 8) ||
                ChangeRecurs(x, keptFrom, keptTo, v.validFrom, limit)) {
                std::copy(original_.begin() + keptFrom, original_.begin() + keptTo, x + keptFrom);
                t = last;
                continue;
            }
            last = std::max(last, to - 1);
            done = v.start + last + 1;
            t = last;
        }
    }

    // Whether the repair just made in [from, to) (the originals in
    // original_) took away damage rather than music: see kExplained.
    bool RepairIsDamage(const float* x, int from, int to, int validFrom, int validTo, const double* a, int order, int margin) const
    {
        const float* o = original_.data();
        int first = from, last = to - 1;
        while (first < to && x[first] == o[first]) ++first;
        while (last >= first && x[last] == o[last]) --last;
        if (first > last) return true; // nothing changed
        // The prediction errors of the changed frames and of the longest
        // click's span each side (the audio's own error there is the scale),
        // with the originals and with the repair (frames outside [from, to)
        // are the same in both).
        const auto original = [&](int t) { return t >= from && t < to ? o[t] : x[t]; };
        double before = 0.0, after = 0.0;
        for (int t = std::max(first - margin, validFrom + order); t < std::min(last + 1 + margin, validTo); ++t) {
            double eo = original(t), en = x[t];
            for (int k = 1; k <= order; ++k) {
                eo -= a[k] * original(t - k);
                en -= a[k] * x[t - k];
            }
            before += eo * eo;
            after += en * en;
        }
        if (after <= kExplained * before) return true;
        double change = 0.0, around = 0.0;
        for (int t = first; t <= last; ++t) change += (static_cast<double>(x[t]) - o[t]) * (static_cast<double>(x[t]) - o[t]);
        const int aroundFrom = std::max(validFrom, first - static_cast<int>(0.010 * RateHz()));
        for (int t = aroundFrom; t < first; ++t) around += static_cast<double>(x[t]) * x[t];
        if (first - aroundFrom < order) return true; // nothing to compare with
        const double changeRms = std::sqrt(change / (last - first + 1)), aroundRms = std::sqrt(around / (first - aroundFrom));
        return changeRms > kLargeChange * aroundRms;
    }

    // Whether the frames the repair changed are what the music does once a
    // period: at a lag where the audio beside them (before them for the
    // period before, after them for the period after) repeats, the period
    // predicts the changed frames better than the repair explains them.
    bool ChangeRecurs(const float* x, int from, int to, int validFrom, int validTo) const
    {
        const float* o = original_.data();
        int first = from, last = to - 1;
        while (first < to && x[first] == o[first]) ++first;
        while (last >= first && x[last] == o[last]) --last;
        if (first > last) return false;
        const auto original = [&](int t) { return t >= from && t < to ? static_cast<double>(o[t]) : static_cast<double>(x[t]); };
        double change = 0.0, own = 0.0;
        for (int t = first; t <= last; ++t) {
            change += (original(t) - x[t]) * (original(t) - x[t]);
            own += original(t) * original(t);
        }
        const int w = last - first + 1;
        const int m = static_cast<int>(kPeriodContextSeconds * RateHz());
        const int minLag = std::max(w, static_cast<int>(kShortestPeriodSeconds * RateHz()));
        const int maxLag = static_cast<int>(kLongestPeriodSeconds * RateHz());
        for (int dir : {-1, 1}) {
            const int cFrom = dir < 0 ? first - m : last + 1, cTo = dir < 0 ? first : last + 1 + m;
            if (cFrom < validFrom || cTo > validTo) continue;
            double ownC = 0.0;
            for (int t = cFrom; t < cTo; ++t) ownC += original(t) * original(t);
            if (!(ownC > 0.0)) continue;
            for (int lag = minLag; lag <= maxLag; ++lag) {
                const int lo = std::min(first, cFrom) + dir * lag, hi = std::max(last + 1, cTo) + dir * lag;
                if (lo < validFrom || hi > validTo) continue;
                double xy = 0.0, yy = 0.0;
                for (int t = cFrom; t < cTo; ++t) {
                    const double y = original(t + dir * lag);
                    xy += original(t) * y;
                    yy += y * y;
                }
                if (!(yy > 0.0)) continue;
                const double g = std::clamp(xy / yy, kPeriodGain, 1.0 / kPeriodGain);
                if (!(ownC - 2.0 * g * xy + g * g * yy <= kPeriodRepeats * ownC)) continue;
                double xe = 0.0, ye = 0.0;
                for (int t = first; t <= last; ++t) {
                    const double y = original(t + dir * lag);
                    xe += original(t) * y;
                    ye += y * y;
                }
                if (own - 2.0 * g * xe + g * g * ye < kPeriodExplains * change) return true;
            }
        }
        return false;
    }

    std::vector<float> original_; // the frames a repair may change, as they were
    int hop_ = 0;
    int maxEvent_ = 0;
    int context_ = 0;
    std::vector<float> err_, back_, sorted_;
    std::vector<std::int64_t> done_; // per channel: run frame up to which events are handled
    std::vector<std::int64_t> hold_; // per channel: run frame before which events belong to an onset
    std::vector<float> fwd_;         // signed forward prediction error
    std::vector<float> bumpStat_;    // the bumps' matched statistic, in spreads
    std::vector<int> bumpLen_;       // and the length of the bump it is for
    CBumpDetector bumps_;
    ClickExtentScratch extentScratch_;
    SmoothClickScratch smoothScratch_;
    PeriodicBurstScratch periodicScratch_;
    std::vector<unsigned char> mask_, usable_;
    ArScratch scratch_;
};

} // namespace

double DeclickThreshold(const float* params, double lengthMs)
{
    double t = std::numeric_limits<double>::infinity();
    if (lengthMs <= params[declick::kMaxClickMs]) t = std::min(t, ClickThreshold(params));
    if (lengthMs <= declick::kCrackleMs) t = std::min(t, CrackleThreshold(params));
    return t;
}

const EffectInfo& ClickFilterInfo()
{
    static const EffectInfo info{&CLSID_ClickFilter, "Click Filter", &CLSID_ClickFilterPage, kParams, kPresets,
                                 {'C', 'L', 'I', 'K'}, 1};
    return info;
}
CEffectBase* NewClickFilter() { return new CClickFilter; }

} // namespace sv::fx
