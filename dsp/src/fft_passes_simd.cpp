// Pass functions of the SIMD variants' blocked FFT paths (one member per
// variant; the members are the same SSE2 code).
//
// Split-quad layout: complex values in groups of four, stored as the four
// real parts followed by the four imaginary parts (32 bytes a group), so one
// 16-byte load fetches four real or four imaginary parts. Value j lives at
// float 8 (j / 4) + j % 4 (real) and 4 floats further (imaginary).
//
// - Gather / scatter move tiles between a strided array and a contiguous,
//   16-byte aligned scratch, 8 values (64 bytes) a step; the scatter's mode 1
//   turns split-quad groups back into interleaved pairs while writing.
// - The column passes are decimation-in-time butterflies over split-quad data
//   with one set of twiddles per position, shared by every group:
//   radix 2:  t = W B;  A + t, A - t
//   radix 4:  a = Q0, b = W1 Q1, c = W2 Q2, d = W3 Q3;
//             (a + b) + (c + d), (a - b) - i (c - d), (a + b) - (c + d), (a - b) + i (c - d)
//   with the radix-4 table holding, per four positions, the twiddles of Q2,
//   then of Q1, then of Q3 (each four cosines, then four sines, as stored).
//   The inverse members multiply by the conjugate twiddles.
#include "dsp_internal.h"

#include <emmintrin.h>

namespace {

inline uintptr_t Addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }
inline bool Aligned16(const void *p) { return (Addr(p) & 15) == 0; }

void Gather(const float *src, float *scratch, int stride, int rows, int cols) {
  for (int r = 0; r < rows; ++r) {
    const float *s = src + 2 * size_t(r) * size_t(stride);
    float *d = scratch + 2 * size_t(r) * size_t(cols);
    const bool aligned = Aligned16(s);
    for (int c = 0; c < cols; c += 8) {
      for (int k = 0; k < 4; ++k) {
        const __m128 v = aligned ? _mm_load_ps(s + 2 * c + 4 * k) : _mm_loadu_ps(s + 2 * c + 4 * k);
        _mm_store_ps(d + 2 * c + 4 * k, v);
      }
    }
  }
}

void Scatter(float *dst, const float *scratch, int stride, int rows, int cols, int mode) {
  for (int r = 0; r < rows; ++r) {
    float *d = dst + 2 * size_t(r) * size_t(stride);
    const float *s = scratch + 2 * size_t(r) * size_t(cols);
    const bool aligned = Aligned16(d);
    for (int c = 0; c < cols; c += 8) {
      __m128 v[4];
      for (int k = 0; k < 4; ++k) v[k] = _mm_load_ps(s + 2 * c + 4 * k);
      if (mode == 1) {  // (re0-3, im0-3), (re4-7, im4-7) -> interleaved pairs
        const __m128 a0 = _mm_unpacklo_ps(v[0], v[1]), a1 = _mm_unpackhi_ps(v[0], v[1]);
        const __m128 b0 = _mm_unpacklo_ps(v[2], v[3]), b1 = _mm_unpackhi_ps(v[2], v[3]);
        v[0] = a0;
        v[1] = a1;
        v[2] = b0;
        v[3] = b1;
      }
      for (int k = 0; k < 4; ++k) {
        float *p = d + 2 * c + 4 * k;
        if (aligned) {
          _mm_store_ps(p, v[k]);
        } else {  // unaligned data go out as two 8-byte halves
          _mm_storel_pi(reinterpret_cast<__m64 *>(p), v[k]);
          _mm_storeh_pi(reinterpret_cast<__m64 *>(p + 2), v[k]);
        }
      }
    }
  }
}

struct Quad {
  __m128 re, im;
};

