// Real-FFT drivers of the SIMD variants (1 to 5) over their own set-up
// records.
//
// Forward, N = 2^p: up to 16 points a small real kernel does all. Above, the
// samples in pairs are n = N/2 complex values whose DFT Z is computed by a
// small complex kernel (32 and 64 points), the fused radix kernel (below the
// variant's separate order R: 17 for variants 3 to 5, 16 for SSE3, 15 for
// SSE2), a separate bit reversal and the radix passes (at R) or the blocked
// path (above R); the record's factor is applied once; Z[0]
// gives bins 0 and N/2 and the real split the rest. Variants 3 to 5 run the
// fused kernel with its last pass fused with the split up to R inclusive:
// at R (2^18 real points) the bit reversal fused with the first stage and
// the split fused with the last pass save two sweeps over 1 MiB, which no
// longer fits the core's cache (0.7 to 0.9 times the separate road's time).
// Output: N + 2 floats, the imaginary parts of bins 0 and N/2 stored as +0.
//
// Inverse (reached only through the dispatch table): the same roads
// backwards on the inverse kernels: a small real inverse kernel up to 16
// points; above, the inverse split, then a small complex inverse kernel (32
// and 64 points), the fused inverse radix kernel (one entry with the split
// in variants 3 to 5, as the forward's split entry, up to R inclusive), the
// separate bit reversal and inverse radix passes, or the blocked inverse
// path; the factor once.
// Unscaled, forward then inverse multiplies by N.
#include "fft_driver_common.h"
#include "fft_inverse.h"
#include "simd7_fft.h"
#include "small_vector_dft.h"

#include <xmmintrin.h>

