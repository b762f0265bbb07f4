// Split-format complex FFT kernels of the SIMD variants (1 to 5): the radix
// road of the interleaved kernels with a first stage that reads two float
// arrays and a last pass that writes two. In split format a vector holds the
// real (or imaginary) parts of four consecutive points, so the fused first
// stage reads four neighbours per quarter as whole vectors and needs only the
// 4x4 transpose into the blocked split layout, and the last pass stores its
// vectors as they come.
//
// One implementation, parameterised by the variant's shape: the cache block
// (2048 points for variants 3 to 5, 1024 for SSE3, none for SSE2) and the
// SSE2 variant's road for odd orders (a radix-2 step of span 4 right after
// the first stage, radix-4 passes from span 8 on its own twiddle layout, and
// always a radix-4 last pass).
#include "simd7_fft.h"
#include "simd_butterfly.h"
#include "simd_passes.h"
#include "simd_periphery.h"

namespace dsp_simd7 {
namespace {

using namespace dsp_simd;

struct SplitShape {
  int blockPoints;
  bool sse2;              // radix-2 step first for odd orders, own twiddle layout
  bool wholeFirstStage;   // in-place kernels: radix-16 stage over all points before the blocks
};
constexpr SplitShape kSplitNewest{2048, false, false};
constexpr SplitShape kSplitSse3{1024, false, true};
constexpr SplitShape kSplitSse2{1 << 30, true, false};

template <bool A>
inline void PutSplit(float *re, float *im, int k, CV v) {
  Store4<A>(re + k, v.re);
  Store4<A>(im + k, v.im);
}

// Fused first stage: step i reads the four points from r = rev_m(4i) on in
// each quarter (one vector per array and quarter); point r + l gives group
// i + n/8 * {0, 1, 1/2, 3/2}[l] of M.
template <bool Inv, bool A>
void FirstStageSplit(const float *re, const float *im, float *M, int n, const int32_t *list) {
  const int q = n / 4;
  const int to[4] = {0, n / 8, n / 16, 3 * n / 16};
  for (int i = 0; i < n / 16; ++i) {
    const int r = i == 0 ? 0 : 2 * list[4 * i];
    auto at = [&](int off) -> CV { return {Load4<A>(re + r + off), Load4<A>(im + r + off)}; };
    CV y0, y1, y2, y3;
    Butterfly1<Inv>(at(0), at(2 * q), at(q), at(3 * q), y0, y1, y2, y3);
    Transpose(y0, y1, y2, y3);
    StoreG(M + 8 * (i + to[0]), y0);
    StoreG(M + 8 * (i + to[1]), y1);
    StoreG(M + 8 * (i + to[2]), y2);
    StoreG(M + 8 * (i + to[3]), y3);
  }
}

// The four quads of 16 consecutive points of the arrays (any alignment):
// u_j holds point j of each quad.
inline void QuadPoints(const float *re, const float *im, CV u[4]) {
  for (int r = 0; r < 4; ++r) u[r] = {LoadHalves(re + 4 * r, re + 4 * r + 2), LoadHalves(im + 4 * r, im + 4 * r + 2)};
  Transpose(u[0], u[1], u[2], u[3]);
}

// Radix-16 first stage of the in-place kernels over points [begin, end):
// butterfly 1 on the four quads, then the span-4 pass.
template <bool Inv>
void Radix16Split(const float *re, const float *im, float *M, int begin, int end, const float *tw4) {
  for (int g = begin; g < end; g += 16) {
    CV u[4], y0, y1, y2, y3;
    QuadPoints(re + g, im + g, u);
    Butterfly1<Inv>(u[0], u[1], u[2], u[3], y0, y1, y2, y3);
    Transpose(y0, y1, y2, y3);
    Butterfly4<Inv>(y0, y1, y2, y3, tw4);
    StoreG4(M + 2 * g, y0, y1, y2, y3);
  }
}

// SSE2, odd orders, in-place kernels: radix-8 first stage (butterfly 1 on
// each quad, then two joinings) over all points.
template <bool Inv>
void Radix8Split(const float *re, const float *im, float *M, int n) {
  for (int g = 0; g < n; g += 16) {
    CV u[4], y0, y1, y2, y3;
    QuadPoints(re + g, im + g, u);
    Butterfly1<Inv>(u[0], u[1], u[2], u[3], y0, y1, y2, y3);
    Transpose(y0, y1, y2, y3);
    Join8<Inv>(y0, y1);
    Join8<Inv>(y2, y3);
    StoreG4(M + 2 * g, y0, y1, y2, y3);
  }
}

// SSE2, odd orders: the radix-2 step of span 4 in place over M.
template <bool Inv>
void Radix2Span4(float *M, int n) {
  for (int g = 0; g < n; g += 8) {
    float *p = M + 2 * g;
    CV E = LoadG(p), O = LoadG(p + 8);
    Join8<Inv>(E, O);
    StoreG(p, E);
    StoreG(p + 8, O);
  }
}

// Twiddle block of span s in the SSE2 table of an odd order.
inline const float *OddBlock(const float *tw, int s) { return tw + 2 * s - 16; }

// SSE2, odd orders: radix-4 passes from span 8 while two groups remain.
template <bool Inv>
void OddMiddlePasses(float *M, int n, const float *tw) {
  for (int s = 8; 8 * s <= n; s *= 4) Pass4<Inv>(M, 0, n, s, OddBlock(tw, s));
}

template <bool Inv, bool A>
void Last4Split(const float *M, float *re, float *im, int n, const float *tw) {
  const int s = n / 4;
  for (int k = 0; k < s; k += 4) {
    const float *p0 = M + 2 * k;
    CV x0 = LoadG(p0), x1 = LoadG(p0 + 2 * s), x2 = LoadG(p0 + 4 * s), x3 = LoadG(p0 + 6 * s);
    Butterfly4<Inv>(x0, x1, x2, x3, tw + 6 * k);
    PutSplit<A>(re, im, k, x0);
    PutSplit<A>(re, im, k + s, x1);
    PutSplit<A>(re, im, k + 2 * s, x2);
    PutSplit<A>(re, im, k + 3 * s, x3);
  }
}

template <bool Inv, bool A>
void Last2Split(const float *M, float *re, float *im, int n, const float *tw) {
  const int h = n / 2;
  for (int k = 0; k < h; k += 4) {
    const float *t = tw + 2 * k;
    const CV x0 = LoadG(M + 2 * k), x1 = LoadG(M + 2 * (k + h));
    const CV T = Mul<Inv>(x1, _mm_load_ps(t), _mm_load_ps(t + 4));
    PutSplit<A>(re, im, k, Add(x0, T));
    PutSplit<A>(re, im, k + h, Sub(x0, T));
  }
}

// Last pass into the arrays: radix-4 for even m (and always for SSE2),
// radix-2 for odd m; 16-byte stores when both arrays allow them.
template <bool Inv>
void LastSplit(const SplitShape &shape, const float *M, float *re, float *im, int n, const float *tw) {
  const bool aligned = Aligned16(re) && Aligned16(im);
  const bool even = __builtin_ctz(unsigned(n)) % 2 == 0;
  if (shape.sse2 || even) {
    const float *block = even ? tw + n / 2 - 8 : OddBlock(tw, n / 4);
    aligned ? Last4Split<Inv, true>(M, re, im, n, block) : Last4Split<Inv, false>(M, re, im, n, block);
  } else {
    aligned ? Last2Split<Inv, true>(M, re, im, n, tw + n - 8) : Last2Split<Inv, false>(M, re, im, n, tw + n - 8);
  }
}

template <bool Inv>
void PermuteSplit(const SplitShape &shape, const float *srcRe, const float *srcIm, float *dstRe, float *dstIm, int n,
                  const float *tw, const int32_t *list, float *work) {
  if (n == 8) {
    float z[16];
    for (int j = 0; j < 8; ++j) {
      z[2 * j] = srcRe[j];
      z[2 * j + 1] = srcIm[j];
    }
    Direct8Points<Inv>(z, z);
    for (int j = 0; j < 8; ++j) {
      dstRe[j] = z[2 * j];
      dstIm[j] = z[2 * j + 1];
    }
    return;
  }
  float *M = work;
  if (Aligned16(srcRe) && Aligned16(srcIm))
    FirstStageSplit<Inv, true>(srcRe, srcIm, M, n, list);
  else
    FirstStageSplit<Inv, false>(srcRe, srcIm, M, n, list);
  if (shape.sse2 && __builtin_ctz(unsigned(n)) % 2 == 1) {
    Radix2Span4<Inv>(M, n);
    OddMiddlePasses<Inv>(M, n, tw);
  } else {
    BlockedPasses<Inv>(M, n, n, 4, shape.blockPoints, tw, [](int, int) {});
  }
  LastSplit<Inv>(shape, M, dstRe, dstIm, n, tw);
}

template <bool Inv>
void RadixSplit(const SplitShape &shape, float *re, float *im, int n, const float *tw, float *work) {
  float *M = work;
  if (shape.sse2 && __builtin_ctz(unsigned(n)) % 2 == 1) {
    Radix8Split<Inv>(re, im, M, n);
    OddMiddlePasses<Inv>(M, n, tw);
  } else if (shape.wholeFirstStage) {
    Radix16Split<Inv>(re, im, M, 0, n, tw);
    BlockedPasses<Inv>(M, n, n, 16, shape.blockPoints, tw, [](int, int) {});
  } else {
    BlockedPasses<Inv>(M, n, n, 16, shape.blockPoints, tw,
                       [&](int begin, int end) { Radix16Split<Inv>(re, im, M, begin, end, tw); });
  }
  LastSplit<Inv>(shape, M, re, im, n, tw);
}

}  // namespace
}  // namespace dsp_simd7

