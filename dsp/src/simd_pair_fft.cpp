// Pair, split-input and twiddle-pass kernels of variants 3 to 5: a complex
// DFT of 4n points as four DFTs of n points (decimation in time by four)
// and one radix-4 merge.
//
// A pair kernel transforms E0 (the points x(4t)) and E1 (x(4t + 1)) side by
// side in a region of 2n points: the fused first stage and the middle passes
// of the interleaved radix kernel over both halves at once (each pass group
// lies inside one half), then the last pass of each half on its own, leaving
// the blocked split layout. Each half therefore gets exactly the bits the
// interleaved kernel gives for its n points. Called again with the source two
// points further on it yields E2 and E3. The twiddle pass then merges E0..E3.
#include "simd7_fft.h"
#include "simd_butterfly.h"
#include "simd_passes.h"
#include "simd_periphery.h"

namespace dsp_simd7 {
namespace {

using namespace dsp_simd;

constexpr int kPairBlockPoints = 2048;

// Stores the four results of a first-stage step: lane l of y0..y3 is group
// g[l] of the region.
inline void StoreLanes(float *M, CV y0, CV y1, CV y2, CV y3, const int g[4]) {
  Transpose(y0, y1, y2, y3);
  StoreG(M + 8 * g[0], y0);
  StoreG(M + 8 * g[1], y1);
  StoreG(M + 8 * g[2], y2);
  StoreG(M + 8 * g[3], y3);
}

// First stage from interleaved points: step k takes the pair positions
// P = list[2k] and list[2k + 1] (P = 0 for the first) and, for e = 0, 1,
// the butterfly of x(2P + e + q n), q = 0..3, into group 2k (or 2k + 1) of
// E_e (E1 starts n points into the region).
template <bool Inv, bool A>
void PairFirstStage(const float *x, float *M, int n, const int32_t *list) {
  for (int k = 0; k < n / 8; ++k) {
    const int p0 = k == 0 ? 0 : 2 * list[2 * k], p1 = 2 * list[2 * k + 1];
    auto quarter = [&](int q) -> CV {  // x(p0), x(p0 + 1), x(p1), x(p1 + 1) of quarter q
      const float *s = x + 2 * q * n;
      const __m128 v0 = Load4<A>(s + 2 * p0), v1 = Load4<A>(s + 2 * p1);
      return {_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
    };
    CV y0, y1, y2, y3;
    Butterfly1<Inv>(quarter(0), quarter(2), quarter(1), quarter(3), y0, y1, y2, y3);
    const int g[4] = {2 * k, n / 4 + 2 * k, 2 * k + 1, n / 4 + 2 * k + 1};
    StoreLanes(M, y0, y1, y2, y3, g);
  }
}

// First stage from split arrays: step k reads the points p, p + 1, p + 4 and
// p + 5 of each quarter, p = 4 list[2k] = 4 rev(k) (two 8-byte pieces per
// array and quarter): groups k and k + n/8 of E0 and of E1.
template <bool Inv>
void SplitInFirstStage(const float *re, const float *im, float *M, int n, const int32_t *list) {
  for (int k = 0; k < n / 8; ++k) {
    const int p = k == 0 ? 0 : 4 * list[2 * k];
    auto quarter = [&](int q) -> CV {
      const float *r = re + q * n + p, *i = im + q * n + p;
      return {LoadHalves(r, r + 4), LoadHalves(i, i + 4)};
    };
    CV y0, y1, y2, y3;
    Butterfly1<Inv>(quarter(0), quarter(2), quarter(1), quarter(3), y0, y1, y2, y3);
    const int g[4] = {k, n / 4 + k, k + n / 8, n / 4 + k + n / 8};
    StoreLanes(M, y0, y1, y2, y3, g);
  }
}

// Middle passes over both halves, then the last pass of each half from M
// into dst, blocked split.
template <bool Inv>
void PairPasses(float *M, float *dst, int n, const float *tw) {
  BlockedPasses<Inv>(M, 2 * n, n, 4, kPairBlockPoints, tw, [](int, int) {});
  const __m128 one = _mm_set1_ps(1.0f);
  const bool even = __builtin_ctz(unsigned(n)) % 2 == 0;
  for (int h = 0; h < 2; ++h) {
    const float *in = M + 2 * n * h;
    float *out = dst + 2 * n * h;
    if (even)
      Last4<Inv, false, false>(in, out, n, tw + n / 2 - 8, one);
    else
      Last2<Inv, false, false>(in, out, n, tw + n - 8, one);
  }
}

template <bool Inv>
void PermutePairs(const float *src, float *dst, int n, const float *tw, const int32_t *list, float *work) {
  float *M = (src != dst && Aligned16(dst)) ? dst : work;
  if (Aligned16(src))
    PairFirstStage<Inv, true>(src, M, n, list);
  else
    PairFirstStage<Inv, false>(src, M, n, list);
  PairPasses<Inv>(M, dst, n, tw);
}

template <bool Inv>
void SplitInPermute(const float *re, const float *im, float *dst, int n, const float *tw, const int32_t *list) {
  SplitInFirstStage<Inv>(re, im, dst, n, list);
  PairPasses<Inv>(dst, dst, n, tw);
}

// The merge butterfly of lanes k..k+3: quarter r (E_r) times W^(rk); X_q
// receives the result for point k + qL. B is x0 - W^2k x2.
template <bool Inv>
inline void Merge(const float *src, int L, int k, const float *tw, CV X[4], CV &B) {
  const CV x0 = LoadG(src + 2 * k), x1 = LoadG(src + 2 * (L + k)), x2 = LoadG(src + 2 * (2 * L + k)),
           x3 = LoadG(src + 2 * (3 * L + k));
  const Twiddles4 w = LoadTwiddles4(tw + 6 * k);
  const CV T1 = Mul<Inv>(x1, w.c1, w.s1), T2 = Mul<Inv>(x2, w.c2, w.s2), T3 = Mul<Inv>(x3, w.c3, w.s3);
  const CV A = Add(x0, T2), S = Add(T1, T3), D = Sub(T1, T3);
  B = Sub(x0, T2);
  X[0] = Add(A, S);
  X[2] = Sub(A, S);
  X[1] = Inv ? PlusI(B, D) : MinusI(B, D);
  X[3] = Inv ? MinusI(B, D) : PlusI(B, D);
}

// Four points interleaved at p: whole vectors, or 8-byte pieces.
template <bool A>
inline void PutInterleaved(float *p, CV v) {
  Store4<A>(p, _mm_unpacklo_ps(v.re, v.im));
  Store4<A>(p + 4, _mm_unpackhi_ps(v.re, v.im));
}

template <bool Inv, bool A>
void TwiddlePassAs(float *src, float *dst, int L, int count, const float *tw) {
  int k = 0;
  do {
    CV X[4], B;
    Merge<Inv>(src, L, k, tw, X, B);
    // With 8-byte stores the real parts of B are kept in the source group
    // of E0 (the aligned form keeps them in the destination, overwritten by
    // the results); callers may see them there.
    if (!A) _mm_store_ps(src + 2 * k, B.re);
    for (int q = 0; q < 4; ++q) PutInterleaved<A>(dst + 2 * (k + q * L), X[q]);
    k += 4;
  } while (k < count);
}

template <bool Inv>
void TwiddlePass(float *src, float *dst, int L, int count, const float *tw) {
  if (Aligned16(dst))
    TwiddlePassAs<Inv, true>(src, dst, L, count, tw);
  else
    TwiddlePassAs<Inv, false>(src, dst, L, count, tw);
}

template <bool Inv, bool A>
void TwiddlePassCopyAs(const float *src, float *re, float *im, int L, int count, const float *tw) {
  int k = 0;
  do {
    CV X[4], B;
    Merge<Inv>(src, L, k, tw, X, B);
    for (int q = 0; q < 4; ++q) {
      Store4<A>(re + k + q * L, X[q].re);
      Store4<A>(im + k + q * L, X[q].im);
    }
    k += 4;
  } while (k < count);
}

template <bool Inv>
void TwiddlePassCopy(const float *src, float *re, float *im, int L, int count, const float *tw) {
  if (Aligned16(re) && Aligned16(im))
    TwiddlePassCopyAs<Inv, true>(src, re, im, L, count, tw);
  else
    TwiddlePassCopyAs<Inv, false>(src, re, im, L, count, tw);
}

}  // namespace
}  // namespace dsp_simd7

#define DSP_PAIR_KERNEL_ENTRIES(Suffix)                                                                           \
  void DspFftPermutePairsRadixFwd_##Suffix(const float *src, float *dst, int n, const float *twiddles,           \
                                           const int32_t *bitReverseTable, float *work) {                        \
    dsp_simd7::PermutePairs<false>(src, dst, n, twiddles, bitReverseTable, work);                                \
  }                                                                                                               \
  void DspFftPermutePairsRadixInv_##Suffix(const float *src, float *dst, int n, const float *twiddles,           \
                                           const int32_t *bitReverseTable, float *work) {                        \
    dsp_simd7::PermutePairs<true>(src, dst, n, twiddles, bitReverseTable, work);                                 \
  }                                                                                                               \
  void DspFftSplitInPermuteRadixFwd_##Suffix(const float *srcRe, const float *srcIm, float *dst, int n,          \
                                             const float *twiddles, const int32_t *bitReverseTable) {            \
    dsp_simd7::SplitInPermute<false>(srcRe, srcIm, dst, n, twiddles, bitReverseTable);                           \
  }                                                                                                               \
  void DspFftSplitInPermuteRadixInv_##Suffix(const float *srcRe, const float *srcIm, float *dst, int n,          \
                                             const float *twiddles, const int32_t *bitReverseTable) {            \
    dsp_simd7::SplitInPermute<true>(srcRe, srcIm, dst, n, twiddles, bitReverseTable);                            \
  }                                                                                                               \
  void DspFftTwiddlePassFwd_##Suffix(float *src, float *dst, int L, int count, const float *tw) {                 \
    dsp_simd7::TwiddlePass<false>(src, dst, L, count, tw);                                                        \
  }                                                                                                               \
  void DspFftTwiddlePassInv_##Suffix(float *src, float *dst, int L, int count, const float *tw) {                 \
    dsp_simd7::TwiddlePass<true>(src, dst, L, count, tw);                                                         \
  }                                                                                                               \
  void DspFftTwiddlePassCopyFwd_##Suffix(const float *src, float *dstRe, float *dstIm, int L, int count,         \
                                         const float *tw) {                                                      \
    dsp_simd7::TwiddlePassCopy<false>(src, dstRe, dstIm, L, count, tw);                                           \
  }                                                                                                               \
  void DspFftTwiddlePassCopyInv_##Suffix(const float *src, float *dstRe, float *dstIm, int L, int count,         \
                                         const float *tw) {                                                      \
    dsp_simd7::TwiddlePassCopy<true>(src, dstRe, dstIm, L, count, tw);                                            \
  }

DSP_PAIR_KERNEL_ENTRIES(Ssse3)
DSP_PAIR_KERNEL_ENTRIES(Sse41)
DSP_PAIR_KERNEL_ENTRIES(Avx)
