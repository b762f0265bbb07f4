// Complex phase atan2(im, re) of interleaved (re, im) floats, in -pi..pi.
//
// Generic: the C library's double-precision atan2, rounded to single.
//
// SIMD (one code for the five variants, SSE2 instructions only): with
// a = |re| and b = |im|, t = min / max lies in 0..1 and atan(t) comes from the
// rational function t P(t^2) / Q(t^2) (cubic P and Q, error below 2e-9 on
// 0..1), both divisions done as reciprocal estimates refined by one Newton
// step. The octant (pi/2 - angle when b > a) and the quadrant (pi - angle for
// a negative re, the sign of im last) are chosen with bit masks. A zero
// divisor is replaced by 2, which makes the ratio 0, so signed zeros give
// +-0 or +-pi exactly. The head aligns dst to 16 bytes, 8 values a step
// follow, the tail goes four and then one to three at a time; lanes without a
// value repeat a loaded one, and every value gets the same angle wherever it
// falls.
#include "dsp_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

inline uintptr_t Addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }
inline __m128 Bits(int v) { return _mm_castsi128_ps(_mm_set1_epi32(v)); }
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {  // mask ? a : b
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

__m128 Atan2x4(__m128 re, __m128 im) {
  const __m128 magMask = Bits(0x7FFFFFFF), signMask = Bits(int(0x80000000u));
  const __m128 two = Bits(0x40000000);
  const __m128 a = _mm_and_ps(re, magMask), b = _mm_and_ps(im, magMask);
  const __m128 nr = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(re), 31));
  const __m128 si = _mm_and_ps(im, signMask);
  const __m128 swap = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(b), _mm_castps_si128(a)));
  const __m128 num = Select(swap, a, b);
  __m128 den = Select(swap, b, a);
  den = Select(_mm_cmpeq_ps(den, _mm_setzero_ps()), two, den);
  const __m128 r0 = _mm_rcp_ps(den);
  const __m128 r1 = _mm_mul_ps(_mm_sub_ps(two, _mm_mul_ps(den, r0)), r0);
  const __m128 t = _mm_mul_ps(num, r1);
  const __m128 z = _mm_mul_ps(t, t);
  const __m128 one = Bits(0x3F800000);
  __m128 p = _mm_add_ps(_mm_mul_ps(Bits(0x3C0C443B), z), Bits(0x3E8F9E4B));
  p = _mm_add_ps(_mm_mul_ps(p, z), Bits(0x3F8F63D4));
  p = _mm_add_ps(_mm_mul_ps(p, z), one);
  __m128 q = _mm_add_ps(_mm_mul_ps(Bits(0x3D48C6AB), z), Bits(0x3F10A5DF));
  q = _mm_add_ps(_mm_mul_ps(q, z), Bits(0x3FBA0E7D));
  q = _mm_add_ps(_mm_mul_ps(q, z), one);
  const __m128 w = _mm_mul_ps(p, t);
  const __m128 q0 = _mm_rcp_ps(q);
  const __m128 q1 = _mm_mul_ps(_mm_sub_ps(two, _mm_mul_ps(q, q0)), q0);
  const __m128 a0 = _mm_mul_ps(q1, w);
  const __m128 a1 = Select(swap, _mm_sub_ps(Bits(0x3FC90FDB), a0), a0);
  const __m128 a2 = Select(nr, _mm_sub_ps(Bits(0x40490FDB), a1), a1);
  return _mm_or_ps(a2, si);
}

// One to four values through the four-lane step; empty lanes repeat value 0.
void Few(const float *src, float *dst, int count) {
  float v[8], out[4];
  std::memcpy(v, src, size_t(count) * 2 * sizeof(float));
  for (int k = count; k < 4; ++k) {
    v[2 * k] = v[0];
    v[2 * k + 1] = v[1];
  }
  const __m128 lo = _mm_loadu_ps(v), hi = _mm_loadu_ps(v + 4);
  const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
  _mm_storeu_ps(out, Atan2x4(re, im));
  std::memcpy(dst, out, size_t(count) * sizeof(float));
}

void PhaseKernel(const float *src, float *dst, int len) {
  int i = 0;
  if (const uintptr_t bits = (Addr(dst) >> 2) & 3) {
    const int k = std::min(int(4 - bits), len);
    Few(src, dst, k);
    i = k;
  }
  for (; len - i >= 8; i += 8) {
    const float *p = src + 2 * i;
    const __m128 v01 = _mm_loadu_ps(p), v23 = _mm_loadu_ps(p + 4);
    const __m128 v45 = _mm_loadu_ps(p + 8), v67 = _mm_loadu_ps(p + 12);
    const __m128 re0 = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im0 = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 re1 = _mm_shuffle_ps(v45, v67, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im1 = _mm_shuffle_ps(v45, v67, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(dst + i, Atan2x4(re0, im0));
    _mm_storeu_ps(dst + i + 4, Atan2x4(re1, im1));
  }
  if (len - i >= 4) {
    Few(src + 2 * i, dst + i, 4);
    i += 4;
  }
  if (len > i) Few(src + 2 * i, dst + i, len - i);
}

// Up to four values from separate arrays; empty lanes repeat value 0.
void FewSplit(const float *re, const float *im, float *dst, int count) {
  float r[4], m[4], out[4];
  for (int k = 0; k < 4; ++k) {
    r[k] = re[k < count ? k : 0];
    m[k] = im[k < count ? k : 0];
  }
  _mm_storeu_ps(out, Atan2x4(_mm_loadu_ps(r), _mm_loadu_ps(m)));
  std::memcpy(dst, out, size_t(count) * sizeof(float));
}

void PhaseSplitKernel(const float *re, const float *im, float *dst, int len) {
  int i = 0;
  if (const uintptr_t bits = (Addr(dst) >> 2) & 3) {
    const int k = std::min(int(4 - bits), len);
    FewSplit(re, im, dst, k);
    i = k;
  }
  for (; len - i >= 8; i += 8) {
    _mm_storeu_ps(dst + i, Atan2x4(_mm_loadu_ps(re + i), _mm_loadu_ps(im + i)));
    _mm_storeu_ps(dst + i + 4, Atan2x4(_mm_loadu_ps(re + i + 4), _mm_loadu_ps(im + i + 4)));
  }
  if (len - i >= 4) {
    FewSplit(re + i, im + i, dst + i, 4);
    i += 4;
  }
  if (len > i) FewSplit(re + i, im + i, dst + i, len - i);
}

}  // namespace

DspStatus DspPhase_Generic(const float *src, float *dst, int len) {
  const DspStatus s = DspCheckMapArgs(src, dst, len);
  if (s != DSP_OK) return s;
  for (int i = 0; i < len; ++i) dst[i] = float(std::atan2(double(src[2 * i + 1]), double(src[2 * i])));
  return DSP_OK;
}

DSP_SIMD_MAP_ENTRIES(Phase, PhaseKernel)

void DspPhaseSplitKernel_Sse2(const float *re, const float *im, float *dst, int len) { PhaseSplitKernel(re, im, dst, len); }
void DspPhaseSplitKernel_Sse3(const float *re, const float *im, float *dst, int len) { PhaseSplitKernel(re, im, dst, len); }
void DspPhaseSplitKernel_Ssse3(const float *re, const float *im, float *dst, int len) { PhaseSplitKernel(re, im, dst, len); }
void DspPhaseSplitKernel_Sse41(const float *re, const float *im, float *dst, int len) { PhaseSplitKernel(re, im, dst, len); }
void DspPhaseSplitKernel_Avx(const float *re, const float *im, float *dst, int len) { PhaseSplitKernel(re, im, dst, len); }
