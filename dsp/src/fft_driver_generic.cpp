// Forward and inverse real-FFT drivers of the generic variant.
//
// Forward, N = 2^m real points: up to 32 points a small real kernel does all;
// above, the input is read as n = N/2 complex values and their DFT Z is
// computed (a 32-point small kernel at N = 64, bit reversal plus radix passes
// up to 2048 points, the blocked path beyond), Z[0] gives the DC and Nyquist
// bins, and the real split turns Z[1..n-1] into X[1..n-1]. The result is N + 2
// floats, bins 0..N/2 with the imaginary parts of bins 0 and N/2 as +0.
//
// Inverse (no public entry): up to 32 points a small real inverse kernel
// does all. Above, the inverse split folds the half spectrum back into the n
// complex values whose inverse DFT holds the samples in pairs, and that
// inverse DFT runs on the inverse kernels: the 32-point small kernel at
// N = 64, bit reversal plus the inverse radix passes up to 2048 points, the
// blocked inverse path beyond. Unscaled, forward then inverse gives N times
// the input.
#include "fft_driver_common.h"
#include "fft_inverse.h"

namespace {

// The complex DFT of n = 2^bits values from src into dst (natural order).
void ComplexForward(const DspRealFftSpec *spec, const float *src, float *dst, int bits, void *work,
                    bool scaleOn) {
  const int n = 1 << bits;
  const DspFftSmallKernelRow &row = g_dspFftFwdSmallKernels[DSP_VARIANT_GENERIC];
  if (bits <= 5) {
    if (scaleOn)
      row.complexScaled[bits](src, dst, spec->scaleFactor);
    else
      row.complex[bits](src, dst);
  } else if (bits <= 10) {
    if (src == dst)
      DspFftBitReverseInPlace_Generic(dst, n, spec->bitReverseTable);
    else
      DspFftBitReverseCopy_Generic(src, dst, n, spec->bitReverseTable);
    DspFftRadixPassesFwd_Generic(dst, n, spec->twiddles);
    if (scaleOn) DspScale_Generic(spec->scaleFactor, dst, 2 * n);
  } else {
    DspFftLargeRun_Generic(spec, src, dst, bits, work, scaleOn);
  }
}

}  // namespace

DspStatus DspRealFftForwardImpl_Generic(const float *src, float *dst, const DspRealFftSpec *spec, void *work) {
  DspStatus s = DspCheckRealFftCall(src, dst, spec, DSP_LAYOUT_GENERIC);
  if (s != DSP_OK) return s;
  const int m = spec->order, N = 1 << m;
  const bool scaleOn = spec->scaleForward == 1;
  if (m <= 5) {
    const DspFftSmallKernelRow &row = g_dspFftFwdSmallKernels[DSP_VARIANT_GENERIC];
    if (scaleOn)
      row.realScaled[m](src, dst, spec->scaleFactor);
    else
      row.real[m](src, dst);
    DspMoveNyquistToEnd(dst, N);
    return DSP_OK;
  }
  DspFftWorkBuffer wb;
  s = wb.Acquire(spec, work);
  if (s != DSP_OK) return s;

  const int bits = m - 1, n = N / 2;
  ComplexForward(spec, src, dst, bits, wb.Get(), scaleOn);
  DspFinishRealForward(dst, N, [&](float *z) { DspRealFftSplitFwd_Generic(z, n, 1, spec->fwdSplitTable); });
  return DSP_OK;
}

DspStatus DspRealFftInverseImpl_Generic(const float *src, float *dst, const DspRealFftSpec *spec, void *work) {
  DspStatus s = DspCheckRealFftCall(src, dst, spec, DSP_LAYOUT_GENERIC);
  if (s != DSP_OK) return s;
  const int order = spec->order, N = 1 << order;
  const bool scaleOn = spec->scaleInverse != 0;
  const DspFftSmallKernelRow &row = g_dspFftInvSmallKernels[DSP_VARIANT_GENERIC];
  if (order <= 5) {
    // Packed spectrum to the kernel half-spectrum layout; the zero imaginary
    // parts of bins 0 and N/2 are not read.
    const float nyquist = N > 1 ? src[N] : 0.0f;
    dst[0] = src[0];
    for (int j = 2; j < N; ++j) dst[j] = src[j];
    if (N > 1) dst[1] = nyquist;
    if (scaleOn)
      row.realScaled[order](dst, dst, spec->scaleFactor);
    else
      row.real[order](dst, dst);
    return DSP_OK;
  }
  DspFftWorkBuffer wb;
  s = wb.Acquire(spec, work);
  if (s != DSP_OK) return s;

  const int m = order - 1, n = N / 2;
  const float x0 = src[0], xh = src[N];
  DspRealFftSplitInv_Generic(src, dst, n, -1, spec->invSplitTable);
  dst[0] = x0 + xh;
  dst[1] = x0 - xh;
  if (m <= 5) {
    if (scaleOn)
      row.complexScaled[m](dst, dst, spec->scaleFactor);
    else
      row.complex[m](dst, dst);
  } else if (m <= 10) {
    DspFftBitReverseInPlace_Generic(dst, n, spec->bitReverseTable);
    DspFftRadixPassesInv_Generic(dst, n, spec->twiddles);
    if (scaleOn) DspScale_Generic(spec->scaleFactor, dst, N);
  } else {
    DspFftLargeInv_Generic(spec, dst, dst, m, wb.Get());
  }
  return DSP_OK;
}

DspStatus DspRealFftForward_Generic(float *buf, const DspRealFftSpec *spec, void *work) {
  return DspRealFftForwardImpl_Generic(buf, buf, spec, work);
}

DspStatus DspRealFftInverse_Generic(float *buf, const DspRealFftSpec *spec, void *work) {
  return DspRealFftInverseImpl_Generic(buf, buf, spec, work);
}
