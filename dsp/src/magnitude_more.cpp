// Magnitude kernels for other layouts and element types, one member per SIMD
// variant (no dispatch row leads to them; the library offers them under the
// same rules as the interleaved float kernel):
//
// - split float: separate re and im arrays; each value decides alone: s = 0
//   gives 0, a subnormal s its exact root, anything else (NaN included) the
//   refined reciprocal-square-root estimate ((3 - y s y) 0.5) s y;
// - interleaved and split double: exact double square root;
// - 16-bit integers to float: s = re^2 + im^2 exact (2^31 for two -32768s),
//   then the estimate (s >= 1 is never subnormal);
// - 16-bit integers to 16-bit integers scaled by 2^-scale: the estimate gives
//   a candidate c, and an exact integer test raises it by one when the true
//   value lies above c + 1/2 (or on it with c odd), so the result is the
//   correctly rounded (ties to even) value, saturated to 32767;
// - 32-bit integers to 32-bit integers scaled by 2^-scale in double
//   precision, rounded to nearest even under the kernel's own rounding mode.
//
// Estimates are computed four lanes at a time; a lane's result depends only
// on its own value, so block and single-value paths agree.
#include "dsp_internal.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <pmmintrin.h>

namespace {

inline __m128 Bits(int v) { return _mm_castsi128_ps(_mm_set1_epi32(v)); }
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// ((3 - u) * f) * t with y the estimate of 1/sqrt(stand-in), t = s y, u = y t.
inline __m128 Estimate(__m128 s, __m128 standIn, __m128 f) {
  const __m128 y = _mm_rsqrt_ps(standIn);
  const __m128 t = _mm_mul_ps(s, y);
  const __m128 u = _mm_mul_ps(y, t);
  return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), u), f), t);
}

// Split float, four lanes.
inline __m128 SplitFloat4(__m128 re, __m128 im) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
  const __m128 zero = _mm_cmpeq_ps(s, _mm_setzero_ps());
  const __m128 subnormal = _mm_and_ps(_mm_cmpgt_ps(s, _mm_setzero_ps()), _mm_cmplt_ps(s, Bits(0x00800000)));
  const __m128 est = Estimate(s, Select(zero, _mm_set1_ps(3.0f), s), _mm_set1_ps(0.5f));
  return Select(subnormal, _mm_sqrt_ps(s), est);
}

// The last 1 to 3 elements of a split-float run, through a padded vector
// (the padding is 1, which costs no special case in SplitFloat4).
inline void SplitFloatTail(const float *re, const float *im, float *dst, int count) {
  float r[4] = {1, 1, 1, 1}, m[4] = {1, 1, 1, 1}, out[4];
  std::memcpy(r, re, size_t(count) * sizeof(float));
  std::memcpy(m, im, size_t(count) * sizeof(float));
  _mm_storeu_ps(out, SplitFloat4(_mm_loadu_ps(r), _mm_loadu_ps(m)));
  std::memcpy(dst, out, size_t(count) * sizeof(float));
}

template <bool kLddqu>
__attribute__((target("sse3"))) inline __m128 LoadFloats(const float *p) {
  if constexpr (kLddqu)
    return _mm_castsi128_ps(_mm_lddqu_si128(reinterpret_cast<const __m128i *>(p)));
  else
    return _mm_loadu_ps(p);
}

template <bool kLddqu>
__attribute__((target("sse3"))) void SplitFloatKernel(const float *re, const float *im, float *dst, int len) {
  int i = 0;
  for (; len - i >= 4; i += 4) _mm_storeu_ps(dst + i, SplitFloat4(LoadFloats<kLddqu>(re + i), LoadFloats<kLddqu>(im + i)));
  if (i < len) SplitFloatTail(re + i, im + i, dst + i, len - i);
}

void SplitFloatSse2(const float *re, const float *im, float *dst, int len) {
  int i = 0;
  for (; len - i >= 4; i += 4) _mm_storeu_ps(dst + i, SplitFloat4(_mm_loadu_ps(re + i), _mm_loadu_ps(im + i)));
  if (i < len) SplitFloatTail(re + i, im + i, dst + i, len - i);
}

void DoubleKernel(const double *src, double *dst, int len) {
  for (int i = 0; i < len; ++i) {
    const __m128d v = _mm_loadu_pd(src + 2 * i);
    const __m128d sq = _mm_mul_pd(v, v);
    const __m128d s = _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq));
    dst[i] = _mm_cvtsd_f64(_mm_sqrt_sd(s, s));
  }
}

void SplitDoubleKernel(const double *re, const double *im, double *dst, int len) {
  for (int i = 0; i < len; ++i) {
    const double a = re[i], b = im[i];
    const __m128d s = _mm_set_sd(a * a + b * b);
    dst[i] = _mm_cvtsd_f64(_mm_sqrt_sd(s, s));
  }
}

// re^2 + im^2 of 16-bit parts, exact; two -32768s give +2^31.
inline uint32_t SumSquares16(int16_t re, int16_t im) {
  return uint32_t(int32_t(re) * int32_t(re)) + uint32_t(int32_t(im) * int32_t(im));
}

// Estimates for four integer sums of squares with factor f.
inline void Estimate16(const uint32_t s[4], float f, float out[4]) {
  float sf[4], standIn[4];
  for (int k = 0; k < 4; ++k) {
    sf[k] = float(s[k]);
    standIn[k] = s[k] == 0 ? 0.5f : sf[k];
  }
  _mm_storeu_ps(out, Estimate(_mm_loadu_ps(sf), _mm_loadu_ps(standIn), _mm_set1_ps(f)));
}

