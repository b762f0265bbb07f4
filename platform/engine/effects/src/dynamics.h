#pragma once
// Level detection and gain smoothing shared by the dynamic processor, the
// limiter and the multiband compressor. Every piece keeps its memory in
// buffers sized by Init (outside a run) and counts samples, so its output
// does not depend on how a run is cut into blocks.
#include <cstdint>
#include <vector>

#include "dsp.h"

namespace sv::fx {

// Highest value of the last `window` samples (a monotonic queue in a ring:
// amortised constant time per sample).
class SlidingMax {
public:
    void Init(int window)
    {
        window_ = std::max(1, window);
        val_.assign(static_cast<std::size_t>(window_ + 1), 0.0f);
        idx_.assign(val_.size(), 0);
        Clear();
    }
    void Clear() { head_ = size_ = 0; n_ = 0; }
    float Push(float x)
    {
        // Ring indices wrap by comparison: no division per sample.
        const std::size_t cap = val_.size();
        while (size_ > 0) {
            std::size_t back = head_ + size_ - 1;
            if (back >= cap) back -= cap;
            if (val_[back] > x) break;
            --size_;
        }
        std::size_t at = head_ + size_;
        if (at >= cap) at -= cap;
        val_[at] = x;
        idx_[at] = n_;
        ++size_;
        if (idx_[head_] <= n_ - window_) {
            if (++head_ == cap) head_ = 0;
            --size_;
        }
        ++n_;
        return val_[head_];
    }
    // The highest value in the window now (0 before the first Push).
    float Front() const { return size_ > 0 ? val_[head_] : 0.0f; }
    // `count` pushes of x when every value in the window already equals x
    // (Front() == x after at least one push): each would answer x and leave
    // only the newest x queued, which this does at once.
    void PushSteady(float x, int count)
    {
        n_ += count;
        head_ = 0;
        size_ = 1;
        val_[0] = x;
        idx_[0] = n_ - 1;
    }

private:
    std::vector<float> val_;
    std::vector<std::int64_t> idx_;
    std::size_t head_ = 0, size_ = 0;
    std::int64_t n_ = 0;
    int window_ = 1;
};

// The smallest of the last `window` samples.
class SlidingMin {
public:
    void Init(int window) { max_.Init(window); }
    void Clear() { max_.Clear(); }
    float Push(float x) { return -max_.Push(-x); }
    float Front() const { return -max_.Front(); }
    void PushSteady(float x, int count) { max_.PushSteady(-x, count); }

private:
    SlidingMax max_;
};

// Mean of the last `window` samples; the running sum is summed anew at every
// turn of the ring so that rounding cannot drift over hours.
class SlidingMean {
public:
    void Init(int window)
    {
        ring_.assign(static_cast<std::size_t>(std::max(1, window)), 0.0);
        inv_ = 1.0 / static_cast<double>(ring_.size());
        Clear();
    }
    void Clear()
    {
        std::fill(ring_.begin(), ring_.end(), 0.0);
        pos_ = 0;
        sum_ = 0.0;
        ones_ = 0;
    }
    double Push(double x)
    {
        ones_ = x == 1.0 ? ones_ + 1 : 0;
        sum_ += x - ring_[pos_];
        ring_[pos_] = x;
        if (++pos_ == ring_.size()) {
            pos_ = 0;
            sum_ = 0.0;
            for (double v : ring_) sum_ += v;
        }
        return std::max(0.0, sum_) * inv_;
    }
    // True when the ring holds only ones and its sum is exactly the window:
    // every further Push(1.0) then answers Mean() and changes nothing but
    // the position (a new sum of the ring gives the same whole number).
    bool SteadyAtOne() const { return ones_ >= ring_.size() && sum_ == static_cast<double>(ring_.size()); }
    double Mean() const { return std::max(0.0, sum_) * inv_; }
    // `count` pushes of 1.0 while SteadyAtOne().
    void PushOnes(int count)
    {
        ones_ += static_cast<std::size_t>(count);
        pos_ = (pos_ + static_cast<std::size_t>(count)) % ring_.size();
    }

private:
    std::vector<double> ring_;
    std::size_t pos_ = 0;
    std::size_t ones_ = 0; // pushes of exactly 1.0 since the last other value
    double sum_ = 0.0;
    double inv_ = 1.0; // 1 / window: a product per sample instead of a division
};

// One-pole smoothing of a gain change in dB with separate attack and
// release time constants (63 % of a step in that time).
struct GainSmoother {
    double state = 0.0;
    double attackCoef = 0.0, releaseCoef = 0.0;
    // Compressors attack towards more reduction; expanders and gates attack
    // when they open (towards less).
    bool attackDown = true;

    static double Coef(double ms, double rateHz) { return std::exp(-1.0 / (std::max(ms, 1e-3) * 0.001 * rateHz)); }
    void SetTimes(double attackMs, double releaseMs, double rateHz)
    {
        attackCoef = Coef(attackMs, rateHz);
        releaseCoef = Coef(releaseMs, rateHz);
    }
    double Run(double target)
    {
        const bool attack = attackDown ? target < state : target > state;
        const double c = attack ? attackCoef : releaseCoef;
        state = target + (state - target) * c;
        if (std::abs(state - target) < 1e-9) state = target;
        return state;
    }
};

} // namespace sv::fx
