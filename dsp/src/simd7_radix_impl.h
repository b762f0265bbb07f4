// The complex radix road of variants 3 to 5 (and of the SSE3 variant with its
// own shape), as templates with internal linkage: simd7_radix.cpp builds them
// with SSE encodings for every variant, simd7_radix_vex.cpp once more with VEX
// encodings for the AVX-class variant. See simd7_radix.cpp for the schedule
// and the table layout.
#pragma once

#include "simd7_fft.h"
#include "simd_butterfly.h"
#include "simd_passes.h"

#include <bit>
#ifdef __AVX__
#include <immintrin.h>
#endif

namespace dsp_simd7 {
namespace {

using namespace dsp_simd;

// The radix-4 passes of spans sFrom, 4 sFrom, ... up to sLast (and while at
// least two groups of the n points remain) over [begin, end).
#ifdef __AVX__
// The VEX build's radix-4 pass: two pass groups at once in 256-bit
// registers (the low half one group, the high half the group 4s points on),
// sharing one twiddle group per k. Lane by lane the same operations as Pass4,
// so the same bits. The 256-bit building blocks below only look like their
// 128-bit twins in simd_butterfly.h: other registers and intrinsics, which
// exist only in this file's VEX build, so they stay apart.
struct CV8 {
  __m256 re, im;
};
inline CV8 Add8(CV8 a, CV8 b) { return {_mm256_add_ps(a.re, b.re), _mm256_add_ps(a.im, b.im)}; }
inline CV8 Sub8(CV8 a, CV8 b) { return {_mm256_sub_ps(a.re, b.re), _mm256_sub_ps(a.im, b.im)}; }
template <bool Inv>
inline CV8 Mul8(CV8 x, __m256 c, __m256 s) {
  if (Inv)
    return {_mm256_add_ps(_mm256_mul_ps(x.re, c), _mm256_mul_ps(x.im, s)),
            _mm256_sub_ps(_mm256_mul_ps(x.im, c), _mm256_mul_ps(x.re, s))};
  return {_mm256_sub_ps(_mm256_mul_ps(x.re, c), _mm256_mul_ps(x.im, s)),
          _mm256_add_ps(_mm256_mul_ps(x.im, c), _mm256_mul_ps(x.re, s))};
}
inline CV8 MinusI8(CV8 v, CV8 q) { return {_mm256_add_ps(v.re, q.im), _mm256_sub_ps(v.im, q.re)}; }
inline CV8 PlusI8(CV8 v, CV8 q) { return {_mm256_sub_ps(v.re, q.im), _mm256_add_ps(v.im, q.re)}; }
inline __m256 Pair8(const float *lo, const float *hi) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(lo)), _mm_load_ps(hi), 1);
}
// A group (four real parts, then four imaginary parts) is 32 bytes, 16-byte
// aligned: whole 256-bit moves, the halves exchanged in registers.
inline CV8 LoadG8(const float *lo, const float *hi) {
  const __m256 a = _mm256_loadu_ps(lo), b = _mm256_loadu_ps(hi);
  return {_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31)};
}
inline void StoreG8(float *lo, float *hi, CV8 v) {
  _mm256_storeu_ps(lo, _mm256_permute2f128_ps(v.re, v.im, 0x20));
  _mm256_storeu_ps(hi, _mm256_permute2f128_ps(v.re, v.im, 0x31));
}
struct Twiddles8 {
  __m256 c1, s1, c2, s2, c3, s3;
};
inline Twiddles8 LoadTwiddles8(const float *tw) {
  auto b = [](const float *p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(p)); };
  return {b(tw), b(tw + 4), b(tw + 8), b(tw + 12), b(tw + 16), b(tw + 20)};
}
template <bool Inv>
inline void Butterfly4x8(CV8 &x0, CV8 &x1, CV8 &x2, CV8 &x3, const Twiddles8 &w) {
  const CV8 t1 = Mul8<Inv>(x2, w.c1, w.s1);
  const CV8 t2 = Mul8<Inv>(x1, w.c2, w.s2);
  const CV8 t3 = Mul8<Inv>(x3, w.c3, w.s3);
  const CV8 P = Add8(t1, t3), Q = Sub8(t1, t3), U = Add8(x0, t2), V = Sub8(x0, t2);
  x0 = Add8(U, P);
  x2 = Sub8(U, P);
  x1 = Inv ? PlusI8(V, Q) : MinusI8(V, Q);
  x3 = Inv ? MinusI8(V, Q) : PlusI8(V, Q);
}

