// Complex radix passes of variants 3 to 5: radix-4 decimation in time on four
// points per vector, in the blocked split layout between passes.
//
// Schedule for n = 2^m points: a first stage without twiddles (fused: bit
// reversal and a radix-4 butterfly, two or four neighbours a quarter a step;
// separate: a radix-16 step over 16 consecutive bit-reversed points, which is
// that butterfly followed by the span-4 pass), radix-4 passes of span 4, 16,
// 64, ... while at least two groups remain, and a last pass that is radix-4
// (m even) or radix-2 (m odd) and writes the output layout. Above the cache
// block (2048 or 1024 points) the passes of span 4 to 256 run one block at a
// time.
//
// Twiddle table (built with the record): the radix-4 block of span s starts at
// float 2s - 8 and holds per four k the cos and -sin of k, 2k and 3k times
// 2 pi / 4s; for odd m a radix-2 block at float n - 8 holds cos and -sin of
// 2 pi k / n. The inverse passes read the same tables with every twiddle
// conjugated and the roles of -i and +i exchanged.
#include "simd7_fft.h"
#include "simd_periphery.h"

#include "simd_butterfly.h"
#include "simd_passes.h"

#include <bit>

namespace dsp_simd7 {
namespace {

using namespace dsp_simd;

// The radix-4 passes of spans sFrom, 4 sFrom, ... up to sLast (and while at
// least two groups of the n points remain) over [begin, end).
template <bool Inv>
void Spans(float *M, int begin, int end, int n, int sFrom, int sLast, const float *tw) {
  for (int s = sFrom; s <= sLast && 8 * s <= n; s *= 4) Pass4<Inv>(M, begin, end, s, tw + 2 * s - 8);
}

// Fused first stage: group q of M receives the butterfly of the points
// p, p + n/2, p + n/4, p + 3n/4 with p = rev_m(4q). Step i reads two
// neighbours at p0 = list[4i] and two at p0 + n/8 in each quarter.
template <bool Inv>
void FirstStage(const float *src, float *M, int n, const int32_t *list) {
  const int e = n / 8;
  for (int i = 0; i < n / 16; ++i) {
    CV y0, y1, y2, y3;
    PairStep<Inv>(src, n, list, i, y0, y1, y2, y3);
    StoreG(M + 8 * (2 * i), y0);
    StoreG(M + 8 * (2 * i + e), y1);
    StoreG(M + 8 * (2 * i + 1), y2);
    StoreG(M + 8 * (2 * i + 1 + e), y3);
  }
}

// The pair walk with the span-4 pass done while the groups are in
// registers: steps 2j and 2j + 1 fill groups 4j .. 4j + 3 and the four
// groups n/8 further on, two whole 16-point runs. n >= 32.
template <bool Inv>
void FirstStageSpan4(const float *src, float *M, int n, const int32_t *list, const float *tw4) {
  const int e = n / 8;
  for (int j = 0; j < n / 32; ++j) {
    CV a0, a1, a2, a3, b0, b1, b2, b3;
    PairStep<Inv>(src, n, list, 2 * j, a0, b0, a1, b1);
    PairStep<Inv>(src, n, list, 2 * j + 1, a2, b2, a3, b3);
    Butterfly4<Inv>(a0, a1, a2, a3, tw4);
    float *o = M + 8 * (4 * j);
    StoreG(o, a0);
    StoreG(o + 8, a1);
    StoreG(o + 16, a2);
    StoreG(o + 24, a3);
    Butterfly4<Inv>(b0, b1, b2, b3, tw4);
    o += 8 * e;
    StoreG(o, b0);
    StoreG(o + 8, b1);
    StoreG(o + 16, b2);
    StoreG(o + 24, b3);
  }
}

// Butterfly 1 with lanes = the four groups of a block, then the span-4 pass
// on those groups, stored as four consecutive groups.
template <bool Inv>
inline void Block16(CV a, CV b, CV c, CV d, const float *tw4, float *o) {
  CV y0, y1, y2, y3;
  Butterfly1<Inv>(a, b, c, d, y0, y1, y2, y3);
  Transpose(y0, y1, y2, y3);
  Butterfly4<Inv>(y0, y1, y2, y3, tw4);
  StoreG(o, y0);
  StoreG(o + 8, y1);
  StoreG(o + 16, y2);
  StoreG(o + 24, y3);
}

// The quad walk of the fused first stage: step i reads the four points from
// p0 = 2 list[4i] on in each quarter (two whole 16-byte pairs, so each cache
// line of the source is visited twice rather than four times); point p0 + t
// of the butterfly goes to group i + t', t' = 0, n/8, n/16, 3n/16 for t = 0..3.
template <bool Inv>
void FirstStageQuad(const float *src, float *M, int n, const int32_t *list) {
  const int q = n / 4;
  const int to[4] = {0, n / 8, n / 16, 3 * n / 16};
  auto quarter = [&](const float *s) -> CV {  // points s[0..3] as four lanes
    const __m128 v0 = _mm_loadu_ps(s), v1 = _mm_loadu_ps(s + 4);
    return {_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
  };
  for (int i = 0; i < n / 16; ++i) {
    const float *s = src + 4 * list[4 * i];
    CV y0, y1, y2, y3;
    Butterfly1<Inv>(quarter(s), quarter(s + 2 * (2 * q)), quarter(s + 2 * q), quarter(s + 2 * (3 * q)), y0, y1, y2,
                    y3);
    Transpose(y0, y1, y2, y3);
    StoreG(M + 8 * (i + to[0]), y0);
    StoreG(M + 8 * (i + to[1]), y1);
    StoreG(M + 8 * (i + to[2]), y2);
    StoreG(M + 8 * (i + to[3]), y3);
  }
}

// Radix-16 first stage of the separate kernel over points [begin, end): 16
// consecutive bit-reversed points a step, butterfly 1 on their four quads and
// the span-4 pass, results as four groups of M.
template <bool Inv>
void Radix16(const float *buf, float *M, int begin, int end, const float *tw4) {
  for (int g = begin; g < end; g += 16) {
    CV y0, y1, y2, y3;
    QuadButterflies<Inv>(buf + 2 * g, y0, y1, y2, y3);
    Butterfly4<Inv>(y0, y1, y2, y3, tw4);
    float *o = M + 2 * g;
    StoreG(o, y0);
    StoreG(o + 8, y1);
    StoreG(o + 16, y2);
    StoreG(o + 24, y3);
  }
}

// Radix-4 passes from span sFrom while at least two groups remain, run one
// cache block (1024 or 2048 points) at a time above that size; the separate
// kernel's radix-16 stage runs per block too.
template <bool Inv>
void MiddlePasses(const float *buf, float *M, int n, const float *tw, bool separate, int sFrom, int kBlock) {
  auto upTo = [&](int begin, int end, int sLast) {
    if (separate) Radix16<Inv>(buf, M, begin, end, tw);
    Spans<Inv>(M, begin, end, n, sFrom, sLast, tw);
  };
  if (n <= kBlock) {
    upTo(0, n, n);
    return;
  }
  // Each block ends with whole 1024-point transforms (spans 4 to 256).
  for (int b = 0; b < n; b += kBlock) upTo(b, b + kBlock, 256);
  Spans<Inv>(M, 0, n, n, 1024, n, tw);
}

template <bool Inv, bool Interleaved, bool Scaled>
void LastPassAs(const float *M, float *out, int n, const float *tw, __m128 f) {
  if (__builtin_ctz(unsigned(n)) % 2 == 0)
    Last4<Inv, Interleaved, Scaled>(M, out, n, tw + n / 2 - 8, f);
  else
    Last2<Inv, Interleaved, Scaled>(M, out, n, tw + n - 8, f);
}

// Last pass: radix-4 (m even) or radix-2 (m odd), interleaved or blocked split
// output, times factor when given.
template <bool Inv>
void LastPass(const float *M, float *out, int n, const float *tw, bool interleaved, const float *factor) {
  const __m128 f = _mm_set1_ps(factor ? *factor : 1.0f);
  if (interleaved)
    factor ? LastPassAs<Inv, true, true>(M, out, n, tw, f) : LastPassAs<Inv, true, false>(M, out, n, tw, f);
  else
    factor ? LastPassAs<Inv, false, true>(M, out, n, tw, f) : LastPassAs<Inv, false, false>(M, out, n, tw, f);
}

// Direct 8-point transform (even and odd 4-point halves, then the 2 pi k/8
// twiddles of the constant block).
template <bool Inv>
void Direct8(const float *src, float *dst) {
  struct C {
    float re, im;
  };
  auto bfly = [](C a, C b, C c, C d, C *y) {
    const C A{a.re + b.re, a.im + b.im}, B{a.re - b.re, a.im - b.im};
    const C Cc{c.re + d.re, c.im + d.im}, D{c.re - d.re, c.im - d.im};
    y[0] = {A.re + Cc.re, A.im + Cc.im};
    y[2] = {A.re - Cc.re, A.im - Cc.im};
    const C minus{B.re + D.im, B.im - D.re}, plus{B.re - D.im, B.im + D.re};
    y[1] = Inv ? plus : minus;
    y[3] = Inv ? minus : plus;
  };
  C x[8];
  for (int j = 0; j < 8; ++j) x[j] = {src[2 * j], src[2 * j + 1]};
  C E[4], O[4];
  bfly(x[0], x[4], x[2], x[6], E);
  bfly(x[1], x[5], x[3], x[7], O);
  // cos and -sin of 2 pi k / 8 with c one unit above the nearest float.
  const float c = std::bit_cast<float>(0x3F3504F4u);
  const float cs[4] = {1.0f, c, 0.0f, -c}, sn[4] = {0.0f, -c, -1.0f, -c};
  for (int k = 0; k < 4; ++k) {
    const float tre = Inv ? O[k].re * cs[k] + O[k].im * sn[k] : O[k].re * cs[k] - O[k].im * sn[k];
    const float tim = Inv ? O[k].im * cs[k] - O[k].re * sn[k] : O[k].im * cs[k] + O[k].re * sn[k];
    dst[2 * k] = E[k].re + tre;
    dst[2 * k + 1] = E[k].im + tim;
    dst[2 * k + 8] = E[k].re - tre;
    dst[2 * k + 9] = E[k].im - tim;
  }
}

}  // namespace

template <bool Inverse>
void PermuteRadix(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                  const float *factor, const RadixShape &shape) {
  if (n == 8) {
    Direct8<Inverse>(src, dst);
    if (factor)
      for (int i = 0; i < 16; ++i) dst[i] = dst[i] * *factor;
    return;
  }
  float *M = (src != dst && Aligned16(dst)) ? dst : work;
  if (n >= 32 && n <= shape.blockPoints) {  // larger: the span-4 pass runs per block
    FirstStageSpan4<Inverse>(src, M, n, list, twiddles);
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 16, shape.blockPoints);
  } else if (n >= shape.quadFrom) {
    FirstStageQuad<Inverse>(src, M, n, list);
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 4, shape.blockPoints);
  } else {
    FirstStage<Inverse>(src, M, n, list);
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 4, shape.blockPoints);
  }
  LastPass<Inverse>(M, dst, n, twiddles, true, factor);
}

