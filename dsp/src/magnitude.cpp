// Complex magnitude sqrt(re^2 + im^2) of interleaved (re, im) floats.
//
// Generic: squares and sum in double, the C library's square root, rounded
// once to single precision.
//
// SIMD (one code for the five variants, SSE2 instructions only): single
// precision; y = reciprocal-square-root estimate of s = re^2 + im^2, refined
// by one Newton step to (s y (-0.5)) (y s y - 3). The estimate differs between
// processor makers, so results are close to, not equal with, the correctly
// rounded root. A value whose s is at most 2^-126 (smallest normal) or NaN
// takes the exact square root instead: singly in the head, and for a whole
// block of 8 when any of its values needs it. The head runs until dst is
// 16-byte aligned; the tail (1 to 7 values) forms one last block whose empty
// lanes repeat loaded values, so no byte past the input is read.
#include "dsp_internal.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

inline uintptr_t Addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

inline __m128 Threshold() { return _mm_castsi128_ps(_mm_set1_epi32(0x00800000)); }

inline __m128 Estimate(__m128 s) {
  const __m128 y = _mm_rsqrt_ps(s);
  const __m128 t = _mm_mul_ps(s, y);
  const __m128 u = _mm_mul_ps(y, t);
  return _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(-0.5f)), _mm_sub_ps(u, _mm_set1_ps(3.0f)));
}

inline float One(float re, float im) {
  const __m128 r = _mm_set_ss(re), i = _mm_set_ss(im);
  const __m128 s = _mm_add_ss(_mm_mul_ss(r, r), _mm_mul_ss(i, i));
  const float sv = _mm_cvtss_f32(s);
  if (!(sv >= 1.17549435e-38f)) return _mm_cvtss_f32(_mm_sqrt_ss(s));  // below T or NaN
  return _mm_cvtss_f32(Estimate(s));
}

// Eight values: squared magnitudes of values 0-3 and 4-7 from four pairs.
inline void Block(__m128 v01, __m128 v23, __m128 v45, __m128 v67, __m128 &out0, __m128 &out1) {
  const __m128 q01 = _mm_mul_ps(v01, v01), q23 = _mm_mul_ps(v23, v23);
  const __m128 q45 = _mm_mul_ps(v45, v45), q67 = _mm_mul_ps(v67, v67);
  const __m128 s0 = _mm_add_ps(_mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0)),
                               _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128 s1 = _mm_add_ps(_mm_shuffle_ps(q45, q67, _MM_SHUFFLE(2, 0, 2, 0)),
                               _mm_shuffle_ps(q45, q67, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128 t = Threshold();
  const int exact = _mm_movemask_ps(_mm_or_ps(_mm_cmpngt_ps(s0, t), _mm_cmpngt_ps(s1, t)));
  if (exact) {
    out0 = _mm_sqrt_ps(s0);
    out1 = _mm_sqrt_ps(s1);
  } else {
    out0 = Estimate(s0);
    out1 = Estimate(s1);
  }
}

void MagnitudeKernel(const float *src, float *dst, int len) {
  int i = 0;
  for (; i < len && (Addr(dst + i) & 12) != 0; ++i) dst[i] = One(src[2 * i], src[2 * i + 1]);
  if (i == len) return;
  const bool dstAligned = (Addr(dst + i) & 15) == 0;
  const bool srcAligned = (Addr(src + 2 * i) & 15) == 0;
  __m128 o0, o1;
  if (dstAligned && srcAligned) {
    for (; len - i >= 8; i += 8) {
      const float *p = src + 2 * i;
      Block(_mm_load_ps(p), _mm_load_ps(p + 4), _mm_load_ps(p + 8), _mm_load_ps(p + 12), o0, o1);
      _mm_store_ps(dst + i, o0);
      _mm_store_ps(dst + i + 4, o1);
    }
  } else if (dstAligned) {
    for (; len - i >= 8; i += 8) {
      const float *p = src + 2 * i;
      Block(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12), o0, o1);
      _mm_store_ps(dst + i, o0);
      _mm_store_ps(dst + i + 4, o1);
    }
  } else {
    for (; len - i >= 8; i += 8) {
      const float *p = src + 2 * i;
      Block(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12), o0, o1);
      _mm_storeu_ps(dst + i, o0);
      _mm_storeu_ps(dst + i + 4, o1);
    }
  }
  const int r = len - i;
  if (r == 0) return;
  float v[16], out[8];
  std::memcpy(v, src + 2 * i, size_t(r) * 2 * sizeof(float));
  for (int k = r; k < 8; ++k) {
    v[2 * k] = v[2 * (r - 1)];
    v[2 * k + 1] = v[2 * (r - 1) + 1];
  }
  Block(_mm_loadu_ps(v), _mm_loadu_ps(v + 4), _mm_loadu_ps(v + 8), _mm_loadu_ps(v + 12), o0, o1);
  _mm_storeu_ps(out, o0);
  _mm_storeu_ps(out + 4, o1);
  std::memcpy(dst + i, out, size_t(r) * sizeof(float));
}

}  // namespace

DspStatus DspMagnitude_Generic(const float *src, float *dst, int len) {
  const DspStatus s = DspCheckMapArgs(src, dst, len);
  if (s != DSP_OK) return s;
  for (int i = 0; i < len; ++i) {
    const double re = src[2 * i], im = src[2 * i + 1];
    dst[i] = float(std::sqrt(re * re + im * im));
  }
  return DSP_OK;
}

DSP_SIMD_MAP_ENTRIES(Magnitude, MagnitudeKernel)