// One butterfly column k of two pass groups, at p (group g) and p + 8s
// floats (group g + 1).
template <bool Inv>
inline void Column8(float *p, int s, const Twiddles8 &w) {
  float *q = p + 8 * s;
  CV8 x0 = LoadG8(p, q), x1 = LoadG8(p + 2 * s, q + 2 * s), x2 = LoadG8(p + 4 * s, q + 4 * s),
      x3 = LoadG8(p + 6 * s, q + 6 * s);
  Butterfly4x8<Inv>(x0, x1, x2, x3, w);
  StoreG8(p, q, x0);
  StoreG8(p + 2 * s, q + 2 * s, x1);
  StoreG8(p + 4 * s, q + 4 * s, x2);
  StoreG8(p + 6 * s, q + 6 * s, x3);
}

template <bool Inv>
void Pass4Wide(float *M, int begin, int end, int s, const float *tw) {
  if ((end - begin) / (4 * s) % 2 != 0) {
    Pass4<Inv>(M, begin, end, s, tw);
    return;
  }
  if (s == 4) {
    const Twiddles8 w = LoadTwiddles8(tw);
    for (int g = begin; g < end; g += 32) Column8<Inv>(M + 2 * g, 4, w);
    return;
  }
  for (int g = begin; g < end; g += 8 * s)
    for (int k = 0; k < s; k += 4) Column8<Inv>(M + 2 * (g + k), s, LoadTwiddles8(tw + 6 * k));
}

// Butterfly 1 and the 4x4 transposes on two steps at once (halves).
template <bool Inv>
inline void Butterfly1x8(CV8 a, CV8 b, CV8 c, CV8 d, CV8 &y0, CV8 &y1, CV8 &y2, CV8 &y3) {
  const CV8 A = Add8(a, b), B = Sub8(a, b), C = Add8(c, d), D = Sub8(c, d);
  y0 = Add8(A, C);
  y2 = Sub8(A, C);
  y1 = Inv ? PlusI8(B, D) : MinusI8(B, D);
  y3 = Inv ? MinusI8(B, D) : PlusI8(B, D);
}
inline void Transpose8(__m256 &r0, __m256 &r1, __m256 &r2, __m256 &r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
  const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
// LoadPairs of two steps: the low half from lo, the high half from hi.
inline CV8 LoadPairs8(const float *lo, const float *hi, int gap) {
  auto two = [](const float *a, const float *b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
  };
  const __m256 v0 = two(lo, hi), v1 = two(lo + 2 * gap, hi + 2 * gap);
  return {_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
}
// PairStep for the steps iLo (low halves) and iHi (high halves).
template <bool Inv>
inline void PairStep8(const float *src, int n, const int32_t *list, int iLo, int iHi, CV8 &y0, CV8 &y1, CV8 &y2,
                      CV8 &y3) {
  const int q = n / 4, e = n / 8;
  const float *a = src + 2 * list[4 * iLo], *b = src + 2 * list[4 * iHi];
  Butterfly1x8<Inv>(LoadPairs8(a, b, e), LoadPairs8(a + 4 * q, b + 4 * q, e), LoadPairs8(a + 2 * q, b + 2 * q, e),
                    LoadPairs8(a + 6 * q, b + 6 * q, e), y0, y1, y2, y3);
  Transpose8(y0.re, y1.re, y2.re, y3.re);
  Transpose8(y0.im, y1.im, y2.im, y3.im);
}

// FirstStageQuad on two of its steps at once: steps i (low halves) and i + 1
// (high halves) fill neighbouring groups.
template <bool Inv>
void FirstStageQuadWide(const float *src, float *M, int n, const int32_t *list) {
  const int q = n / 4;
  const int to[4] = {0, n / 8, n / 16, 3 * n / 16};
  auto quarter = [](const float *a, const float *b) -> CV8 {
    auto two = [](const float *x, const float *y) {
      return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x)), _mm_loadu_ps(y), 1);
    };
    const __m256 v0 = two(a, b), v1 = two(a + 4, b + 4);
    return {_mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
  };
  for (int i = 0; i < n / 16; i += 2) {
    const float *a = src + 4 * list[4 * i], *b = src + 4 * list[4 * i + 4];
    CV8 y[4];
    Butterfly1x8<Inv>(quarter(a, b), quarter(a + 4 * q, b + 4 * q), quarter(a + 2 * q, b + 2 * q),
                      quarter(a + 6 * q, b + 6 * q), y[0], y[1], y[2], y[3]);
    Transpose8(y[0].re, y[1].re, y[2].re, y[3].re);
    Transpose8(y[0].im, y[1].im, y[2].im, y[3].im);
    for (int l = 0; l < 4; ++l) {
      float *o = M + 8 * (i + to[l]);
      StoreG8(o, o + 8, y[l]);
    }
  }
}