template <bool Inverse>
void RadixPasses(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor,
                 const RadixShape &shape) {
  float *M = Aligned16(buf) ? buf : work;
  MiddlePasses<Inverse>(buf, M, n, twiddles, true, 16, shape.blockPoints);
  LastPass<Inverse>(M, buf, n, twiddles, flag == 1, factor);
}

template <bool Inverse>
void Direct8Points(const float *src, float *dst) {
  Direct8<Inverse>(src, dst);
}
template void Direct8Points<false>(const float *, float *);
template void Direct8Points<true>(const float *, float *);

template void PermuteRadix<false>(const float *, float *, int, const float *, const int32_t *, float *,
                                  const float *, const RadixShape &);
template void PermuteRadix<true>(const float *, float *, int, const float *, const int32_t *, float *,
                                 const float *, const RadixShape &);
template void RadixPasses<false>(float *, int, const float *, float *, int, const float *, const RadixShape &);
template void RadixPasses<true>(float *, int, const float *, float *, int, const float *, const RadixShape &);

}  // namespace dsp_simd7

#define DSP_SIMD7_RADIX_ENTRIES(Suffix)                                                                      \
  void DspFftPermuteRadixFwd_##Suffix(const float *src, float *dst, int n, const float *twiddles,            \
                                      const int32_t *bitReverseTable, float *work) {                         \
    dsp_simd7::PermuteRadix<false>(src, dst, n, twiddles, bitReverseTable, work);                            \
  }                                                                                                          \
  void DspFftPermuteRadixInv_##Suffix(const float *src, float *dst, int n, const float *twiddles,            \
                                      const int32_t *bitReverseTable, float *work) {                         \
    dsp_simd7::PermuteRadix<true>(src, dst, n, twiddles, bitReverseTable, work);                             \
  }                                                                                                          \
  void DspFftRadixPassesFwd_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag) {       \
    dsp_simd7::RadixPasses<false>(buf, n, twiddles, work, flag);                                             \
  }                                                                                                          \
  void DspFftRadixPassesInv_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag) {       \
    dsp_simd7::RadixPasses<true>(buf, n, twiddles, work, flag);                                              \
  }

DSP_SIMD7_RADIX_ENTRIES(Ssse3)
DSP_SIMD7_RADIX_ENTRIES(Sse41)
DSP_SIMD7_RADIX_ENTRIES(Avx)
