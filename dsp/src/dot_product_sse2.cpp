// Dot product, SSE2 kernel (serves every SIMD variant). Each block of four
// floats is widened to two pairs of doubles, multiplied and added to two
// double accumulators, so long sums (the wavelet's tap tables run to
// hundreds of thousands of products) keep double precision; loads are
// unaligned, the tail is scalar.
#include "dsp_internal.h"

#include <emmintrin.h>

namespace {

double DotKernel(const float *a, const float *b, int len) {
  __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
  int i = 0;
  for (; len - i >= 4; i += 4) {
    const __m128 x = _mm_loadu_ps(a + i), y = _mm_loadu_ps(b + i);
    acc0 = _mm_add_pd(acc0, _mm_mul_pd(_mm_cvtps_pd(x), _mm_cvtps_pd(y)));
    acc1 = _mm_add_pd(acc1, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtps_pd(_mm_movehl_ps(y, y))));
  }
  const __m128d acc = _mm_add_pd(acc0, acc1);
  double sum = _mm_cvtsd_f64(acc) + _mm_cvtsd_f64(_mm_unpackhi_pd(acc, acc));
  for (; i < len; ++i) sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
  return sum;
}

}  // namespace

DspStatus DspDotProduct_Sse2(const float *src1, const float *src2, int len, float *pDp) {
  DspStatus s = DspDotProductCheck(src1, src2, len, pDp);
  if (s == DSP_OK) *pDp = static_cast<float>(DotKernel(src1, src2, len));
  return s;
}