// FirstStageSpan4 on two of its steps at once: steps j (low halves) and
// j + 1 (high halves) fill groups 4j .. 4j + 7 and the eight n/8 further on.
// n >= 64.
template <bool Inv>
void FirstStageSpan4Wide(const float *src, float *M, int n, const int32_t *list, const float *tw4) {
  const int e = n / 8;
  const Twiddles8 w = LoadTwiddles8(tw4);
  for (int j = 0; j < n / 32; j += 2) {
    CV8 a0, a1, a2, a3, b0, b1, b2, b3;
    PairStep8<Inv>(src, n, list, 2 * j, 2 * j + 2, a0, b0, a1, b1);
    PairStep8<Inv>(src, n, list, 2 * j + 1, 2 * j + 3, a2, b2, a3, b3);
    Butterfly4x8<Inv>(a0, a1, a2, a3, w);
    float *o = M + 8 * (4 * j);
    StoreG8(o, o + 32, a0);
    StoreG8(o + 8, o + 40, a1);
    StoreG8(o + 16, o + 48, a2);
    StoreG8(o + 24, o + 56, a3);
    Butterfly4x8<Inv>(b0, b1, b2, b3, w);
    o += 8 * e;
    StoreG8(o, o + 32, b0);
    StoreG8(o + 8, o + 40, b1);
    StoreG8(o + 16, o + 48, b2);
    StoreG8(o + 24, o + 56, b3);
  }
}
#endif

template <bool Inv>
void Spans(float *M, int begin, int end, int n, int sFrom, int sLast, const float *tw) {
#ifdef __AVX__
  for (int s = sFrom; s <= sLast && 8 * s <= n; s *= 4) Pass4Wide<Inv>(M, begin, end, s, tw + 2 * s - 8);
#else
  for (int s = sFrom; s <= sLast && 8 * s <= n; s *= 4) Pass4<Inv>(M, begin, end, s, tw + 2 * s - 8);
#endif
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
    StoreG4(o, a0, a1, a2, a3);
    Butterfly4<Inv>(b0, b1, b2, b3, tw4);
    o += 8 * e;
    StoreG4(o, b0, b1, b2, b3);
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
  StoreG4(o, y0, y1, y2, y3);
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
    StoreG4(M + 2 * g, y0, y1, y2, y3);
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

#ifdef __AVX__
// The VEX build's interleaved last passes: butterflies k and k + 4 in the
// two halves, lane by lane the same operations (and the same scaling) as
// Last4 and Last2.
template <bool Scaled>
inline void PutInterleaved8(float *o, CV8 v, __m256 f) {
  if (Scaled) v = {_mm256_mul_ps(v.re, f), _mm256_mul_ps(v.im, f)};
  const __m256 a = _mm256_unpacklo_ps(v.re, v.im), b = _mm256_unpackhi_ps(v.re, v.im);
  _mm256_storeu_ps(o, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(a, b, 0x31));
}

template <bool Inv, bool Scaled>
void Last4Wide(const float *M, float *out, int n, const float *tw, __m128 f) {
  const int s = n / 4;
  const __m256 f8 = _mm256_set_m128(f, f);
  for (int k = 0; k < s; k += 8) {
    const float *p0 = M + 2 * k;
    CV8 x0 = LoadG8(p0, p0 + 8), x1 = LoadG8(p0 + 2 * s, p0 + 2 * s + 8), x2 = LoadG8(p0 + 4 * s, p0 + 4 * s + 8),
        x3 = LoadG8(p0 + 6 * s, p0 + 6 * s + 8);
    const float *a = tw + 6 * k;
    const Twiddles8 w{Pair8(a, a + 24),      Pair8(a + 4, a + 28),  Pair8(a + 8, a + 32),
                      Pair8(a + 12, a + 36), Pair8(a + 16, a + 40), Pair8(a + 20, a + 44)};
    Butterfly4x8<Inv>(x0, x1, x2, x3, w);
    float *o = out + 2 * k;
    PutInterleaved8<Scaled>(o, x0, f8);
    PutInterleaved8<Scaled>(o + 2 * s, x1, f8);
    PutInterleaved8<Scaled>(o + 4 * s, x2, f8);
    PutInterleaved8<Scaled>(o + 6 * s, x3, f8);
  }
}

template <bool Inv, bool Scaled>
void Last2Wide(const float *M, float *out, int n, const float *tw, __m128 f) {
  const int h = n / 2;
  const __m256 f8 = _mm256_set_m128(f, f);
  for (int k = 0; k < h; k += 8) {
    const float *t = tw + 2 * k;
    const CV8 x0 = LoadG8(M + 2 * k, M + 2 * k + 8), x1 = LoadG8(M + 2 * (k + h), M + 2 * (k + h) + 8);
    const CV8 T = Mul8<Inv>(x1, Pair8(t, t + 8), Pair8(t + 4, t + 12));
    PutInterleaved8<Scaled>(out + 2 * k, Add8(x0, T), f8);
    PutInterleaved8<Scaled>(out + 2 * (k + h), Sub8(x0, T), f8);
  }
}
#endif

template <bool Inv, bool Interleaved, bool Scaled>
void LastPassAs(const float *M, float *out, int n, const float *tw, __m128 f) {
#ifdef __AVX__
  if (Interleaved && n >= 64) {
    if (__builtin_ctz(unsigned(n)) % 2 == 0)
      Last4Wide<Inv, Scaled>(M, out, n, tw + n / 2 - 8, f);
    else
      Last2Wide<Inv, Scaled>(M, out, n, tw + n - 8, f);
    return;
  }
#endif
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


// The fused first stage and the middle passes of the permuting kernel into
// M (n >= 16); the last pass is the caller's.
template <bool Inverse>
void FirstAndMiddlePasses(const float *src, float *M, int n, const float *twiddles, const int32_t *list,
                          const RadixShape &shape) {
  if (n >= 32 && n <= shape.blockPoints) {  // larger: the span-4 pass runs per block
#ifdef __AVX__
    if (n >= 64)
      FirstStageSpan4Wide<Inverse>(src, M, n, list, twiddles);
    else
#endif
      FirstStageSpan4<Inverse>(src, M, n, list, twiddles);
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 16, shape.blockPoints);
  } else if (n >= shape.quadFrom) {
#ifdef __AVX__
    FirstStageQuadWide<Inverse>(src, M, n, list);
#else
    FirstStageQuad<Inverse>(src, M, n, list);
#endif
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 4, shape.blockPoints);
  } else {
    FirstStage<Inverse>(src, M, n, list);
    MiddlePasses<Inverse>(nullptr, M, n, twiddles, false, 4, shape.blockPoints);
  }
}

