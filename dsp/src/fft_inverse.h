// The kernels of the inverse real FFT that the forward road does not share:
// the small-order inverse kernels of every variant and their table, the
// generic variant's inverse radix passes and inverse real split, and the
// blocked inverse path of every variant.
//
// Conventions (as for the forward kernels, see simd7_fft.h):
// - every transform here is unnormalised with the kernel exp(+2 pi i jk/n);
//   a scaled kernel multiplies its result by the factor once;
// - an inverse kernel is its forward twin with every twiddle conjugated and
//   the roles of -i and +i exchanged, and reads the same tables;
// - nothing here checks an argument: the inverse drivers have checked the
//   record and both pointers; the kernels allocate nothing and keep no state,
//   so any number of threads may run them on their own buffers.
//
// Kernel half-spectrum layout (input of the small real inverse kernels): N
// floats for N = 2^k samples: X[0], X[N/2], then Re X[j], Im X[j] for
// j = 1 .. N/2 - 1 (the layout the forward small real kernels write).
#pragma once

#include "dsp_internal.h"
#include "simd7_fft.h"

#include <cstdint>

// ---- small-order inverse kernels ---------------------------------------------

// Real kernels of order k (N = 2^k, 2 <= k <= 5): N samples from the kernel
// half spectrum, x[t] = X[0] + (-1)^t X[N/2] + 2 sum Re(X[j] exp(2 pi i jt/N)),
// without division by N. Complex kernels of order m (2 <= m <= 5): Z[j] =
// sum z[k] exp(+2 pi i jk/n). src and dst equal or disjoint, any alignment;
// a real kernel touches exactly N floats, a complex one 2n. The SIMD members
// of a family give the same bits; the SIMD complex kernels give exactly the
// bits of conj(forward(conj z)) of their variant's forward kernel.
DSP_DECLARE_SMALL_KERNELS(Inv, Generic)
DSP_DECLARE_SMALL_KERNELS(Inv, Sse2)
DSP_DECLARE_SMALL_KERNELS(Inv, Sse3)
DSP_DECLARE_SMALL_KERNELS(Inv, Ssse3)
DSP_DECLARE_SMALL_KERNELS(Inv, Sse41)
DSP_DECLARE_SMALL_KERNELS(Inv, Avx)

// Real order-2 inverse kernels: the SSSE3 pair serves variants 3 to 5.
DSP_DECLARE_REAL_ORDER2(Inv, Generic)
DSP_DECLARE_REAL_ORDER2(Inv, Sse2)
DSP_DECLARE_REAL_ORDER2(Inv, Sse3)
DSP_DECLARE_REAL_ORDER2(Inv, Ssse3)

// The inverse small kernels by variant, in the forward table's geometry: per
// row real[order], realScaled[order], complex[order], complexScaled[order]
// for orders 0 to 5. Orders 0 and 1 hold the generic kernels, which serve
// both directions.
extern const DspFftSmallKernelRow g_dspFftInvSmallKernels[kDspVariantCount];

// ---- generic variant: inverse radix passes and inverse real split --------------

// buf: n points in bit-reversed order (4 <= n <= 4096, n <= 2048 for odd
// log2 n); on return the unscaled inverse DFT in natural order. twiddles: the
// generic radix table built for the same n.
void DspFftRadixPassesInv_Generic(float *buf, int n, const float *twiddles);

// ---- blocked large-order inverse FFT -------------------------------------------

// The inverse complex FFT of 2^m points from src into dst (the drivers pass
// one buffer), natural order, interleaved, scaled once by the record's factor
// when it scales the inverse direction. The SIMD members walk the forward
// path's level plans and tables with the twiddles conjugated; the generic
// member its own decomposition (chunked joins at m = 11, 12, split levels
// above). work: the record's work size, 16-byte aligned.
#define DSP_DECLARE_LARGE_INV(Suffix)                                                                       \
  void DspFftLargeInv_##Suffix(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work); \
  void DspFftLargeInvLevel_##Suffix(const DspRealFftSpec *spec, float *buf, int M, int level, void *work);
DSP_DECLARE_LARGE_INV(Generic)
DSP_DECLARE_LARGE_INV(Sse2)
DSP_DECLARE_LARGE_INV(Sse3)
DSP_DECLARE_LARGE_INV(Ssse3)
DSP_DECLARE_LARGE_INV(Sse41)
DSP_DECLARE_LARGE_INV(Avx)
#undef DSP_DECLARE_LARGE_INV

// Joins total / blockLen adjacent transformed blocks of buf (inverse
// transforms, each in natural order) into one inverse transform of total
// points, in radix-2 stages. tw: total / 4 pairs (cos, -sin) of 2 pi k /
// total. flag is not read; step / 2 positions share one run over the pairs.
void DspFftCombineBlocksInv_Generic(float *buf, int total, int blockLen, const float *tw, int flag, int step);

namespace dsp_simd7 {

// The blocked inverse transform of the SIMD variants: bit reversal as the
// forward path does it, then LargeInvLevel; scaleOn multiplies by the
// record's factor once (per sub-block).
void LargeInv(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
              bool scaleOn);
void LargeInvLevel(const Traits &t, const DspRealFftSpec *spec, float *buf, int M, int level, void *work,
                   bool scaleOn);

}  // namespace dsp_simd7
