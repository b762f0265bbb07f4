// Radix passes shared by the SIMD variants' kernels: the radix-4 pass of a
// span over the blocked split layout, the last passes that write the output
// layout, and the first-stage building blocks. Built from the butterflies of
// simd_butterfly.h, so the same pass gives the same bits in every variant.
#pragma once

#include "simd_butterfly.h"

#include <cstdint>

namespace dsp_simd {
inline namespace DSP_SIMD_ISA_NS {

// The span-4 pass: one table group serves every 16-point group.
template <bool Inv>
void Pass4Span4(float *M, int begin, int end, const float *tw) {
  const Twiddles4 w = LoadTwiddles4(tw);
  for (int g = begin; g < end; g += 16) {
    float *p = M + 2 * g;
    CV x0 = LoadG(p), x1 = LoadG(p + 8), x2 = LoadG(p + 16), x3 = LoadG(p + 24);
    Butterfly4<Inv>(x0, x1, x2, x3, w);
    StoreG(p, x0);
    StoreG(p + 8, x1);
    StoreG(p + 16, x2);
    StoreG(p + 24, x3);
  }
}

// One radix-4 pass of span s over points [begin, end) of M (blocked split,
// 16-byte aligned); tw is the span's table block, restarted for every group.
template <bool Inv>
void Pass4(float *M, int begin, int end, int s, const float *tw) {
  if (s == 4) {
    Pass4Span4<Inv>(M, begin, end, tw);
    return;
  }
  for (int g = begin; g < end; g += 4 * s) {
    float *p = M + 2 * g;
    for (int k = 0; k < s; k += 4) {
      float *p0 = p + 2 * k, *p1 = p0 + 2 * s, *p2 = p1 + 2 * s, *p3 = p2 + 2 * s;
      CV x0 = LoadG(p0), x1 = LoadG(p1), x2 = LoadG(p2), x3 = LoadG(p3);
      Butterfly4<Inv>(x0, x1, x2, x3, tw + 6 * k);
      StoreG(p0, x0);
      StoreG(p1, x1);
      StoreG(p2, x2);
      StoreG(p3, x3);
    }
  }
}

// The output of a last pass: four points interleaved or as a group, scaled
// by f first when Scaled.
template <bool Interleaved, bool Scaled>
inline void Put(float *o, CV v, __m128 f) {
  if (Scaled) v = Scale(v, f);
  if (Interleaved)
    StoreInterleaved(o, v);
  else
    StoreGu(o, v);
}

// Last radix-4 pass (span n/4) from M into out: interleaved or blocked split.
template <bool Inv, bool Interleaved, bool Scaled>
void Last4(const float *M, float *out, int n, const float *tw, __m128 f) {
  const int s = n / 4;
  for (int k = 0; k < s; k += 4) {
    const float *p0 = M + 2 * k;
    CV x0 = LoadG(p0), x1 = LoadG(p0 + 2 * s), x2 = LoadG(p0 + 4 * s), x3 = LoadG(p0 + 6 * s);
    Butterfly4<Inv>(x0, x1, x2, x3, tw + 6 * k);
    float *o = out + 2 * k;
    Put<Interleaved, Scaled>(o, x0, f);
    Put<Interleaved, Scaled>(o + 2 * s, x1, f);
    Put<Interleaved, Scaled>(o + 4 * s, x2, f);
    Put<Interleaved, Scaled>(o + 6 * s, x3, f);
  }
}

// Last radix-2 pass (X0 at k, X1 at k + n/2) from M into out.
template <bool Inv, bool Interleaved, bool Scaled>
void Last2(const float *M, float *out, int n, const float *tw, __m128 f) {
  const int h = n / 2;
  for (int k = 0; k < h; k += 4) {
    const float *t = tw + 2 * k;
    const CV x0 = LoadG(M + 2 * k), x1 = LoadG(M + 2 * (k + h));
    const CV T = Mul<Inv>(x1, _mm_load_ps(t), _mm_load_ps(t + 4));
    Put<Interleaved, Scaled>(out + 2 * k, Add(x0, T), f);
    Put<Interleaved, Scaled>(out + 2 * (k + h), Sub(x0, T), f);
  }
}

// Step i of the pair walk: butterfly 1 on the two neighbours at p0 =
// list[4i] and the two at p0 + n/8 in each quarter; y0, y2 are groups 2i and
// 2i + 1, y1, y3 the groups n/8 further on.
template <bool Inv>
inline void PairStep(const float *src, int n, const int32_t *list, int i, CV &y0, CV &y1, CV &y2, CV &y3) {
  const int q = n / 4, e = n / 8;
  const float *s = src + 2 * list[4 * i];
  Butterfly1<Inv>(LoadPairs(s, e), LoadPairs(s + 2 * (2 * q), e), LoadPairs(s + 2 * q, e),
                  LoadPairs(s + 2 * (3 * q), e), y0, y1, y2, y3);
  Transpose(y0, y1, y2, y3);
}

// Last radix-4 pass with the store and scaling chosen once per call.
template <bool Inv>
void Last4As(const float *M, float *out, int n, const float *tw, bool interleaved, const float *factor) {
  const __m128 f = _mm_set1_ps(factor ? *factor : 1.0f);
  if (interleaved)
    factor ? Last4<Inv, true, true>(M, out, n, tw, f) : Last4<Inv, true, false>(M, out, n, tw, f);
  else
    factor ? Last4<Inv, false, true>(M, out, n, tw, f) : Last4<Inv, false, false>(M, out, n, tw, f);
}

// Butterfly 1 on each of the four quads of 16 consecutive interleaved points
// at p (any alignment); y_r receives the four results of quad r.
template <bool Inv>
inline void QuadButterflies(const float *p, CV &y0, CV &y1, CV &y2, CV &y3) {
  __m128 v[8];
  for (int j = 0; j < 8; ++j) v[j] = _mm_loadu_ps(p + 4 * j);
  auto quadPoint = [&](int lo) -> CV {  // point lo (0..3) of the four quads
    const int h = lo >> 1;              // vector within the quad
    const __m128 a = lo & 1 ? _mm_shuffle_ps(v[h], v[2 + h], _MM_SHUFFLE(3, 2, 3, 2))
                            : _mm_shuffle_ps(v[h], v[2 + h], _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 b = lo & 1 ? _mm_shuffle_ps(v[4 + h], v[6 + h], _MM_SHUFFLE(3, 2, 3, 2))
                            : _mm_shuffle_ps(v[4 + h], v[6 + h], _MM_SHUFFLE(1, 0, 1, 0));
    return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
  };
  Butterfly1<Inv>(quadPoint(0), quadPoint(1), quadPoint(2), quadPoint(3), y0, y1, y2, y3);
  Transpose(y0, y1, y2, y3);
}

// The radix-4 passes of spans sFrom, 4 sFrom, ... over the `points` points
// of M (one transform of n points, or several side by side), each span run
// while a transform of n points holds at least two of its groups. Above
// blockPoints the spans up to 256 run one cache block at a time, firstStage
// (begin, end) first in each block, and the wider spans follow over the
// whole of M; otherwise firstStage(0, points) and every span in turn. The
// blocking changes no result bit.
template <bool Inv, typename FirstStage>
void BlockedPasses(float *M, int points, int n, int sFrom, int blockPoints, const float *tw,
                   FirstStage &&firstStage) {
  auto spans = [&](int begin, int end, int sLast) {
    for (int s = sFrom; s <= sLast && 8 * s <= n; s *= 4) Pass4<Inv>(M, begin, end, s, tw + 2 * s - 8);
  };
  if (points <= blockPoints) {
    firstStage(0, points);
    spans(0, points, n);
    return;
  }
  for (int b = 0; b < points; b += blockPoints) {
    firstStage(b, b + blockPoints);
    spans(b, b + blockPoints, 256);
  }
  for (int s = 1024; 8 * s <= n; s *= 4) Pass4<Inv>(M, 0, points, s, tw + 2 * s - 8);
}

}  // inline namespace DSP_SIMD_ISA_NS
}  // namespace dsp_simd