template <bool Inverse>
void PermuteRadixBody(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const RadixShape &shape) {
  if (n == 8) {
    Direct8<Inverse>(src, dst);
    if (factor)
      for (int i = 0; i < 16; ++i) dst[i] = dst[i] * *factor;
    return;
  }
  float *M = (src != dst && Aligned16(dst)) ? dst : work;
  FirstAndMiddlePasses<Inverse>(src, M, n, twiddles, list, shape);
  LastPass<Inverse>(M, dst, n, twiddles, true, factor);
}

// ---- the forward last pass fused with the real split ----------------------------
//
// The real FFT's forward road ends with the last radix pass (Z, n points)
// followed by the real split, which pairs point k with n - k. Here each step
// of the last pass takes butterfly k0 from the bottom and its mirror k1 =
// span - 4 - k0 from the top: lanes 1..3 of a group's mirror partners lie in
// the mirror group, lane 0's in the group one step back, which is kept in
// registers. The split then runs on the values in registers, with the same
// operations as the separate split (the same bits), and only the finished
// bins are stored.

// The last pass's butterfly at k: Z at k + q span + l, q = 0..Q-1, times f
// when Scaled (as the separate last pass stores them).
template <int Q, bool Scaled>
inline void LastButterflyFwd(const float *M, int k, int span, const float *tw, __m128 f, CV O[4]) {
  if (Q == 4) {
    O[0] = LoadG(M + 2 * k);
    O[1] = LoadG(M + 2 * (k + span));
    O[2] = LoadG(M + 2 * (k + 2 * span));
    O[3] = LoadG(M + 2 * (k + 3 * span));
    Butterfly4<false>(O[0], O[1], O[2], O[3], tw + 6 * k);
  } else {
    const CV x0 = LoadG(M + 2 * k), x1 = LoadG(M + 2 * (k + span));
    const CV T = Mul<false>(x1, _mm_load_ps(tw + 2 * k), _mm_load_ps(tw + 2 * k + 4));
    O[0] = Add(x0, T);
    O[1] = Sub(x0, T);
  }
  if (Scaled)
    for (int q = 0; q < Q; ++q) O[q] = Scale(O[q], f);
}

// The mirror partners of the four points k..k+3 (lane l: point n - k - l):
// lane 0 from `back` (lane 0), lanes 1..3 from `mirror` lanes 3..1.
inline CV MirrorOf(CV mirror, CV back) {
  auto one = [](__m128 m, __m128 b) { return _mm_move_ss(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 2, 3, 0)), b); };
  return {one(mirror.re, back.re), one(mirror.im, back.im)};
}

