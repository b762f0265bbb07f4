// Vector building blocks of the SIMD radix passes: four complex values per
// pair of SSE registers (real parts, imaginary parts) and the butterflies of
// the decimation-in-time passes. Every SIMD variant builds its passes from
// these, so one butterfly always rounds the same way whichever variant runs it.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

// Every file that includes this header with DSP_SIMD_ISA_NS defined (the
// files built for the AVX-class variant with the VEX encoding) gets its own
// copies of these functions under another name, so the linker never mixes
// VEX-encoded copies into code that must run on older processors.
#ifndef DSP_SIMD_ISA_NS
#define DSP_SIMD_ISA_NS sse
#endif

namespace dsp_simd {
inline namespace DSP_SIMD_ISA_NS {

struct CV {  // four complex values, one per lane
  __m128 re, im;
};

inline CV Add(CV a, CV b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline CV Sub(CV a, CV b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }

// x times (c + i s) forward, times (c - i s) inverse; products before sums.
template <bool Inv>
inline CV Mul(CV x, __m128 c, __m128 s) {
  if (Inv)
    return {_mm_add_ps(_mm_mul_ps(x.re, c), _mm_mul_ps(x.im, s)), _mm_sub_ps(_mm_mul_ps(x.im, c), _mm_mul_ps(x.re, s))};
  return {_mm_sub_ps(_mm_mul_ps(x.re, c), _mm_mul_ps(x.im, s)), _mm_add_ps(_mm_mul_ps(x.im, c), _mm_mul_ps(x.re, s))};
}

// v - i q (forward role) and v + i q.
inline CV MinusI(CV v, CV q) { return {_mm_add_ps(v.re, q.im), _mm_sub_ps(v.im, q.re)}; }
inline CV PlusI(CV v, CV q) { return {_mm_sub_ps(v.re, q.im), _mm_add_ps(v.im, q.re)}; }

inline CV Scale(CV v, __m128 f) { return {_mm_mul_ps(v.re, f), _mm_mul_ps(v.im, f)}; }

// A group of the blocked split layout (16-byte aligned, or any alignment).
inline CV LoadG(const float *p) { return {_mm_load_ps(p), _mm_load_ps(p + 4)}; }
inline void StoreG(float *p, CV v) {
  _mm_store_ps(p, v.re);
  _mm_store_ps(p + 4, v.im);
}
// Four consecutive groups from p on.
inline void StoreG4(float *p, CV y0, CV y1, CV y2, CV y3) {
  StoreG(p, y0);
  StoreG(p + 8, y1);
  StoreG(p + 16, y2);
  StoreG(p + 24, y3);
}
inline void StoreGu(float *p, CV v) {
  _mm_storeu_ps(p, v.re);
  _mm_storeu_ps(p + 4, v.im);
}
// Four points written as interleaved (re, im) pairs.
inline void StoreInterleaved(float *p, CV v) {
  _mm_storeu_ps(p, _mm_unpacklo_ps(v.re, v.im));
  _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v.re, v.im));
}

// Loads two interleaved points at p and two at p + gap points as four lanes.
inline CV LoadPairs(const float *p, int gap) {
  const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 2 * gap);
  return {_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1))};
}

inline void Transpose(CV &a, CV &b, CV &c, CV &d) {
  _MM_TRANSPOSE4_PS(a.re, b.re, c.re, d.re);
  _MM_TRANSPOSE4_PS(a.im, b.im, c.im, d.im);
}

// First-stage radix-4 butterfly (no twiddles) on a, b, c, d.
template <bool Inv>
inline void Butterfly1(CV a, CV b, CV c, CV d, CV &y0, CV &y1, CV &y2, CV &y3) {
  const CV A = Add(a, b), B = Sub(a, b), C = Add(c, d), D = Sub(c, d);
  y0 = Add(A, C);
  y2 = Sub(A, C);
  y1 = Inv ? PlusI(B, D) : MinusI(B, D);
  y3 = Inv ? MinusI(B, D) : PlusI(B, D);
}

// One 24-float table group held in registers: cos and -sin of k, 2k, 3k.
struct Twiddles4 {
  __m128 c1, s1, c2, s2, c3, s3;
};
inline Twiddles4 LoadTwiddles4(const float *tw) {
  return {_mm_load_ps(tw),      _mm_load_ps(tw + 4),  _mm_load_ps(tw + 8),
          _mm_load_ps(tw + 12), _mm_load_ps(tw + 16), _mm_load_ps(tw + 20)};
}

// Radix-4 butterfly with one table group: x2 takes w^k, x1 w^2k, x3 w^3k.
template <bool Inv>
inline void Butterfly4(CV &x0, CV &x1, CV &x2, CV &x3, const Twiddles4 &w) {
  const CV t1 = Mul<Inv>(x2, w.c1, w.s1);
  const CV t2 = Mul<Inv>(x1, w.c2, w.s2);
  const CV t3 = Mul<Inv>(x3, w.c3, w.s3);
  const CV P = Add(t1, t3), Q = Sub(t1, t3), U = Add(x0, t2), V = Sub(x0, t2);
  x0 = Add(U, P);
  x2 = Sub(U, P);
  x1 = Inv ? PlusI(V, Q) : MinusI(V, Q);
  x3 = Inv ? MinusI(V, Q) : PlusI(V, Q);
}
template <bool Inv>
inline void Butterfly4(CV &x0, CV &x1, CV &x2, CV &x3, const float *tw) {
  Butterfly4<Inv>(x0, x1, x2, x3, LoadTwiddles4(tw));
}

// cos and -sin of 2 pi k / 8, k = 0..3, with c one unit in the last place
// above the float nearest to sqrt(1/2).
inline __m128 Cos8() {
  const float c = std::bit_cast<float>(0x3F3504F4u);
  return _mm_setr_ps(1.0f, c, 0.0f, -c);
}
inline __m128 MinusSin8() {
  const float c = std::bit_cast<float>(0x3F3504F4u);
  return _mm_setr_ps(0.0f, -c, -1.0f, -c);
}

inline bool Aligned16(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Radix-2 joining of two 4-point transforms E (points 0..3) and O (4..7)
// into one 8-point transform, with the cos and -sin of 2 pi k / 8.
template <bool Inv>
inline void Join8(CV &E, CV &O) {
  const CV T = Mul<Inv>(O, Cos8(), MinusSin8());
  const CV y0 = Add(E, T), y1 = Sub(E, T);
  E = y0;
  O = y1;
}

// Four floats from p: one aligned load when A, else one unaligned load.
template <bool A>
inline __m128 Load4(const float *p) {
  return A ? _mm_load_ps(p) : _mm_loadu_ps(p);
}
// Four floats read as two 8-byte pieces (any alignment).
inline __m128 LoadHalves(const float *lo, const float *hi) {
  return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(lo)),
                      reinterpret_cast<const __m64 *>(hi));
}
// Four floats to p: one aligned store when A, else two 8-byte stores.
template <bool A>
inline void Store4(float *p, __m128 v) {
  if (A) {
    _mm_store_ps(p, v);
  } else {
    _mm_storel_pi(reinterpret_cast<__m64 *>(p), v);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(p + 2), v);
  }
}

}  // inline namespace DSP_SIMD_ISA_NS
}  // namespace dsp_simd