void Int16ToFloatKernel(const int16_t *src, float *dst, int len) {
  for (int i = 0; i < len; i += 4) {
    const int count = len - i < 4 ? len - i : 4;
    uint32_t s[4] = {1, 1, 1, 1};
    for (int k = 0; k < count; ++k) s[k] = SumSquares16(src[2 * (i + k)], src[2 * (i + k) + 1]);
    float out[4];
    Estimate16(s, 0.5f, out);
    for (int k = 0; k < count; ++k) dst[i + k] = s[k] == 0 ? 0.0f : out[k];
  }
}

int16_t RoundScaled(uint32_t s, float estimate, int scale) {
  if (s == 0) return 0;
  if (scale > 17) return 0;                           // sqrt(2^31) 2^-18 < 1/2
  if (scale < -15) return 32767;                      // s >= 1 gives at least 2^16
  if (!(estimate < 65536.0f)) estimate = 65535.0f;    // a wild estimate only costs the saturation
  int64_t c = int64_t(estimate < 0.0f ? 0.0f : estimate);
  const int64_t S = int64_t(s);
  bool raise;
  if (scale == 0) {
    raise = S - c > c * c;
  } else if (scale > 0) {
    const int64_t F = int64_t(1) << (2 * scale);
    raise = S - F / 4 - c * F + (c & 1) > c * c * F;
  } else {
    const int64_t G = int64_t(1) << (-2 * scale);
    raise = S * G - c * c > c;
  }
  if (raise) ++c;
  return int16_t(c > 32767 ? 32767 : c);
}

void Int16ScaledKernel(const int16_t *src, int16_t *dst, int len, int scale) {
  float f = 0.5f;
  if (scale >= -15 && scale <= 17) f = std::ldexp(0.5f, -scale);
  for (int i = 0; i < len; i += 4) {
    const int count = len - i < 4 ? len - i : 4;
    uint32_t s[4] = {1, 1, 1, 1};
    for (int k = 0; k < count; ++k) s[k] = SumSquares16(src[2 * (i + k)], src[2 * (i + k) + 1]);
    float out[4];
    Estimate16(s, f, out);
    for (int k = 0; k < count; ++k) dst[i + k] = RoundScaled(s[k], out[k], scale);
  }
}

void Int32ScaledKernel(const int32_t *src, int32_t *dst, int len, int scale) {
  const uint32_t saved = _mm_getcsr();
  if (saved & 0x6000) _mm_setcsr(saved & ~0x6000u);  // round to nearest for this run
  for (int i = 0; i < len; ++i) {
    const double re = src[2 * i], im = src[2 * i + 1];
    double m = std::sqrt(re * re + im * im);
    if (scale != 0) m = std::ldexp(m, -scale);
    if (scale <= 0 && m > 2147483647.0) m = 2147483647.0;
    dst[i] = _mm_cvtsd_si32(_mm_set_sd(m));
  }
  if (saved & 0x6000) _mm_setcsr(saved);
}

}  // namespace

#define DSP_MORE_MAGNITUDE(Suffix, SplitFloat)                                                                 \
  void DspMagnitudeSplitKernel_##Suffix(const float *re, const float *im, float *dst, int len) {               \
    SplitFloat(re, im, dst, len);                                                                               \
  }                                                                                                             \
  void DspMagnitudeInt16ToFloatKernel_##Suffix(const int16_t *src, float *dst, int len) {                      \
    Int16ToFloatKernel(src, dst, len);                                                                          \
  }                                                                                                             \
  void DspMagnitudeInt16ScaledKernel_##Suffix(const int16_t *src, int16_t *dst, int len, int scale) {          \
    Int16ScaledKernel(src, dst, len, scale);                                                                    \
  }                                                                                                             \
  void DspMagnitudeInt32ScaledKernel_##Suffix(const int32_t *src, int32_t *dst, int len, int scale) {          \
    Int32ScaledKernel(src, dst, len, scale);                                                                    \
  }

DSP_MORE_MAGNITUDE(Sse2, SplitFloatSse2)
DSP_MORE_MAGNITUDE(Sse3, SplitFloatKernel<true>)
DSP_MORE_MAGNITUDE(Ssse3, SplitFloatKernel<true>)
DSP_MORE_MAGNITUDE(Sse41, SplitFloatKernel<true>)
DSP_MORE_MAGNITUDE(Avx, SplitFloatKernel<true>)

#define DSP_DOUBLE_MAGNITUDE(Suffix)                                                                 \
  void DspMagnitudeDoubleKernel_##Suffix(const double *src, double *dst, int len) {                  \
    DoubleKernel(src, dst, len);                                                                      \
  }                                                                                                   \
  void DspMagnitudeSplitDoubleKernel_##Suffix(const double *re, const double *im, double *dst, int len) { \
    SplitDoubleKernel(re, im, dst, len);                                                              \
  }

// The SSE3 variant has no double-precision kernels.
DSP_DOUBLE_MAGNITUDE(Sse2)
DSP_DOUBLE_MAGNITUDE(Ssse3)
DSP_DOUBLE_MAGNITUDE(Sse41)
DSP_DOUBLE_MAGNITUDE(Avx)
