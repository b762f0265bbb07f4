// Complex radix passes of the SSE2 variant (1): radix-4 decimation in time
// with no radix-2 pass and no cache blocking.
//
// Schedule for n = 2^m points:
// - m even: a radix-4 first stage without twiddles (fused: bit reversal and
//   the butterfly; separate: a radix-16 step over 16 consecutive bit-reversed
//   points), radix-4 passes of span 4 (16 after the radix-16 step), 16, 64, ...
//   and a last radix-4 pass of span n/4. This is the newest variants' road
//   without the blocking, so it runs their unblocked passes (the same bits).
// - m odd: a radix-8 first stage (the radix-4 butterfly, then the two 4-point
//   halves of each 8 points joined with the 2 pi k/8 twiddles), radix-4 passes
//   of span 8, 32, 128, ... and a last radix-4 pass of span n/4. The radix-8
//   joining replaces the final radix-2 pass of the other variants, so the
//   last bits differ from theirs.
//
// The inverse kernels are the forward ones with conjugated twiddles and the
// roles of -i and +i exchanged; at 16 points the fused inverse takes a fixed
// path of its own (same bits).
//
// Twiddle table: one radix-4 block per pass that reads twiddles, in pass
// order without gaps; the block of span s starts at float 2s - 8 (m even) or
// 2s - 16 (m odd).
#include "simd7_fft.h"

#include "simd_butterfly.h"
#include "simd_passes.h"

namespace dsp_simd7 {
namespace {

using namespace dsp_simd;

// Twiddle block of span s in the table of an odd order.
inline const float *OddBlock(const float *tw, int s) { return tw + 2 * s - 16; }

// Middle passes of span 8, 32, ... while two groups remain, then the last
// pass of span n/4 (odd orders).
template <bool Inv>
void OddPasses(float *M, float *out, int n, const float *tw, bool interleaved, const float *factor) {
  for (int s = 8; 8 * s <= n; s *= 4) Pass4<Inv>(M, 0, n, s, OddBlock(tw, s));
  Last4As<Inv>(M, out, n, OddBlock(tw, n / 4), interleaved, factor);
}

// Fused radix-8 first stage: step i gathers two neighbours at p0 = list[4i]
// and two at p0 + n/8 from each quarter (the bit-reversed points of groups
// 2i, 2i + 1, 2i + n/8 and 2i + 1 + n/8), runs the radix-4 butterfly and
// joins groups 2i, 2i + 1 and 2i + n/8, 2i + 1 + n/8 into two 8-point
// transforms.
template <bool Inv>
void FirstStage8(const float *src, float *M, int n, const int32_t *list) {
  const int e = n / 8;
  for (int i = 0; i < n / 16; ++i) {
    CV y0, y1, y2, y3;
    PairStep<Inv>(src, n, list, i, y0, y1, y2, y3);
    Join8<Inv>(y0, y2);
    Join8<Inv>(y1, y3);
    StoreG(M + 8 * (2 * i), y0);
    StoreG(M + 8 * (2 * i + 1), y2);
    StoreG(M + 8 * (2 * i + e), y1);
    StoreG(M + 8 * (2 * i + 1 + e), y3);
  }
}

// Separate radix-8 first stage: per 16 consecutive bit-reversed points, the
// radix-4 butterfly on each quad, then two 8-point joinings.
template <bool Inv>
void Radix8(const float *buf, float *M, int n) {
  for (int g = 0; g < n; g += 16) {
    CV y0, y1, y2, y3;
    QuadButterflies<Inv>(buf + 2 * g, y0, y1, y2, y3);
    Join8<Inv>(y0, y1);
    Join8<Inv>(y2, y3);
    StoreG4(M + 2 * g, y0, y1, y2, y3);
  }
}

// The inverse 16-point transform on a fixed path: the points gathered in
// bit-reversed order, the radix-4 butterflies and the span-4 pass in
// registers, 8-byte stores; no intermediate buffer. The same butterflies as
// the general road, so the same bits.
void Inverse16(const float *src, float *dst, const float *twiddles, const float *factor) {
  static constexpr int kRev4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  alignas(16) float x[32];
  for (int j = 0; j < 16; ++j) {
    x[2 * j] = src[2 * kRev4[j]];
    x[2 * j + 1] = src[2 * kRev4[j] + 1];
  }
  CV y[4];
  QuadButterflies<true>(x, y[0], y[1], y[2], y[3]);
  Butterfly4<true>(y[0], y[1], y[2], y[3], twiddles);
  const __m128 f = _mm_set1_ps(factor ? *factor : 1.0f);
  for (int r = 0; r < 4; ++r) {
    if (factor) y[r] = Scale(y[r], f);
    const __m128 lo = _mm_unpacklo_ps(y[r].re, y[r].im), hi = _mm_unpackhi_ps(y[r].re, y[r].im);
    float *o = dst + 8 * r;
    _mm_storel_pi(reinterpret_cast<__m64 *>(o), lo);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 2), lo);
    _mm_storel_pi(reinterpret_cast<__m64 *>(o + 4), hi);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(o + 6), hi);
  }
}

template <bool Inv>
void PermuteRadixSse2(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor) {
  if (Inv && n == 16) {
    Inverse16(src, dst, twiddles, factor);
    return;
  }
  const int m = __builtin_ctz(unsigned(n));
  if (m % 2 == 0 || n == 8) {
    // The direct 8-point path, and for even orders the unblocked radix-4
    // road.
    PermuteRadix<Inv>(src, dst, n, twiddles, list, work, factor, kShapeUnblocked);
    return;
  }
  float *M = (src != dst && Aligned16(dst)) ? dst : work;
  FirstStage8<Inv>(src, M, n, list);
  OddPasses<Inv>(M, dst, n, twiddles, true, factor);
}

template <bool Inv>
void RadixPassesSse2(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  const int m = __builtin_ctz(unsigned(n));
  if (m % 2 == 0) {
    RadixPasses<Inv>(buf, n, twiddles, work, flag, factor, kShapeUnblocked);
    return;
  }
  float *M = Aligned16(buf) ? buf : work;
  Radix8<Inv>(buf, M, n);
  OddPasses<Inv>(M, buf, n, twiddles, flag == 1, factor);
}

}  // namespace

const RadixKernels kRadixSse2 = {PermuteRadixSse2<false>, PermuteRadixSse2<true>, RadixPassesSse2<false>,
                                 RadixPassesSse2<true>};

}  // namespace dsp_simd7

DSP_RADIX_ENTRIES(Sse2, dsp_simd7::kRadixSse2)