namespace dsp_simd7 {

// Variants 3 to 5 gather straight from the source for the out-of-place
// blocked reversal at 2^19 and 2^20 points; SSE3 always copies first.
const Traits kSse2 = {.radix = &kRadixSse2,
                      .radixMax = 15,
                      .directGatherFrom = 17,
                      .directGatherTo = 18,
                      .copySourceOrderMax = 32768,
                      .levels = &g_dspFftLargeLevels[DSP_VARIANT_SSE2],
                      .copyBytes = DspCopyBytes_Sse2,
                      .scale = DspScale_Sse2,
                      .gather = DspFftGatherBlock_Sse2,
                      .scatter = DspFftScatterBlock_Sse2,
                      .column4 = DspFftColumnRadix4Fwd_Sse2,
                      .column2 = DspFftColumnRadix2Fwd_Sse2,
                      .small = &g_dspFftFwdSmallKernels[DSP_VARIANT_SSE2],
                      .layout = DSP_LAYOUT_SSE2};
const Traits kSse3 = {.radix = &kRadixSse3,
                      .radixMax = 16,
                      .directGatherFrom = 1,
                      .directGatherTo = 0,
                      .copySourceOrderMax = 65536,
                      .levels = &g_dspFftLargeLevels[DSP_VARIANT_SSE3],
                      .copyBytes = DspCopyBytes_Sse3,
                      .scale = DspScale_Sse3,
                      .gather = DspFftGatherBlock_Sse3,
                      .scatter = DspFftScatterBlock_Sse3,
                      .column4 = DspFftColumnRadix4Fwd_Sse3,
                      .column2 = DspFftColumnRadix2Fwd_Sse3,
                      .small = &g_dspFftFwdSmallKernels[DSP_VARIANT_SSE3],
                      .layout = DSP_LAYOUT_SSE3};
const Traits kSsse3 = {.radix = &kRadixNewest,
                       .radixMax = 17,
                       .directGatherFrom = 19,
                       .directGatherTo = 20,
                       .copySourceOrderMax = 32768,
                       .levels = &g_dspFftLargeLevels[DSP_VARIANT_SSSE3],
                       .copyBytes = DspCopyBytes_Ssse3,
                       .scale = DspScale_Ssse3,
                       .gather = DspFftGatherBlock_Ssse3,
                       .scatter = DspFftScatterBlock_Ssse3,
                       .column4 = DspFftColumnRadix4Fwd_Ssse3,
                       .column2 = DspFftColumnRadix2Fwd_Ssse3,
                       .small = &g_dspSimd7FwdSmallKernels[0],
                       .layout = DSP_LAYOUT_SSSE3,
                       .radixSplitFwd = RadixSplitFwd,
                       .splitRadixInv = RadixSplitInv};
const Traits kSse41 = {.radix = &kRadixNewest,
                       .radixMax = 17,
                       .directGatherFrom = 19,
                       .directGatherTo = 20,
                       .copySourceOrderMax = 32768,
                       .levels = &g_dspFftLargeLevels[DSP_VARIANT_SSE41],
                       .copyBytes = DspCopyBytes_Sse41,
                       .scale = DspScale_Sse41,
                       .gather = DspFftGatherBlock_Sse41,
                       .scatter = DspFftScatterBlock_Sse41,
                       .column4 = DspFftColumnRadix4Fwd_Sse41,
                       .column2 = DspFftColumnRadix2Fwd_Sse41,
                       .small = &g_dspSimd7FwdSmallKernels[1],
                       .layout = DSP_LAYOUT_SSE41,
                       .radixSplitFwd = RadixSplitFwd,
                       .splitRadixInv = RadixSplitInv};
const Traits kAvx = {.radix = &kRadixAvx,
                     .radixMax = 17,
                     .directGatherFrom = 19,
                     .directGatherTo = 20,
                     .copySourceOrderMax = 32768,
                     .levels = &g_dspFftLargeLevels[DSP_VARIANT_AVX],
                     .copyBytes = DspCopyBytes_Avx,
                     .scale = DspScale_Avx,
                     .gather = DspFftGatherBlock_Avx,
                     .scatter = DspFftScatterBlock_Avx,
                     .column4 = DspFftColumnRadix4Fwd_Avx,
                     .column2 = DspFftColumnRadix2Fwd_Avx,
                     .small = &g_dspSimd7FwdSmallKernels[2],
                     .layout = DSP_LAYOUT_AVX,
                     .radixSplitFwd = RadixSplitFwdAvx,
                     .splitRadixInv = RadixSplitInvAvx};

DspStatus ForwardImpl(const Traits &t, const float *src, float *dst, const DspRealFftSpec *spec, void *work) {
  DspStatus st = DspCheckRealFftCall(src, dst, spec, t.layout);
  if (st != DSP_OK) return st;
  const int order = spec->order, N = 1 << order;
  const bool scaleOn = spec->scaleForward != 0;
  if (order <= 4) {
    if (scaleOn)
      t.small->realScaled[order](src, dst, spec->scaleFactor);
    else
      t.small->real[order](src, dst);
    DspMoveNyquistToEnd(dst, N);
    return DSP_OK;
  }
  DspFftWorkBuffer wb;
  st = wb.Acquire(spec, work);
  if (st != DSP_OK) return st;
  const int m = order - 1, n = N / 2;
  // The radix kernels apply an ordinary factor as they write their output;
  // 1 and 0 keep the scaling entry's own rules (untouched, zero fill).
  const float factor = spec->scaleFactor;
  const bool fold = scaleOn && factor != 1.0f && factor != 0.0f;
  bool scaleAfter = false;
  if (m <= 5) {
    if (scaleOn)
      t.small->complexScaled[m](src, dst, factor);
    else
      t.small->complex[m](src, dst);
  } else if (m <= t.radixMax && t.radixSplitFwd && (fold || !scaleOn)) {
    // The last radix pass and the real split in one sweep.
    t.radixSplitFwd(src, dst, n, spec->twiddles, spec->bitReverseTable, wb.Get(), fold ? &factor : nullptr,
                    spec->fwdSplitTable);
    return DSP_OK;
  } else if (m < t.radixMax) {
    t.radix->permuteFwd(src, dst, n, spec->twiddles, spec->bitReverseTable, wb.Get(), fold ? &factor : nullptr);
    scaleAfter = scaleOn && !fold;
  } else if (m == t.radixMax) {
    if (src == dst)
      BitReverseInPlace(dst, n, spec->bitReverseTable);
    else
      BitReverseCopy(src, dst, n, spec->bitReverseTable, t.copySourceOrderMax);
    t.radix->passesFwd(dst, n, spec->twiddles, wb.Get(), 1, fold ? &factor : nullptr);
    scaleAfter = scaleOn && !fold;
  } else {
    LargeFwd(t, spec, src, dst, m, wb.Get(), scaleOn);
  }
  if (scaleAfter) t.scale(factor, dst, N);
  DspFinishRealForward(dst, N, [&](float *z) { SplitFwd(z, n, spec->fwdSplitTable); });
  return DSP_OK;
}

namespace {

// The inverse road from 32 points on (N = 2^order); the record and both
// pointers are checked. Apart from InverseImpl so that the 16-point road
// pays for none of its frame.
[[gnu::noinline]] DspStatus InverseLarger(const Traits &t, const float *src, float *dst, const DspRealFftSpec *spec,
                                          void *work) {
  const int order = spec->order, N = 1 << order;
  const bool scaleOn = spec->scaleInverse != 0;
  const DspFftSmallKernelRow &small = g_dspFftInvSmallKernels[t.layout];
  const float factor = spec->scaleFactor;
  DspFftWorkBuffer wb;
  DspStatus st = wb.Acquire(spec, work);
  if (st != DSP_OK) return st;
  const int m = order - 1, n = N / 2;
  // As forward: an ordinary factor rides on the last radix pass.
  const bool fold = scaleOn && factor != 1.0f && factor != 0.0f;
  if (m > 5 && m <= t.radixMax && t.splitRadixInv && (fold || !scaleOn)) {
    t.splitRadixInv(src, dst, n, spec->twiddles, spec->bitReverseTable, wb.Get(), fold ? &factor : nullptr,
                    spec->invSplitTable);
    return DSP_OK;
  }
  const float x0 = src[0], xh = src[N];
  SplitInv(src, dst, n, spec->invSplitTable);
  // Point 0 in one 8-byte store, which the small kernels' point loads read
  // straight from the store.
  _mm_storel_pi(reinterpret_cast<__m64 *>(dst), _mm_setr_ps(x0 + xh, x0 - xh, 0.0f, 0.0f));
  bool scaleAfter = false;
  if (m <= 5) {
    if (scaleOn)
      small.complexScaled[m](dst, dst, factor);
    else
      small.complex[m](dst, dst);
  } else if (m < t.radixMax) {
    t.radix->permuteInv(dst, dst, n, spec->twiddles, spec->bitReverseTable, wb.Get(), fold ? &factor : nullptr);
    scaleAfter = scaleOn && !fold;
  } else if (m == t.radixMax) {
    BitReverseInPlace(dst, n, spec->bitReverseTable);
    t.radix->passesInv(dst, n, spec->twiddles, wb.Get(), 1, fold ? &factor : nullptr);
    scaleAfter = scaleOn && !fold;
  } else {
    LargeInv(t, spec, dst, dst, m, wb.Get(), scaleOn);
  }
  if (scaleAfter) t.scale(factor, dst, N);
  return DSP_OK;
}

}  // namespace

DspStatus InverseImpl(const Traits &t, const float *src, float *dst, const DspRealFftSpec *spec, void *work) {
  DspStatus st = DspCheckRealFftCall(src, dst, spec, t.layout);
  if (st != DSP_OK) return st;
  const int order = spec->order, N = 1 << order;
  if (order > 4) return InverseLarger(t, src, dst, spec, work);
  const bool scaleOn = spec->scaleInverse != 0;
  const DspFftSmallKernelRow &small = g_dspFftInvSmallKernels[t.layout];
  const float factor = spec->scaleFactor;
  if (order == 4) {
    // The 16-point kernel reads the packed spectrum as it stands.
    dsp_small::RealInverseDft16<16>(src, dst, scaleOn ? &factor : nullptr);
    return DSP_OK;
  }
  if (order >= 2 && order <= 3) {
    // The kernel half-spectrum layout in a local copy, written a vector at a
    // time: the kernel's vector loads then read straight from those stores
    // (a scalar store under a wider load stalls it).
    alignas(16) float h[16];
    const __m128 head = _mm_loadu_ps(src), mid = _mm_load_ss(src + N);
    _mm_store_ps(h, _mm_movelh_ps(_mm_unpacklo_ps(head, mid), _mm_movehl_ps(head, head)));
    for (int j = 4; j < N; j += 4) _mm_store_ps(h + j, _mm_loadu_ps(src + j));
    if (scaleOn)
      small.realScaled[order](h, dst, factor);
    else
      small.real[order](h, dst);
    return DSP_OK;
  }
  // Orders 0 and 1: the packed spectrum to the kernel half-spectrum layout;
  // the zero imaginary parts of bins 0 and N/2 are not read.
  const float x0 = src[0], xh = N > 1 ? src[N] : 0.0f;
  dst[0] = x0;
  if (N > 1) dst[1] = xh;
  if (scaleOn)
    small.realScaled[order](dst, dst, factor);
  else
    small.real[order](dst, dst);
  return DSP_OK;
}

}  // namespace dsp_simd7

