#pragma once
// Linear-phase half-band filters for 2x up- and down-sampling stages: the
// distortion runs its waveshaper at 8x through three of them, the equalizer
// and the phono filter run their biquads at 2x where the base rate would
// bend their curves near the Nyquist frequency.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace sv::fx {

inline constexpr double kStopbandDb = 110.0;

inline double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The audio band kept, as a fraction of the base rate (20 kHz at 44.1 kHz).
inline constexpr double kAudioBand = 0.4535;

// Half-band low-pass of 4K+3 taps (Kaiser window) at the higher rate of a 2x
// stage, passing up to passEdge (a fraction of that rate) and stopping from
// 1/2 - passEdge, attenuating the stopband by stopbandDb. Returns the taps at even positions; the odd ones are zero
// but the centre, which is 1/2.
inline std::vector<float> DesignHalfband(double passEdge, double stopbandDb = kStopbandDb)
{
    const double A = stopbandDb;
    const double beta = 0.1102 * (A - 8.7);
    const double transition = 0.5 - 2.0 * passEdge;
    int taps = static_cast<int>(std::ceil((A - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition))) + 1;
    while (taps % 4 != 3) ++taps;
    const int c = (taps - 1) / 2;
    std::vector<double> h(static_cast<std::size_t>(taps));
    double sum = 0.0;
    for (int n = 0; n < taps; ++n) {
        const double k = n - c;
        const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * k / 2.0) / (std::numbers::pi * k / 2.0);
        const double r = 2.0 * n / (taps - 1) - 1.0;
        h[static_cast<std::size_t>(n)] = 0.5 * sinc * BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(beta);
        if ((n - c) % 2 != 0) sum += h[static_cast<std::size_t>(n)];
    }
    // The even phase alone must pass DC at 1/2, like the centre tap.
    std::vector<float> even;
    for (int n = 0; n < taps; n += 2) even.push_back(static_cast<float>(h[static_cast<std::size_t>(n)] * 0.5 / sum));
    return even;
}

// A history of the last N values kept twice, so the newest N are always
// contiguous (oldest first) without wrapping.
class History {
public:
    void Init(int n)
    {
        n_ = n;
        buf_.assign(static_cast<std::size_t>(2 * n), 0.0f);
        pos_ = 0;
    }
    void Clear() { std::fill(buf_.begin(), buf_.end(), 0.0f); pos_ = 0; }
    void Push(float x)
    {
        buf_[static_cast<std::size_t>(pos_)] = x;
        buf_[static_cast<std::size_t>(pos_ + n_)] = x;
        if (++pos_ == n_) pos_ = 0;
    }
    const float* Window() const { return buf_.data() + pos_; } // oldest .. newest
    float Newest(int age) const { return Window()[n_ - 1 - age]; }

private:
    std::vector<float> buf_;
    int n_ = 1, pos_ = 0;
};

inline float Dot(const float* taps, const float* window, int n)
{
    // Taps are symmetric, so the window need not be reversed.
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        a0 += taps[k] * window[k];
        a1 += taps[k + 1] * window[k + 1];
        a2 += taps[k + 2] * window[k + 2];
        a3 += taps[k + 3] * window[k + 3];
    }
    for (; k < n; ++k) a0 += taps[k] * window[k];
    return (a0 + a1) + (a2 + a3);
}

// One 2x stage for one channel: up (one in, two out) and down (two in, one out).
struct Stage {
    const std::vector<float>* taps = nullptr;
    int k = 0; // centre delay of the even phase in input samples
    History upHist, downEven, downOdd;

    void Init(const std::vector<float>& t)
    {
        taps = &t;
        const int n = static_cast<int>(t.size());
        k = n / 2 - 1; // n = 2K + 2 even taps of a 4K + 3 filter
        upHist.Init(n);
        downEven.Init(n);
        downOdd.Init(k + 2);
    }
    void Clear()
    {
        upHist.Clear();
        downEven.Clear();
        downOdd.Clear();
    }
    void Up(float x, float* out2)
    {
        upHist.Push(x);
        const int n = static_cast<int>(taps->size());
        out2[0] = 2.0f * Dot(taps->data(), upHist.Window(), n);
        out2[1] = upHist.Newest(k);
    }
    float Down(const float* in2)
    {
        downEven.Push(in2[0]);
        downOdd.Push(in2[1]);
        const int n = static_cast<int>(taps->size());
        return Dot(taps->data(), downEven.Window(), n) + 0.5f * downOdd.Newest(k + 1);
    }
    // Round-trip delay in samples of this stage's higher rate.
    int Delay() const { return 2 * (2 * k + 1); }
};

// Room past the end of a block history for vector loops that run over it.
inline constexpr int kFirLanes = 32;

// Values of a signal at some rate kept with `keep` samples of history in
// front: fill Fresh(), use Data(), then Advance() moves the newest `keep`
// to the front.
class BlockHistory {
public:
    void Init(int keep, int maxCount)
    {
        keep_ = keep;
        buf_.assign(static_cast<std::size_t>(keep + maxCount + 2 * kFirLanes), 0.0f);
    }
    void Clear() { std::fill(buf_.begin(), buf_.end(), 0.0f); }
    float* Fresh() { return buf_.data() + keep_; }
    const float* Data() const { return buf_.data(); }
    void Advance(int count)
    {
        if (keep_ > 0) std::memmove(buf_.data(), buf_.data() + count, static_cast<std::size_t>(keep_) * sizeof(float));
    }

private:
    std::vector<float> buf_;
    int keep_ = 0;
};

} // namespace sv::fx
