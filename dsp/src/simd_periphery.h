// Complex FFT kernels of the SIMD variants that the real FFT does not use:
// the split-format kernels (complex data as an array of real parts and an
// array of imaginary parts) and the pair, split-input and twiddle-pass
// kernels that split a transform of 4n points into four of n points and
// merge them again. Nothing in the program calls them; the public entries of
// dsp/fft_kernels.h check their arguments and forward to the member of the
// selected variant.
//
// Every kernel trusts its arguments (the preconditions below are the
// caller's) and reports nothing. Between their first and last pass the data
// live in the blocked split layout of simd7_fft.h; the passes are those of
// the interleaved radix kernels of the same variant, so for the same complex
// values the results are the same bits:
// - DspCplxFftSplitPermuteRadix{Fwd,Inv}: as DspFftPermuteRadix{Fwd,Inv};
// - DspCplxFftSplitRadix{Fwd,Inv}: as DspFftRadixPasses{Fwd,Inv} with flag 1.
// The SSE3 members equal the newest variants' (cache blocks of 1024 points
// instead of 2048 change no bit); the SSE2 members equal them for even
// orders and round otherwise for odd orders (their radix-2 step comes first).
//
// Tables: `twiddles` is the radix twiddle table and `bitReverseTable` the
// index list that a real-FFT record of order m + 1 holds for n = 2^m complex
// points, built for the variant's layout (the SSE2 table differs for odd m).
#pragma once

#include <cstdint>

// ---- split-format complex FFT (variants 1 to 5) -------------------------------
//
// Permuting kernels: natural-order split source to natural-order split
// destination (which may be the source); n >= 8 (n = 8 reads no table and no
// work). In-place kernels: re and im hold the input in bit-reversed order
// and receive the result in natural order; n >= 32. work: 8n bytes, 16-byte
// aligned, apart from the data. Data arrays of any alignment; results
// unscaled (forward then inverse multiplies by n).
#define DSP_DECLARE_SPLIT_CPLX(Suffix)                                                                          \
  void DspCplxFftSplitPermuteRadixFwd_##Suffix(const float *srcRe, const float *srcIm, float *dstRe,           \
                                               float *dstIm, int n, const float *twiddles,                     \
                                               const int32_t *bitReverseTable, float *work);                   \
  void DspCplxFftSplitPermuteRadixInv_##Suffix(const float *srcRe, const float *srcIm, float *dstRe,           \
                                               float *dstIm, int n, const float *twiddles,                     \
                                               const int32_t *bitReverseTable, float *work);                   \
  void DspCplxFftSplitRadixFwd_##Suffix(float *re, float *im, int n, const float *twiddles, float *work);       \
  void DspCplxFftSplitRadixInv_##Suffix(float *re, float *im, int n, const float *twiddles, float *work);
DSP_DECLARE_SPLIT_CPLX(Sse2)
DSP_DECLARE_SPLIT_CPLX(Sse3)
DSP_DECLARE_SPLIT_CPLX(Ssse3)
DSP_DECLARE_SPLIT_CPLX(Sse41)
DSP_DECLARE_SPLIT_CPLX(Avx)
#undef DSP_DECLARE_SPLIT_CPLX

// ---- pair, split-input and twiddle-pass kernels (variants 3 to 5) -------------
//
// With x of 4n points, E_r is the n-point DFT of x(4t + r). n = 2^m >= 32;
// the tables are those of an n-point transform.
//
// DspFftPermutePairsRadix{Fwd,Inv}: E0 into dst points 0..n-1 and E1 into
//   n..2n-1, blocked split layout. src: 4n interleaved points, any alignment;
//   the points x(4t + 2) and x(4t + 3) are never read. dst: any alignment,
//   apart from src or equal to it. work: 2n points, 16-byte aligned, touched
//   only when dst equals src or is not 16-byte aligned.
// DspFftSplitInPermuteRadix{Fwd,Inv}: the same from split source arrays of
//   4n floats each (any alignment); dst (16-byte aligned, apart from the
//   sources) is also the work area.
// DspFftTwiddlePass{Fwd,Inv}: merges E0..E3, the 4L points of src (blocked
//   split, 16-byte aligned; E_r at points rL..rL+L-1), into the interleaved
//   4L-point transform at dst (dst may equal src). tw: the radix-4 twiddle
//   block of span L (one 24-float group per four butterflies). L a multiple
//   of 4; the butterflies 0..count-1 run, count rounded up to a multiple of 4.
//   When dst is not 16-byte aligned the kernel keeps intermediate values in
//   src: on return the four real parts of each processed group of E0 hold
//   (x0 - W^2k x2) real parts. Callers that need src afterwards must pass an
//   aligned dst; concurrent calls must not share src in that case.
// DspFftTwiddlePassCopy{Fwd,Inv}: the same merge into split destination
//   arrays of 4L floats (any alignment, apart from src); src is not written.
#define DSP_DECLARE_PAIR_KERNELS(Suffix)                                                                        \
  void DspFftPermutePairsRadixFwd_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                           const int32_t *bitReverseTable, float *work);                       \
  void DspFftPermutePairsRadixInv_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                           const int32_t *bitReverseTable, float *work);                       \
  void DspFftSplitInPermuteRadixFwd_##Suffix(const float *srcRe, const float *srcIm, float *dst, int n,         \
                                             const float *twiddles, const int32_t *bitReverseTable);            \
  void DspFftSplitInPermuteRadixInv_##Suffix(const float *srcRe, const float *srcIm, float *dst, int n,         \
                                             const float *twiddles, const int32_t *bitReverseTable);            \
  void DspFftTwiddlePassFwd_##Suffix(float *src, float *dst, int L, int count, const float *tw);                \
  void DspFftTwiddlePassInv_##Suffix(float *src, float *dst, int L, int count, const float *tw);                \
  void DspFftTwiddlePassCopyFwd_##Suffix(const float *src, float *dstRe, float *dstIm, int L, int count,       \
                                         const float *tw);                                                     \
  void DspFftTwiddlePassCopyInv_##Suffix(const float *src, float *dstRe, float *dstIm, int L, int count,       \
                                         const float *tw);
DSP_DECLARE_PAIR_KERNELS(Ssse3)
DSP_DECLARE_PAIR_KERNELS(Sse41)
DSP_DECLARE_PAIR_KERNELS(Avx)
#undef DSP_DECLARE_PAIR_KERNELS

namespace dsp_simd7 {

// The direct 8-point transform of the interleaved radix kernels (src may
// equal dst).
template <bool Inverse>
void Direct8Points(const float *src, float *dst);

}  // namespace dsp_simd7