#define DSP_SPLIT_CPLX_ENTRIES(Suffix, shape)                                                                     \
  void DspCplxFftSplitPermuteRadixFwd_##Suffix(const float *srcRe, const float *srcIm, float *dstRe,             \
                                               float *dstIm, int n, const float *twiddles,                       \
                                               const int32_t *bitReverseTable, float *work) {                    \
    dsp_simd7::PermuteSplit<false>(shape, srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);       \
  }                                                                                                               \
  void DspCplxFftSplitPermuteRadixInv_##Suffix(const float *srcRe, const float *srcIm, float *dstRe,             \
                                               float *dstIm, int n, const float *twiddles,                       \
                                               const int32_t *bitReverseTable, float *work) {                    \
    dsp_simd7::PermuteSplit<true>(shape, srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);        \
  }                                                                                                               \
  void DspCplxFftSplitRadixFwd_##Suffix(float *re, float *im, int n, const float *twiddles, float *work) {        \
    dsp_simd7::RadixSplit<false>(shape, re, im, n, twiddles, work);                                               \
  }                                                                                                               \
  void DspCplxFftSplitRadixInv_##Suffix(float *re, float *im, int n, const float *twiddles, float *work) {        \
    dsp_simd7::RadixSplit<true>(shape, re, im, n, twiddles, work);                                                \
  }

DSP_SPLIT_CPLX_ENTRIES(Sse2, dsp_simd7::kSplitSse2)
DSP_SPLIT_CPLX_ENTRIES(Sse3, dsp_simd7::kSplitSse3)
DSP_SPLIT_CPLX_ENTRIES(Ssse3, dsp_simd7::kSplitNewest)
DSP_SPLIT_CPLX_ENTRIES(Sse41, dsp_simd7::kSplitNewest)
DSP_SPLIT_CPLX_ENTRIES(Avx, dsp_simd7::kSplitNewest)