// The split of the points k..k+3 (A) with their partners (B): bins k..k+3
// stored at dst, bins n-k-3..n-k (the lanes reversed) after them. The table
// holds the cos and -sin of the points 4j+2, 4j+1, 4j+4, 4j+3 at floats 8j
// on.
inline void SplitStore(float *dst, int n, int k, CV A, CV B, const float *table) {
  const int j = k / 4;
  const float *cur = table + 8 * j, *prv = j > 0 ? cur - 8 : cur;
  auto natural = [](__m128 p, __m128 c) {  // (p2, c1, c0, c3)
    const __m128 u = _mm_shuffle_ps(p, c, _MM_SHUFFLE(1, 1, 2, 2));
    return _mm_shuffle_ps(u, c, _MM_SHUFFLE(3, 0, 2, 0));
  };
  const __m128 c = natural(_mm_load_ps(prv), _mm_load_ps(cur));
  const __m128 s = natural(_mm_load_ps(prv + 4), _mm_load_ps(cur + 4));
  const __m128 d = _mm_sub_ps(A.re, B.re), g = _mm_add_ps(A.im, B.im);
  const __m128 l = _mm_add_ps(_mm_mul_ps(g, c), _mm_mul_ps(d, s));
  const __m128 h = _mm_sub_ps(_mm_mul_ps(s, g), _mm_mul_ps(c, d));
  StoreInterleaved(dst + 2 * k, {_mm_add_ps(B.re, l), _mm_sub_ps(h, B.im)});
  const __m128 ur = _mm_sub_ps(A.re, l), ui = _mm_sub_ps(h, A.im);
  StoreInterleaved(dst + 2 * (n - k - 3), {_mm_shuffle_ps(ur, ur, _MM_SHUFFLE(0, 1, 2, 3)),
                                           _mm_shuffle_ps(ui, ui, _MM_SHUFFLE(0, 1, 2, 3))});
}

#ifdef __AVX__
// The VEX build runs the steps after the first two halves at a time: the
// low halves the bottom butterfly k0 and its split, the high halves the
// mirror butterfly k1 and the split of the group one step back from the top.
// Lane by lane the same operations as LastButterflyFwd and SplitStore.
template <int Q, bool Scaled>
inline void LastButterflyFwd8(const float *M, int kLo, int kHi, int span, const float *tw, __m256 f, CV8 O[4]) {
  auto at = [&](int q) { return LoadG8(M + 2 * (kLo + q * span), M + 2 * (kHi + q * span)); };
  if (Q == 4) {
    O[0] = at(0);
    O[1] = at(1);
    O[2] = at(2);
    O[3] = at(3);
    const float *a = tw + 6 * kLo, *b = tw + 6 * kHi;
    const Twiddles8 w{Pair8(a, b),      Pair8(a + 4, b + 4),   Pair8(a + 8, b + 8),
                      Pair8(a + 12, b + 12), Pair8(a + 16, b + 16), Pair8(a + 20, b + 20)};
    Butterfly4x8<false>(O[0], O[1], O[2], O[3], w);
  } else {
    const CV8 x0 = at(0), x1 = at(1);
    const float *a = tw + 2 * kLo, *b = tw + 2 * kHi;
    const CV8 T = Mul8<false>(x1, Pair8(a, b), Pair8(a + 4, b + 4));
    O[0] = Add8(x0, T);
    O[1] = Sub8(x0, T);
  }
  if (Scaled)
    for (int q = 0; q < Q; ++q) O[q] = {_mm256_mul_ps(O[q].re, f), _mm256_mul_ps(O[q].im, f)};
}

inline CV8 MirrorOf8(CV8 mirror, CV8 back) {
  auto one = [](__m256 m, __m256 b) {
    return _mm256_blend_ps(_mm256_shuffle_ps(m, m, _MM_SHUFFLE(1, 2, 3, 0)), b, 0x11);
  };
  return {one(mirror.re, back.re), one(mirror.im, back.im)};
}

// Four interleaved points from each half: the low half's at lo, the high
// half's at hi.
inline void StoreInterleaved8(float *lo, float *hi, __m256 re, __m256 im) {
  const __m256 a = _mm256_unpacklo_ps(re, im), b = _mm256_unpackhi_ps(re, im);
  _mm256_storeu_ps(lo, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_storeu_ps(hi, _mm256_permute2f128_ps(a, b, 0x31));
}

inline void SplitStore8(float *dst, int n, int kLo, int kHi, CV8 A, CV8 B, const float *table) {
  const float *curLo = table + 8 * (kLo / 4), *curHi = table + 8 * (kHi / 4);
  const float *prvLo = kLo >= 4 ? curLo - 8 : curLo, *prvHi = kHi >= 4 ? curHi - 8 : curHi;
  auto natural = [](__m256 p, __m256 c) {
    const __m256 u = _mm256_shuffle_ps(p, c, _MM_SHUFFLE(1, 1, 2, 2));
    return _mm256_shuffle_ps(u, c, _MM_SHUFFLE(3, 0, 2, 0));
  };
  auto two = [](const float *a, const float *b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(a)), _mm_load_ps(b), 1);
  };
  const __m256 c = natural(two(prvLo, prvHi), two(curLo, curHi));
  const __m256 s = natural(two(prvLo + 4, prvHi + 4), two(curLo + 4, curHi + 4));
  const __m256 d = _mm256_sub_ps(A.re, B.re), g = _mm256_add_ps(A.im, B.im);
  const __m256 l = _mm256_add_ps(_mm256_mul_ps(g, c), _mm256_mul_ps(d, s));
  const __m256 h = _mm256_sub_ps(_mm256_mul_ps(s, g), _mm256_mul_ps(c, d));
  StoreInterleaved8(dst + 2 * kLo, dst + 2 * kHi, _mm256_add_ps(B.re, l), _mm256_sub_ps(h, B.im));
  const __m256 ur = _mm256_sub_ps(A.re, l), ui = _mm256_sub_ps(h, A.im);
  StoreInterleaved8(dst + 2 * (n - kLo - 3), dst + 2 * (n - kHi - 3),
                    _mm256_shuffle_ps(ur, ur, _MM_SHUFFLE(0, 1, 2, 3)),
                    _mm256_shuffle_ps(ui, ui, _MM_SHUFFLE(0, 1, 2, 3)));
}

