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

// Block forms of the same 2x stages for one channel: each output is computed
// from its own window alone, eight at a time (vectorised), so a run gives the
// same samples however it is cut into blocks.
inline constexpr int kFirLanes = 32;

// out[i] = sum_k taps[k] in[i + k] for i below count rounded up to the lanes;
// the taps are symmetric and even in number, so pairs of inputs share a
// product. `in` holds that many outputs plus taps - 1 values. Two
// accumulators of W lanes run side by side; every output sums its products
// in the same order whichever lane it falls in.
#define SV_FX_FIR_KERNEL(W)                                                        \
    using V = float __attribute__((vector_size((W) * sizeof(float))));            \
    const int half = n / 2;                                                        \
    for (int i = 0; i < count; i += 2 * (W)) {                                     \
        V acc0{}, acc1{};                                                          \
        for (int k = 0; k < half; ++k) {                                           \
            V a0, b0, a1, b1;                                                      \
            std::memcpy(&a0, in + i + k, sizeof a0);                               \
            std::memcpy(&b0, in + i + n - 1 - k, sizeof b0);                       \
            std::memcpy(&a1, in + i + (W) + k, sizeof a1);                         \
            std::memcpy(&b1, in + i + (W) + n - 1 - k, sizeof b1);                 \
            acc0 += taps[k] * (a0 + b0);                                           \
            acc1 += taps[k] * (a1 + b1);                                           \
        }                                                                          \
        std::memcpy(out + i, &acc0, sizeof acc0);                                  \
        std::memcpy(out + i + (W), &acc1, sizeof acc1);                            \
    }

inline void FirBlockBase(const float* taps, int n, const float* in, int count, float* out) { SV_FX_FIR_KERNEL(4) }
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) inline void FirBlockAvx2(const float* taps, int n, const float* in, int count, float* out)
{
    SV_FX_FIR_KERNEL(8)
}
__attribute__((target("avx512f"))) inline void FirBlockAvx512(const float* taps, int n, const float* in, int count, float* out)
{
    SV_FX_FIR_KERNEL(16)
}
#endif
#undef SV_FX_FIR_KERNEL

inline void FirBlock(const float* taps, int n, const float* in, int count, float* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx512) {
        FirBlockAvx512(taps, n, in, count, out);
        return;
    }
    if (avx2) {
        FirBlockAvx2(taps, n, in, count, out);
        return;
    }
#endif
    FirBlockBase(taps, n, in, count, out);
}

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

struct BlockStage {
    const std::vector<float>* taps = nullptr;
    int n = 0, k = 0;
    BlockHistory up, downEven, downOdd;
    std::vector<float> sum;

    // maxCount: the most lower-rate samples one call handles.
    void Init(const std::vector<float>& t, int maxCount)
    {
        taps = &t;
        n = static_cast<int>(t.size());
        k = n / 2 - 1;
        up.Init(n - 1, maxCount);
        downEven.Init(n - 1, maxCount);
        downOdd.Init(n - 1, maxCount);
        sum.assign(static_cast<std::size_t>(maxCount + kFirLanes), 0.0f);
    }
    void Clear()
    {
        up.Clear();
        downEven.Clear();
        downOdd.Clear();
    }
    // count in, 2 count out. `in` may be InputSlot() (nothing to copy).
    float* InputSlot() { return up.Fresh(); }
    void Up(const float* in, int count, float* out)
    {
        if (in != up.Fresh()) std::copy_n(in, count, up.Fresh());
        FirBlock(taps->data(), n, up.Data(), count, sum.data());
        const float* delayed = up.Data() + (n - 1 - k);
        for (int i = 0; i < count; ++i) {
            out[2 * i] = 2.0f * sum[static_cast<std::size_t>(i)];
            out[2 * i + 1] = delayed[i];
        }
        up.Advance(count);
    }
    // 2 count in, count out (split as DownSplit does when `odd` is given).
    void Down(const float* in, int count, float* out, float* nextOdd = nullptr)
    {
        float* even = downEven.Fresh();
        float* odd = downOdd.Fresh();
        for (int i = 0; i < count; ++i) {
            even[i] = in[2 * i];
            odd[i] = in[2 * i + 1];
        }
        DownSplit(count, out, nextOdd);
    }
    // Down from the even and odd inputs already in EvenSlot() and OddSlot();
    // with `odd` the outputs go alternately to `out` and `odd` (the next
    // stage's slots).
    float* EvenSlot() { return downEven.Fresh(); }
    float* OddSlot() { return downOdd.Fresh(); }
    void DownSplit(int count, float* out, float* odd)
    {
        FirBlock(taps->data(), n, downEven.Data(), count, sum.data());
        const float* delayed = downOdd.Data() + (n - 1 - (k + 1));
        if (odd) {
            for (int i = 0; i < count / 2; ++i) {
                out[i] = sum[static_cast<std::size_t>(2 * i)] + 0.5f * delayed[2 * i];
                odd[i] = sum[static_cast<std::size_t>(2 * i + 1)] + 0.5f * delayed[2 * i + 1];
            }
        } else {
            for (int i = 0; i < count; ++i) out[i] = sum[static_cast<std::size_t>(i)] + 0.5f * delayed[i];
        }
        downEven.Advance(count);
        downOdd.Advance(count);
    }
};

} // namespace sv::fx