inline Quad LoadQuad(const float *base, int j) {  // j a multiple of 4
  const float *p = base + 2 * size_t(j);
  return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)};
}
inline void StoreQuad(float *base, int j, Quad v) {
  float *p = base + 2 * size_t(j);
  _mm_storeu_ps(p, v.re);
  _mm_storeu_ps(p + 4, v.im);
}
inline Quad Add(Quad a, Quad b) { return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline Quad Sub(Quad a, Quad b) { return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }
template <bool kConj>
inline Quad Mul(Quad a, const float *w) {
  const __m128 c = _mm_loadu_ps(w), s = _mm_loadu_ps(w + 4);
  if (kConj)
    return {_mm_add_ps(_mm_mul_ps(a.re, c), _mm_mul_ps(a.im, s)), _mm_sub_ps(_mm_mul_ps(a.im, c), _mm_mul_ps(a.re, s))};
  return {_mm_sub_ps(_mm_mul_ps(a.re, c), _mm_mul_ps(a.im, s)), _mm_add_ps(_mm_mul_ps(a.re, s), _mm_mul_ps(a.im, c))};
}
inline Quad SubI(Quad a, Quad b) { return {_mm_add_ps(a.re, b.im), _mm_sub_ps(a.im, b.re)}; }  // a - i b
inline Quad AddI(Quad a, Quad b) { return {_mm_sub_ps(a.re, b.im), _mm_add_ps(a.im, b.re)}; }  // a + i b

template <bool kConj>
void Radix2(const float *src, float *dst, int q, int groups, const float *tw) {
  for (int g = 0; g < groups; ++g) {
    const int base = g * 2 * q;
    for (int j = 0; j < q; j += 4) {
      const Quad a = LoadQuad(src, base + j);
      const Quad t = Mul<kConj>(LoadQuad(src, base + q + j), tw + 2 * size_t(j));
      StoreQuad(dst, base + j, Add(a, t));
      StoreQuad(dst, base + q + j, Sub(a, t));
    }
  }
}

template <bool kConj>
void Radix4(const float *src, float *dst, int q, int groups, const float *tw) {
  for (int g = 0; g < groups; ++g) {
    const int base = g * 4 * q;
    for (int j = 0; j < q; j += 4) {
      const float *w = tw + 6 * size_t(j);  // 24 floats per four positions: Q2, Q1, Q3
      const Quad a = LoadQuad(src, base + j);
      const Quad b = Mul<kConj>(LoadQuad(src, base + q + j), w + 8);
      const Quad c = Mul<kConj>(LoadQuad(src, base + 2 * q + j), w);
      const Quad d = Mul<kConj>(LoadQuad(src, base + 3 * q + j), w + 16);
      const Quad ab = Add(a, b), amb = Sub(a, b), cd = Add(c, d), cmd = Sub(c, d);
      StoreQuad(dst, base + j, Add(ab, cd));
      StoreQuad(dst, base + 2 * q + j, Sub(ab, cd));
      if (kConj) {
        StoreQuad(dst, base + q + j, AddI(amb, cmd));
        StoreQuad(dst, base + 3 * q + j, SubI(amb, cmd));
      } else {
        StoreQuad(dst, base + q + j, SubI(amb, cmd));
        StoreQuad(dst, base + 3 * q + j, AddI(amb, cmd));
      }
    }
  }
}

}  // namespace

#define DSP_PASS_MEMBERS(Suffix)                                                                          \
  void DspFftGatherBlock_##Suffix(const float *src, float *scratch, int stride, int rows, int cols) {    \
    Gather(src, scratch, stride, rows, cols);                                                            \
  }                                                                                                      \
  void DspFftScatterBlock_##Suffix(float *dst, const float *scratch, int stride, int rows, int cols,     \
                                   int mode) {                                                           \
    Scatter(dst, scratch, stride, rows, cols, mode);                                                     \
  }                                                                                                      \
  void DspFftColumnRadix2Fwd_##Suffix(const float *src, float *dst, int q, int groups, const float *tw) { \
    Radix2<false>(src, dst, q, groups, tw);                                                              \
  }                                                                                                      \
  void DspFftColumnRadix4Fwd_##Suffix(const float *src, float *dst, int q, int groups, const float *tw) { \
    Radix4<false>(src, dst, q, groups, tw);                                                              \
  }                                                                                                      \
  void DspFftColumnRadix2Inv_##Suffix(const float *src, float *dst, int q, int groups, const float *tw) { \
    Radix2<true>(src, dst, q, groups, tw);                                                               \
  }                                                                                                      \
  void DspFftColumnRadix4Inv_##Suffix(const float *src, float *dst, int q, int groups, const float *tw) { \
    Radix4<true>(src, dst, q, groups, tw);                                                               \
  }

DSP_PASS_MEMBERS(Sse2)
DSP_PASS_MEMBERS(Sse3)
DSP_PASS_MEMBERS(Ssse3)
DSP_PASS_MEMBERS(Sse41)
DSP_PASS_MEMBERS(Avx)