#define DSP_SIMD7_DRIVER_ENTRIES(Suffix, traits)                                                                 \
  DspStatus DspRealFftForwardImpl_##Suffix(const float *src, float *dst, const DspRealFftSpec *spec, void *work) { \
    return dsp_simd7::ForwardImpl(traits, src, dst, spec, work);                                                 \
  }                                                                                                              \
  DspStatus DspRealFftInverseImpl_##Suffix(const float *src, float *dst, const DspRealFftSpec *spec, void *work) { \
    return dsp_simd7::InverseImpl(traits, src, dst, spec, work);                                                 \
  }                                                                                                              \
  DspStatus DspRealFftForward_##Suffix(float *buf, const DspRealFftSpec *spec, void *work) {                     \
    return dsp_simd7::ForwardImpl(traits, buf, buf, spec, work);                                                 \
  }                                                                                                              \
  DspStatus DspRealFftInverse_##Suffix(float *buf, const DspRealFftSpec *spec, void *work) {                     \
    return dsp_simd7::InverseImpl(traits, buf, buf, spec, work);                                                 \
  }

DSP_SIMD7_DRIVER_ENTRIES(Sse2, dsp_simd7::kSse2)
DSP_SIMD7_DRIVER_ENTRIES(Sse3, dsp_simd7::kSse3)
DSP_SIMD7_DRIVER_ENTRIES(Ssse3, dsp_simd7::kSsse3)
DSP_SIMD7_DRIVER_ENTRIES(Sse41, dsp_simd7::kSse41)
DSP_SIMD7_DRIVER_ENTRIES(Avx, dsp_simd7::kAvx)
