// Element-wise multiply. Every variant forms the same IEEE single-precision
// products, so results are bit-identical whatever the variant or alignment.
// The SIMD kernels: below 11 elements a scalar loop; otherwise single
// products until dst is 16-byte aligned (when it is 4-byte aligned), then
// blocks of 8 floats as two 4-float vectors with aligned stores, then the
// rest scalar. A dst that is not 4-byte aligned takes unaligned stores.
#include "dsp_internal.h"

#include <emmintrin.h>

namespace {

inline bool Aligned16(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

inline __m128 Load(const float *p, bool aligned) { return aligned ? _mm_load_ps(p) : _mm_loadu_ps(p); }

// kLoadsFirst only changes the order in which a block's loads are issued.
template <bool kLoadsFirst>
void MultiplyKernel(const float *src1, const float *src2, float *dst, int len) {
  int i = 0;
  if (len >= 11) {
    const bool dstWordAligned = (reinterpret_cast<uintptr_t>(dst) & 3) == 0;
    if (dstWordAligned) {
      for (; !Aligned16(dst + i); ++i) dst[i] = src1[i] * src2[i];
    }
    const bool a1 = Aligned16(src1 + i), a2 = Aligned16(src2 + i);
    for (; len - i >= 8; i += 8) {
      __m128 p0, p1;
      if (kLoadsFirst) {
        __m128 x0 = Load(src1 + i, a1), x1 = Load(src1 + i + 4, a1);
        __m128 y0 = Load(src2 + i, a2), y1 = Load(src2 + i + 4, a2);
        p0 = _mm_mul_ps(x0, y0);
        p1 = _mm_mul_ps(x1, y1);
      } else {
        p0 = _mm_mul_ps(Load(src1 + i, a1), Load(src2 + i, a2));
        p1 = _mm_mul_ps(Load(src1 + i + 4, a1), Load(src2 + i + 4, a2));
      }
      if (dstWordAligned) {
        _mm_store_ps(dst + i, p0);
        _mm_store_ps(dst + i + 4, p1);
      } else {
        _mm_storeu_ps(dst + i, p0);
        _mm_storeu_ps(dst + i + 4, p1);
      }
    }
  }
  for (; i < len; ++i) dst[i] = src1[i] * src2[i];
}

inline DspStatus Check(const float *src1, const float *src2, const float *dst, int len) {
  if (!src1 || !src2 || !dst) return DSP_ERR_NULL_POINTER;
  if (len <= 0) return DSP_ERR_BAD_LENGTH;
  return DSP_OK;
}

}  // namespace

void DspMultiplyKernel_Sse2(const float *src1, const float *src2, float *dst, int len) {
  MultiplyKernel<false>(src1, src2, dst, len);
}

void DspMultiplyKernel_Ssse3(const float *src1, const float *src2, float *dst, int len) {
  MultiplyKernel<true>(src1, src2, dst, len);
}

DspStatus DspMultiply_Generic(const float *src1, const float *src2, float *dst, int len) {
  DspStatus s = Check(src1, src2, dst, len);
  if (s != DSP_OK) return s;
  for (int i = 0; i < len; ++i) dst[i] = src1[i] * src2[i];
  return DSP_OK;
}

DspStatus DspMultiply_Sse2(const float *src1, const float *src2, float *dst, int len) {
  DspStatus s = Check(src1, src2, dst, len);
  if (s == DSP_OK) DspMultiplyKernel_Sse2(src1, src2, dst, len);
  return s;
}

DspStatus DspMultiply_Ssse3(const float *src1, const float *src2, float *dst, int len) {
  DspStatus s = Check(src1, src2, dst, len);
  if (s == DSP_OK) DspMultiplyKernel_Ssse3(src1, src2, dst, len);
  return s;
}
