// Real split of the SIMD variants (one code, the same bits in all): between
// the half-length complex spectrum Z of the samples taken in pairs and the
// first n + 1 bins X of the real spectrum. Four pairs (k, n - k) a step, in
// the lane order 4j+2, 4j+1, 4j+4, 4j+3 in which the split tables are laid
// out; the upper points n - 4j - 4 .. n - 4j - 1 are then two whole 16-byte
// vectors.
#include "simd7_fft.h"

#include <emmintrin.h>

#include <cstring>

namespace dsp_simd7 {
namespace {

struct Lanes {
  __m128 re, im;
};

// Points 4j+1..4j+4 at p (p = point 4j+1) in lane order 2, 1, 4, 3.
inline Lanes LoadLower(const float *p) {
  const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4);
  return {_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 2, 0, 2)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 3, 1, 3))};
}
inline void StoreLower(float *p, Lanes x) {
  const __m128 lo = _mm_unpacklo_ps(x.re, x.im), hi = _mm_unpackhi_ps(x.re, x.im);
  _mm_storeu_ps(p, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
  _mm_storeu_ps(p + 4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
}
// Points n-4j-4 .. n-4j-1 at p (p = point n-4j-4) as the mirrors of the
// lanes: n-4j-2, n-4j-1, n-4j-4, n-4j-3.
inline Lanes LoadUpper(const float *p) {
  const __m128 u0 = _mm_loadu_ps(p), u1 = _mm_loadu_ps(p + 4);
  return {_mm_shuffle_ps(u1, u0, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(u1, u0, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline void StoreUpper(float *p, Lanes x) {
  _mm_storeu_ps(p, _mm_unpackhi_ps(x.re, x.im));
  _mm_storeu_ps(p + 4, _mm_unpacklo_ps(x.re, x.im));
}

inline float FlipSign(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  u ^= 0x80000000u;
  std::memcpy(&x, &u, 4);
  return x;
}

}  // namespace

void SplitFwd(float *buf, int n, const float *table) {
  const float midRe = buf[n], midIm = buf[n + 1];
  for (int j = 0; j < n / 8; ++j) {
    float *lo = buf + 2 * (4 * j + 1), *hi = buf + 2 * (n - 4 * j - 4);
    const __m128 c = _mm_load_ps(table + 8 * j), s = _mm_load_ps(table + 8 * j + 4);
    const Lanes A = LoadLower(lo), B = LoadUpper(hi);
    const __m128 d = _mm_sub_ps(A.re, B.re), g = _mm_add_ps(A.im, B.im);
    const __m128 l = _mm_add_ps(_mm_mul_ps(g, c), _mm_mul_ps(d, s));
    const __m128 h = _mm_sub_ps(_mm_mul_ps(s, g), _mm_mul_ps(c, d));
    StoreLower(lo, {_mm_add_ps(B.re, l), _mm_sub_ps(h, B.im)});
    StoreUpper(hi, {_mm_sub_ps(A.re, l), _mm_sub_ps(h, A.im)});
  }
  // The middle point pairs with itself: only its imaginary sign changes.
  buf[n] = midRe;
  buf[n + 1] = FlipSign(midIm);
}

void SplitInv(const float *src, float *dst, int n, const float *table) {
  const float midRe = src[n] + src[n], midIm = FlipSign(src[n + 1] + src[n + 1]);
  for (int j = 0; j < n / 8; ++j) {
    const float *lo = src + 2 * (4 * j + 1), *hi = src + 2 * (n - 4 * j - 4);
    const __m128 c = _mm_load_ps(table + 8 * j), s = _mm_load_ps(table + 8 * j + 4);
    const Lanes A = LoadLower(lo), B = LoadUpper(hi);
    const __m128 sr = _mm_add_ps(A.re, B.re), dr = _mm_sub_ps(A.re, B.re);
    const __m128 si = _mm_add_ps(A.im, B.im), di = _mm_sub_ps(A.im, B.im);
    const __m128 P = _mm_add_ps(_mm_mul_ps(s, si), _mm_mul_ps(c, dr));
    const __m128 Q = _mm_sub_ps(_mm_mul_ps(dr, s), _mm_mul_ps(si, c));
    StoreLower(dst + 2 * (4 * j + 1), {_mm_add_ps(sr, Q), _mm_add_ps(di, P)});
    StoreUpper(dst + 2 * (n - 4 * j - 4), {_mm_sub_ps(sr, Q), _mm_sub_ps(P, di)});
  }
  dst[n] = midRe;
  dst[n + 1] = midIm;
}

}  // namespace dsp_simd7

#define DSP_SIMD7_SPLIT_ENTRIES(Suffix)                                                                    \
  void DspRealFftSplitFwd_##Suffix(float *buf, int n, int, const float *table) {                           \
    dsp_simd7::SplitFwd(buf, n, table);                                                                    \
  }                                                                                                        \
  void DspRealFftSplitInv_##Suffix(const float *src, float *dst, int n, int, const float *table) {          \
    dsp_simd7::SplitInv(src, dst, n, table);                                                               \
  }

DSP_SIMD7_SPLIT_ENTRIES(Sse2)
DSP_SIMD7_SPLIT_ENTRIES(Sse3)
DSP_SIMD7_SPLIT_ENTRIES(Ssse3)
DSP_SIMD7_SPLIT_ENTRIES(Sse41)
DSP_SIMD7_SPLIT_ENTRIES(Avx)