inline CV8 Halves(CV lo, CV hi) {
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(lo.re), hi.re, 1),
          _mm256_insertf128_ps(_mm256_castps128_ps256(lo.im), hi.im, 1)};
}
inline CV LowHalf(CV8 v) { return {_mm256_castps256_ps128(v.re), _mm256_castps256_ps128(v.im)}; }
inline CV HighHalf(CV8 v) { return {_mm256_extractf128_ps(v.re, 1), _mm256_extractf128_ps(v.im, 1)}; }
#endif

// Q = 4: radix-4 last pass of span n/4 (m even); Q = 2: radix-2 of span n/2.
// dst receives the packed real spectrum (n + 1 points); M may be dst.
template <int Q, bool Scaled>
void LastPassSplitAs(const float *M, float *dst, int n, const float *tw, const float *table, __m128 f) {
  const int span = n / Q;
  // The first step: butterfly 0 and the top one. Point 0 and the middle
  // point pair with themselves; the group above the top one is the bottom
  // one moved up by n (only its lane 0 is read).
  CV A[4], B[4], above[4];
  LastButterflyFwd<Q, Scaled>(M, 0, span, tw, f, A);
  LastButterflyFwd<Q, Scaled>(M, span - 4, span, tw, f, B);
  const float r0 = _mm_cvtss_f32(A[0].re), i0 = _mm_cvtss_f32(A[0].im);
  const float midRe = _mm_cvtss_f32(A[Q / 2].re), midIm = _mm_cvtss_f32(A[Q / 2].im);
  above[Q - 1] = A[0];
  if (Q == 4) above[2] = A[3];
  for (int q = 0; q < Q / 2; ++q)
    SplitStore(dst, n, q * span, A[q], MirrorOf(B[Q - 1 - q], above[Q - 1 - q]), table);
  CV prevA[4], prevB[4];
  for (int q = 0; q < Q; ++q) {
    prevA[q] = A[q];
    prevB[q] = B[q];
  }
  int k0 = 4, k1 = span - 8;
#ifndef __AVX__
  for (; k0 < k1; k0 += 4, k1 -= 4) {
    LastButterflyFwd<Q, Scaled>(M, k0, span, tw, f, A);
    LastButterflyFwd<Q, Scaled>(M, k1, span, tw, f, B);
    for (int q = 0; q < Q / 2; ++q)
      SplitStore(dst, n, k0 + q * span, A[q], MirrorOf(B[Q - 1 - q], prevB[Q - 1 - q]), table);
    for (int q = 0; q < Q / 2; ++q)
      SplitStore(dst, n, k1 + 4 + q * span, prevB[q], MirrorOf(prevA[Q - 1 - q], A[Q - 1 - q]), table);
    for (int q = 0; q < Q; ++q) {
      prevA[q] = A[q];
      prevB[q] = B[q];
    }
  }
#endif
#ifdef __AVX__
  if (k0 < k1) {
    const __m256 f8 = _mm256_set_m128(f, f);
    CV8 prev[4], O[4];
    for (int q = 0; q < Q; ++q) prev[q] = Halves(prevA[q], prevB[q]);
    for (; k0 < k1; k0 += 4, k1 -= 4) {
      LastButterflyFwd8<Q, Scaled>(M, k0, k1, span, tw, f8, O);
      for (int q = 0; q < Q / 2; ++q) {
        const CV8 lower = {_mm256_blend_ps(O[q].re, prev[q].re, 0xF0), _mm256_blend_ps(O[q].im, prev[q].im, 0xF0)};
        const CV8 &u = O[Q - 1 - q], &p = prev[Q - 1 - q];
        const CV8 cur = {_mm256_permute2f128_ps(u.re, p.re, 0x21), _mm256_permute2f128_ps(u.im, p.im, 0x21)};
        const CV8 back = {_mm256_permute2f128_ps(p.re, u.re, 0x21), _mm256_permute2f128_ps(p.im, u.im, 0x21)};
        SplitStore8(dst, n, k0 + q * span, k1 + 4 + q * span, lower, MirrorOf8(cur, back), table);
      }
      for (int q = 0; q < Q; ++q) prev[q] = O[q];
    }
    for (int q = 0; q < Q; ++q) {
      prevA[q] = LowHalf(prev[q]);
      prevB[q] = HighHalf(prev[q]);
    }
  }
#endif
  // The top group of the bottom half: its lane-0 partners are its own.
  const int kLast = span / 2;
  for (int q = 0; q < Q / 2; ++q)
    SplitStore(dst, n, kLast + q * span, prevB[q], MirrorOf(prevA[Q - 1 - q], prevB[Q - 1 - q]), table);
  dst[0] = r0 + i0;
  dst[1] = 0.0f;
  dst[n] = midRe;
  dst[n + 1] = -midIm;
  dst[2 * n] = r0 - i0;
  dst[2 * n + 1] = 0.0f;
}

