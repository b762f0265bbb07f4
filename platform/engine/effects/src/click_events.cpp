// Smooth clicks by a matched statistic, and the click/onset decision with
// each click's whole extent: see click_events.h.
#include "click_events.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace sv::fx {

namespace {

// Order of the side models: enough to whiten a few partials, short enough
// to be estimated from 15 ms.
constexpr int kSideOrder = 32;

} // namespace

// --- smooth clicks -----------------------------------------------------------------

void CBumpDetector::Init(int rateHz, int maxLength, int order, int maxStretch)
{
    z_.assign(static_cast<std::size_t>(maxStretch), 0.0f);
    sorted_.assign(static_cast<std::size_t>(maxStretch), 0.0f);
    order_ = order;
    templates_.clear();
    for (int length = std::max(4, static_cast<int>(std::lround(0.00025 * rateHz))); length <= maxLength; length *= 2) {
        Template t;
        t.length = length;
        t.bump.resize(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            t.bump[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
        t.w.assign(static_cast<std::size_t>(length + order), 0.0);
        t.wf.assign(static_cast<std::size_t>(length + order), 0.0f);
        templates_.push_back(std::move(t));
    }
    reach_ = templates_.empty() ? 0 : templates_.back().length + order;
}

void CBumpDetector::Scan(const float* e, int from, int to, int limit, int maxLength, const double* a, int p, double spread, float* stat,
                         int* length)
{
    assert(p <= order_);
    for (int t = from; t < to; ++t) {
        stat[t - from] = 0.0f;
        length[t - from] = 0;
    }
    for (Template& tp : templates_) {
        if (tp.length > maxLength) break;
        // The bump through the whitening filter c = (1, -a[1], ..., -a[p]).
        const int taps = tp.length + p;
        double norm = 0.0;
        for (int j = 0; j < taps; ++j) {
            double acc = j < tp.length ? tp.bump[static_cast<std::size_t>(j)] : 0.0;
            for (int k = 1; k <= p && k <= j; ++k)
                if (j - k < tp.length) acc -= a[k] * tp.bump[static_cast<std::size_t>(j - k)];
            tp.w[static_cast<std::size_t>(j)] = acc;
            norm += acc * acc;
        }
        if (!(norm > 0.0)) continue;
        float* wf = tp.wf.data();
        for (int j = 0; j < taps; ++j) wf[j] = static_cast<float>(tp.w[static_cast<std::size_t>(j)]);
        const int last = std::min(to, limit - taps + 1);
        if (last - from < 16) continue;
        // The statistic is spread by whatever the short model leaves of the
        // audio's colour: it is measured in robust spreads of itself over
        // the stretch (clicks are few).
        float* z = z_.data();
        // Long bumps' statistics change slowly: every (length / 22)th
        // frame is enough, the frames between take the nearest value.
        const int stride = std::max(1, tp.length / 22);
        for (int t = from; t < last; t += stride) {
            const float* et = e + t;
            // Eight partial sums side by side (the compiler keeps them in
            // vector registers).
            float acc[8] = {};
            int j = 0;
            for (; j + 8 <= taps; j += 8)
                for (int k = 0; k < 8; ++k) acc[k] += wf[j + k] * et[j + k];
            float sum = 0.0f;
            for (; j < taps; ++j) sum += wf[j] * et[j];
            for (float v : acc) sum += v;
            const float zt = std::abs(sum);
            for (int u = t; u < std::min(last, t + stride); ++u) z[u - from] = zt;
        }
        std::copy(z, z + (last - from), sorted_.begin());
        auto mid = sorted_.begin() + (last - from) / 2;
        std::nth_element(sorted_.begin(), mid, sorted_.begin() + (last - from));
        const double own = *mid / 0.6745;
        // Never below what white error of the given spread would give.
        const double scale = 1.0 / std::max(own, std::sqrt(norm) * spread);
        for (int t = from; t < last; ++t) {
            const float zt = static_cast<float>(z[t - from] * scale);
            if (zt > stat[t - from]) {
                stat[t - from] = zt;
                length[t - from] = tp.length;
            }
        }
    }
}

// --- click or onset, and the click's extent -----------------------------------------------

ClickExtentSettings ClickExtentSettings::ForRate(int rateHz, int maxClick)
{
    ClickExtentSettings s;
    s.maxClick = maxClick;
    s.context = static_cast<int>(0.015 * rateHz);
    s.window = static_cast<int>(0.003 * rateHz);
    s.onset = 8.0;
    s.settled = 2.0;
    s.inside = 150.0;
    s.energyWindow = static_cast<int>(0.010 * rateHz);
    s.onsetEnergy = 4.0;
    return s;
}

void ClickExtentScratch::Reserve(int rateHz, int maxClick)
{
    const auto st = ClickExtentSettings::ForRate(rateHz, maxClick);
    ar.Reserve(st.context + 1, 1);
    ar.ReserveTaper(st.context + 1);
    sums.assign(static_cast<std::size_t>(2 * (maxClick + st.window + kSideOrder) + 4), 0.0);
}

namespace {

// Mean squared prediction error of x[t] from x[t - dir * k], k = 1..p, over
// t in [from, to) (dir 1: forward, -1: backward).
double MeanError(const float* x, int from, int to, const double* a, int p, int dir)
{
    double sum = 0.0;
    for (int t = from; t < to; ++t) {
        double e = x[t];
        for (int k = 1; k <= p; ++k) e -= a[k] * x[t - dir * k];
        sum += e * e;
    }
    return sum / std::max(1, to - from);
}

// Prefix sums of the squared prediction errors over [from, to): sums[i] is
// the sum over [from, from + i).
void ErrorSums(const float* x, int from, int to, const double* a, int p, int dir, double* sums)
{
    sums[0] = 0.0;
    for (int t = from; t < to; ++t) {
        double e = x[t];
        for (int k = 1; k <= p; ++k) e -= a[k] * x[t - dir * k];
        sums[t - from + 1] = sums[t - from] + e * e;
    }
}

} // namespace

EventKind FindClickExtent(const float* x, int lo, int hi, const ClickExtentSettings& st, int& start, int& end,
                          ClickExtentScratch& s)
{
    constexpr int p = kSideOrder;
    const int w = st.window;
    double a[kMaxArOrder + 1];
    // The audio before the event, and how well its model predicts it.
    const int before = std::max(lo, start - st.context);
    if (start - before < 4 * p) return EventKind::kUnknown;
    EstimateArAutocorrelation(x + before, start - before, p, a, s.ar); // silence: the zero predictor
    const double own = MeanError(x, before + p, start, a, p, 1) + 1e-20;
    // The same model backwards (an autocorrelation estimate is symmetric in
    // time): its error at t sees x[t] itself and what follows it, never what
    // precedes, so a window of it starting at a candidate end is clean
    // exactly when the event is over by then.
    const double ownBack = MeanError(x, before, start - p, a, p, -1) + 1e-20;
    // Every end from the given one to the longest click: the error over the
    // window after it (whose predictions reach back to the end, not into
    // the event).
    const int lastEnd = std::min(start + st.maxClick, hi - p - w);
    if (lastEnd < end) return EventKind::kUnknown;
    // The event itself must stand out of what the audio before it predicts.
    // (its error energy above what as many frames of that audio leave, in
    // error variances: a long, smooth click stands out by its sum, not by
    // its mean).
    if ((MeanError(x, start, end, a, p, 1) / own - 1.0) * (end - start) < st.inside) return EventKind::kNothing;
    double* sums = s.sums.data();
    const int sFrom = end;
    ErrorSums(x, sFrom, lastEnd + w, a, p, -1, sums);
    const auto ratio = [&](int e) { return (sums[e + w - sFrom] - sums[e - sFrom]) / (w * ownBack); };
    double least = ratio(end);
    for (int e = end + 1; e <= lastEnd; ++e) least = std::min(least, ratio(e));
    if (least > st.onset) return EventKind::kOnset;
    // New signal the model happens to predict (a low note struck in audio
    // whose model is smooth at low frequencies) still brings new energy.
    const int energyTo = std::min(hi, lastEnd + st.energyWindow);
    if (energyTo - lastEnd >= st.energyWindow / 2) {
        const double energyBefore = MeanError(x, before, start, a, 0, 1) + 1e-20;
        double leastEnergy = std::numeric_limits<double>::infinity();
        // Over every end, the mean power of the window after it.
        double sum = 0.0;
        for (int t = end; t < std::min(hi, end + st.energyWindow); ++t) sum += static_cast<double>(x[t]) * x[t];
        const int span = std::min(hi, end + st.energyWindow) - end;
        for (int e = end; e <= lastEnd && e + span <= hi; ++e) {
            leastEnergy = std::min(leastEnergy, sum / span);
            if (e + span < hi) sum += static_cast<double>(x[e + span]) * x[e + span];
            sum -= static_cast<double>(x[e]) * x[e];
        }
        if (leastEnergy > st.onsetEnergy * energyBefore) return EventKind::kOnset;
    }
    // The audio is back to itself where the error is near the least the
    // window reaches (a click in a changing passage may not get all the way
    // down to the audio before it).
    const double settled = std::max(st.settled, 1.5 * least);
    int newEnd = end;
    while (newEnd < lastEnd && ratio(newEnd) > settled) ++newEnd;
    end = newEnd;

    // The start, backwards from the audio after the event.
    const int after = std::min(hi, end + st.context);
    if (after - end < 4 * p) return EventKind::kClick;
    EstimateArAutocorrelation(x + end, after - end, p, a, s.ar);
    const double ownAfter = MeanError(x, end + p, after, a, p, 1) + 1e-20;
    const int firstStart = std::max({lo + p + w, end - st.maxClick, 0});
    if (firstStart >= start) return EventKind::kClick;
    // Its forward errors over [firstStart - w, start): at t they see x[t]
    // and what precedes it.
    const int bFrom = firstStart - w;
    ErrorSums(x, bFrom, start, a, p, 1, sums);
    const auto backRatio = [&](int b) { return (sums[b - bFrom] - sums[b - w - bFrom]) / (w * ownAfter); };
    double leastBack = backRatio(start);
    for (int b = start - 1; b >= firstStart; --b) leastBack = std::min(leastBack, backRatio(b));
    // A sound that ends (a note released with a quick fade) is no click
    // either: the audio after it does not predict the audio before.
    if (leastBack > st.onset) return EventKind::kOnset;
    const double settledBack = std::max(st.settled, 1.5 * leastBack);
    int newStart = start;
    while (newStart > firstStart && backRatio(newStart) > settledBack) --newStart;
    start = newStart;
    return EventKind::kClick;
}

// --- smooth clicks, judged over both sides ----------------------------------------------

SmoothClickSettings SmoothClickSettings::ForRate(int rateHz)
{
    SmoothClickSettings s;
    s.context = static_cast<int>(0.025 * rateHz);
    s.order = 64;
    s.side = static_cast<int>(0.015 * rateHz);
    s.window = static_cast<int>(0.005 * rateHz);
    s.around = static_cast<int>(0.010 * rateHz);
    s.energyDrop = 2.0;
    s.largeChange = 2.0;
    s.residualDrop = 10.0;
    s.sideError = 2.0;
    return s;
}

void SmoothClickScratch::Reserve(int rateHz, int maxClick)
{
    const auto st = SmoothClickSettings::ForRate(rateHz);
    const int length = 2 * st.context + maxClick + 1;
    ar.Reserve(length, maxClick + 1);
    ar.ReserveTaper(std::max(length, st.side + 1));
    rebuilt.assign(static_cast<std::size_t>(length), 0.0f);
    missing.assign(static_cast<std::size_t>(length), 0);
    usable.assign(static_cast<std::size_t>(length), 1);
}

namespace {

// Mean squared error of the model a (order p) predicting y[t] over [from,
// to) in direction dir (1: from the frames before, -1: after). y is x with
// [rFrom, rTo) taken from `rebuilt` (indexed from rFrom).
double CrossError(const float* x, const float* rebuilt, int rFrom, int rTo, int from, int to, const double* a, int p, int dir)
{
    const auto y = [&](int t) { return t >= rFrom && t < rTo ? static_cast<double>(rebuilt[t - rFrom]) : static_cast<double>(x[t]); };
    double sum = 0.0;
    for (int t = from; t < to; ++t) {
        double e = y(t);
        for (int k = 1; k <= p; ++k) e -= a[k] * y(t - dir * k);
        sum += e * e;
    }
    return sum / std::max(1, to - from);
}

} // namespace

bool IsSmoothClick(const float* x, int lo, int hi, int start, int end, const SmoothClickSettings& st, SmoothClickScratch& s)
{
    const int gap = end - start;
    const int from = std::max(lo, start - st.context), to = std::min(hi, end + st.context);
    const int len = to - from;
    if (gap <= 0 || len > static_cast<int>(s.rebuilt.size()) || gap > s.ar.MaxMissing()) return false;
    if (start - from < st.around || start - from < st.side || to - end < st.side) return false;
    // The change x - rebuilt is at most |x| (1 + 1 / sqrt(energyDrop)) when
    // the rebuilt stretch holds at most 1 / energyDrop of the event's
    // energy: an event not that much louder than the audio before it cannot
    // pass both tests, and needs no model (most of what the bump statistic
    // finds in music).
    double event = 0.0, before = 0.0;
    for (int t = start; t < end; ++t) event += static_cast<double>(x[t]) * x[t];
    for (int t = start - st.around; t < start; ++t) before += static_cast<double>(x[t]) * x[t];
    const double reach = st.largeChange / (1.0 + 1.0 / std::sqrt(st.energyDrop));
    if (!(event / gap >= reach * reach * before / st.around)) return false;
    const int p = std::min(st.order, (len - gap) / 4);
    for (int i = 0; i < len; ++i) {
        const bool inside = from + i >= start && from + i < end;
        s.usable[static_cast<std::size_t>(i)] = inside ? 0 : 1;
        s.missing[static_cast<std::size_t>(i)] = inside ? 1 : 0;
    }
    double a[kMaxArOrder + 1];
    if (!EstimateArCovariance(x + from, s.usable.data(), len, p, 2 * p, a, s.ar)) return false;
    float* y = s.rebuilt.data();
    std::copy(x + from, x + to, y);
    if (!InterpolateAr(y, s.missing.data(), len, a, p, s.ar)) return false;
    // Large against the audio before it, and most of its energy gone.
    double rebuilt = 0.0, change = 0.0;
    for (int t = start; t < end; ++t) {
        const double r = y[t - from];
        rebuilt += r * r;
        change += (x[t] - r) * (x[t] - r);
    }
    if (!(event >= st.energyDrop * rebuilt)) return false;
    if (!(change / gap >= st.largeChange * st.largeChange * before / st.around)) return false;
    // The residual energy over the rows that reach into the event, as it was
    // and rebuilt: freeing a clean frame lowers it by about one error
    // variance (the rows clean of the event give it); damage by far more.
    double was = 0.0, now = 0.0, clean = 0.0;
    int cleanRows = 0;
    for (int t = p; t < len; ++t) {
        double eo = x[from + t], er = y[t];
        for (int k = 1; k <= p; ++k) {
            eo -= a[k] * x[from + t - k];
            er -= a[k] * y[t - k];
        }
        if (from + t >= start && from + t < end + p) {
            was += eo * eo;
            now += er * er;
        } else {
            clean += er * er;
            ++cleanRows;
        }
    }
    if (cleanRows < 2 * p || !(clean > 0.0)) return false;
    const double variance = clean / cleanRows;
    if (!(((was - now) / variance - gap) / std::sqrt(2.0 * gap) >= st.residualDrop)) return false;
    // No new signal either way: a model of the audio before the event
    // predicts the audio after it across the rebuilt event about as well as
    // its own, and a model of the audio after predicts the audio before.
    constexpr int q = kSideOrder;
    const int w = std::min(st.window, std::min(end + st.window, hi) - end);
    if (w < st.window / 2 || start - st.window < lo) return false;
    if (!EstimateArAutocorrelation(x + start - st.side, st.side, q, a, s.ar)) return true; // silence before: nothing to compare
    const double ownBefore = MeanError(x, start - st.side + q, start, a, q, 1) + 1e-20;
    if (CrossError(x, y + (start - from), start, end, end, end + w, a, q, 1) > st.sideError * ownBefore) return false;
    if (!EstimateArAutocorrelation(x + end, st.side, q, a, s.ar)) return true;
    const double ownAfter = MeanError(x, end, end + st.side - q, a, q, -1) + 1e-20;
    return CrossError(x, y + (start - from), start, end, start - st.window, start, a, q, -1) <= st.sideError * ownAfter;
}

// --- bursts that recur once a period -------------------------------------------------

PeriodicBurstSettings PeriodicBurstSettings::ForRate(int rateHz)
{
    PeriodicBurstSettings s;
    s.minLag = std::max(8, static_cast<int>(0.0015 * rateHz)); // 670 Hz
    s.maxLag = static_cast<int>(0.020 * rateHz);                // 50 Hz
    s.margin = std::max(2, static_cast<int>(0.0001 * rateHz));
    s.likeness = 0.6;
    return s;
}

void PeriodicBurstScratch::Reserve(int rateHz)
{
    const auto st = PeriodicBurstSettings::ForRate(rateHz);
    before.assign(static_cast<std::size_t>(2 * st.maxLag + 2), 0.0);
    after.assign(static_cast<std::size_t>(2 * st.maxLag + 2), 0.0);
}

bool BurstRecursAtPeriod(const float* e, int lo, int hi, int start, int end, const PeriodicBurstSettings& st,
                         PeriodicBurstScratch& s)
{
    const int from = std::max(lo, start - st.margin), to = std::min(hi, end + st.margin);
    const int w = to - from;
    if (w <= 0) return false;
    double own = 0.0;
    for (int t = from; t < to; ++t) own += static_cast<double>(e[t]) * e[t];
    if (!(own > 0.0)) return false;
    const int longest = std::min(2 * st.maxLag + 1, static_cast<int>(s.before.size()) - 1);
    // Correlation with the error `lag` frames away (0 where it leaves [lo, hi)).
    const auto correlate = [&](int dir, std::vector<double>& c) {
        for (int lag = 0; lag <= longest; ++lag) {
            c[static_cast<std::size_t>(lag)] = 0.0;
            const int f = from + dir * lag;
            if (lag < w || f < lo || f + w > hi) continue;
            double xy = 0.0, yy = 0.0;
            for (int i = 0; i < w; ++i) {
                const double y = e[f + i];
                xy += static_cast<double>(e[from + i]) * y;
                yy += y * y;
            }
            if (yy > 0.0) c[static_cast<std::size_t>(lag)] = xy / std::sqrt(own * yy);
        }
    };
    correlate(-1, s.before);
    correlate(1, s.after);
    const auto twice = [&](const std::vector<double>& c, int lag) {
        double best = 0.0;
        for (int l = 2 * lag - 1; l <= std::min(2 * lag + 1, longest); ++l) best = std::max(best, c[static_cast<std::size_t>(l)]);
        return best;
    };
    for (int lag = std::max(st.minLag, w); lag <= st.maxLag && lag <= longest; ++lag) {
        const int repeats = (s.before[static_cast<std::size_t>(lag)] >= st.likeness) + (s.after[static_cast<std::size_t>(lag)] >= st.likeness) +
                            (twice(s.before, lag) >= st.likeness) + (twice(s.after, lag) >= st.likeness);
        if (repeats >= 2) return true;
    }
    return false;
}

} // namespace sv::fx