// The forward road of the real FFT for a complex order with the fused radix
// kernel: src (n points, may be dst) to the packed real spectrum at dst
// (n + 1 points), times factor when given. n >= 64.
inline void PermuteRadixSplitFwdBody(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *list, float *work, const float *factor, const float *table,
                                     const RadixShape &shape) {
  float *M = (src != dst && Aligned16(dst)) ? dst : work;
  FirstAndMiddlePasses<false>(src, M, n, twiddles, list, shape);
  const __m128 f = _mm_set1_ps(factor ? *factor : 1.0f);
  if (__builtin_ctz(unsigned(n)) % 2 == 0)
    factor ? LastPassSplitAs<4, true>(M, dst, n, twiddles + n / 2 - 8, table, f)
           : LastPassSplitAs<4, false>(M, dst, n, twiddles + n / 2 - 8, table, f);
  else
    factor ? LastPassSplitAs<2, true>(M, dst, n, twiddles + n - 8, table, f)
           : LastPassSplitAs<2, false>(M, dst, n, twiddles + n - 8, table, f);
}

// ---- the inverse road: the real split, then the inverse radix kernel ---------
//
// The same operations as SplitInv (simd7_split.cpp): four pairs (k, n - k) a
// step in the split table's lane order 4j+2, 4j+1, 4j+4, 4j+3.
struct SplitCoef {
  __m128 c, s;
};
inline void SplitInvStep(const float *src, float *dst, int n, int j, SplitCoef t) {
  const float *lo = src + 2 * (4 * j + 1), *hi = src + 2 * (n - 4 * j - 4);
  const __m128 v0 = _mm_loadu_ps(lo), v1 = _mm_loadu_ps(lo + 4);
  const __m128 u0 = _mm_loadu_ps(hi), u1 = _mm_loadu_ps(hi + 4);
  const CV A{_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 2, 0, 2)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 3, 1, 3))};
  const CV B{_mm_shuffle_ps(u1, u0, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(u1, u0, _MM_SHUFFLE(3, 1, 3, 1))};
  const __m128 sr = _mm_add_ps(A.re, B.re), dr = _mm_sub_ps(A.re, B.re);
  const __m128 si = _mm_add_ps(A.im, B.im), di = _mm_sub_ps(A.im, B.im);
  const __m128 P = _mm_add_ps(_mm_mul_ps(t.s, si), _mm_mul_ps(t.c, dr));
  const __m128 Q = _mm_sub_ps(_mm_mul_ps(dr, t.s), _mm_mul_ps(si, t.c));
  const __m128 lr = _mm_add_ps(sr, Q), li = _mm_add_ps(di, P);
  const __m128 ur = _mm_sub_ps(sr, Q), ui = _mm_sub_ps(P, di);
  const __m128 l0 = _mm_unpacklo_ps(lr, li), l1 = _mm_unpackhi_ps(lr, li);
  float *dlo = dst + 2 * (4 * j + 1), *dhi = dst + 2 * (n - 4 * j - 4);
  _mm_storeu_ps(dlo, _mm_shuffle_ps(l0, l0, _MM_SHUFFLE(1, 0, 3, 2)));
  _mm_storeu_ps(dlo + 4, _mm_shuffle_ps(l1, l1, _MM_SHUFFLE(1, 0, 3, 2)));
  _mm_storeu_ps(dhi, _mm_unpackhi_ps(ur, ui));
  _mm_storeu_ps(dhi + 4, _mm_unpacklo_ps(ur, ui));
}

#ifdef __AVX__
// Steps j (low halves) and j + 1 (high halves) at once.
inline void SplitInvStep8(const float *src, float *dst, int n, int j, const float *table) {
  const float *lo = src + 2 * (4 * j + 1), *hi = src + 2 * (n - 4 * j - 8);
  auto two = [](const float *a, const float *b) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
  };
  // Step j + 1's upper points lie 8 floats below step j's.
  const __m256 v0 = two(lo, lo + 8), v1 = two(lo + 4, lo + 12);
  const __m256 u0 = two(hi + 8, hi), u1 = two(hi + 12, hi + 4);
  const __m256 Are = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 2, 0, 2));
  const __m256 Aim = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 3, 1, 3));
  const __m256 Bre = _mm256_shuffle_ps(u1, u0, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 Bim = _mm256_shuffle_ps(u1, u0, _MM_SHUFFLE(3, 1, 3, 1));
  const __m256 t0 = _mm256_load_ps(table + 8 * j), t1 = _mm256_load_ps(table + 8 * j + 8);
  const __m256 c = _mm256_permute2f128_ps(t0, t1, 0x20), s = _mm256_permute2f128_ps(t0, t1, 0x31);
  const __m256 sr = _mm256_add_ps(Are, Bre), dr = _mm256_sub_ps(Are, Bre);
  const __m256 si = _mm256_add_ps(Aim, Bim), di = _mm256_sub_ps(Aim, Bim);
  const __m256 P = _mm256_add_ps(_mm256_mul_ps(s, si), _mm256_mul_ps(c, dr));
  const __m256 Q = _mm256_sub_ps(_mm256_mul_ps(dr, s), _mm256_mul_ps(si, c));
  const __m256 lr = _mm256_add_ps(sr, Q), li = _mm256_add_ps(di, P);
  const __m256 ur = _mm256_sub_ps(sr, Q), ui = _mm256_sub_ps(P, di);
  const __m256 l0 = _mm256_unpacklo_ps(lr, li), l1 = _mm256_unpackhi_ps(lr, li);
  const __m256 a = _mm256_shuffle_ps(l0, l0, _MM_SHUFFLE(1, 0, 3, 2));
  const __m256 b = _mm256_shuffle_ps(l1, l1, _MM_SHUFFLE(1, 0, 3, 2));
  float *dlo = dst + 2 * (4 * j + 1), *dhi = dst + 2 * (n - 4 * j - 8);
  _mm256_storeu_ps(dlo, _mm256_permute2f128_ps(a, b, 0x20));
  _mm256_storeu_ps(dlo + 8, _mm256_permute2f128_ps(a, b, 0x31));
  const __m256 h0 = _mm256_unpackhi_ps(ur, ui), h1 = _mm256_unpacklo_ps(ur, ui);
  _mm256_storeu_ps(dhi, _mm256_permute2f128_ps(h0, h1, 0x31));
  _mm256_storeu_ps(dhi + 8, _mm256_permute2f128_ps(h0, h1, 0x20));
}
#endif

// dst = the half-length complex spectrum Z of the packed real spectrum src
// (src may be dst); point 0 is the caller's.
inline void SplitInvBody(const float *src, float *dst, int n, const float *table) {
  const float twiceRe = src[n] + src[n], twiceIm = src[n + 1] + src[n + 1];
  int j = 0;
#ifdef __AVX__
  for (; j + 2 <= n / 8; j += 2) SplitInvStep8(src, dst, n, j, table);
#endif
  for (; j < n / 8; ++j) SplitInvStep(src, dst, n, j, {_mm_load_ps(table + 8 * j), _mm_load_ps(table + 8 * j + 4)});
  dst[n] = twiceRe;
  dst[n + 1] = -twiceIm;
}

// The inverse road of the real FFT for a complex order with the fused radix
// kernel: the packed spectrum src (n + 1 points, may be dst) to the n complex
// points of the inverse transform at dst, times factor when given. n >= 64.
inline void SplitPermuteRadixInvBody(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *list, float *work, const float *factor, const float *table,
                                     const RadixShape &shape) {
  const float x0 = src[0], xh = src[2 * n];
  SplitInvBody(src, dst, n, table);
  dst[0] = x0 + xh;
  dst[1] = x0 - xh;
  PermuteRadixBody<true>(dst, dst, n, twiddles, list, work, factor, shape);
}

template <bool Inverse>
void RadixPassesBody(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor,
                 const RadixShape &shape) {
  float *M = Aligned16(buf) ? buf : work;
  MiddlePasses<Inverse>(buf, M, n, twiddles, true, 16, shape.blockPoints);
  LastPass<Inverse>(M, buf, n, twiddles, flag == 1, factor);
}

}  // namespace
}  // namespace dsp_simd7
