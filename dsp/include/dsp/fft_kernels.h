// Complex FFT kernels beside the real FFT: transforms of complex data kept
// as an array of real parts and an array of imaginary parts, and the pieces
// of a transform of 4n points split into four transforms of n points and
// merged again. Nothing in the program calls them; they complete the kernel
// set.
//
// Each entry checks its arguments, then runs the member of the selected
// processor variant (see dsp/cpu.h); it returns DSP_OK, or -8 for a null
// pointer it needs, -6 for a length outside the entry's range and -22 for a
// table or buffer that must be 16-byte aligned and is not. Nothing is written
// when a check fails. The kernels allocate nothing, take no lock and keep no
// state: any number of calls may run at once with shared tables, each with
// its own destination and work buffer.
//
// Tables: a transform of n = 2^m complex points reads the radix twiddle table
// and the bit-reversal index list of a real-FFT record of order m + 1 built
// for the same variant (DspRealFftGetRadixTables); records hold them for
// m = 6 .. 17 (variants 3 to 5), 6 .. 16 (SSE3), 6 .. 15 (SSE2). The
// generic variant runs the SSE2 members, the SSE2 and SSE3 variants the
// SSSE3 members of the pair and twiddle-pass kernels, which they lack; all
// these members need only SSE2.
//
// Results are unscaled: X[k] = sum_j x[j] exp(-+2 pi i jk / len), minus
// sign forward (Fwd), plus sign inverse (Inv); forward then inverse
// multiplies by len. For the same values the split kernels give the bits of
// the record's interleaved complex transform.
#pragma once

#include "dsp/dsp.h"

#include <cstdint>

// The radix twiddle table and the bit-reversal index list a record holds
// for its complex transform of 2^(order - 1) points. -8 null argument, -17
// a record that is not live or holds no such tables (orders below 7, and
// the blocked orders).
DspStatus DspRealFftGetRadixTables(const DspRealFftSpec *spec, const float **twiddles,
                                   const int32_t **bitReverseTable);

// ---- split-format complex FFT --------------------------------------------------

// Natural-order split source to natural-order split destination (it may be
// the source). n = 8 .. 2^26 (n = 8 reads no table and no work: they may be
// null); work: 8n bytes, 16-byte aligned, apart from the data; twiddles
// 16-byte aligned. Data arrays of any alignment.
DspStatus DspCplxFftSplitPermuteRadixFwd(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm, int n,
                                         const float *twiddles, const int32_t *bitReverseTable, float *work);
DspStatus DspCplxFftSplitPermuteRadixInv(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm, int n,
                                         const float *twiddles, const int32_t *bitReverseTable, float *work);

// In place: re and im hold the input in bit-reversed order (re[j] = Re
// x[rev(j)]) and receive the result in natural order. n = 32 .. 2^26; work
// and twiddles as above.
DspStatus DspCplxFftSplitRadixFwd(float *re, float *im, int n, const float *twiddles, float *work);
DspStatus DspCplxFftSplitRadixInv(float *re, float *im, int n, const float *twiddles, float *work);

// ---- a transform of 4n points from four of n points ------------------------------
//
// E_r is the n-point DFT of the points x(4t + r) of x (4n points). The pair
// kernels leave E0 and E1 in the blocked split layout: each group of four
// points is eight floats, their real parts then their imaginary parts.
// Composition, x and y of 4n interleaved points, w of 4n points (16-byte
// aligned), tw the twiddles of an n-point record, block the radix-4 twiddle
// block of span n:
//   DspFftPermutePairsRadixFwd(x, w, n, tw, list, work);          // E0, E1
//   DspFftPermutePairsRadixFwd(x + 4, w + 4 * n, n, tw, list, work);  // E2, E3
//   DspFftTwiddlePassFwd(w, y, n, n, block);                       // y = DFT(x)
// The block of span L is the last radix-4 block of the table of a record
// for 4L complex points when log2(4L) is even (float offset 2L - 8); for an
// odd order the caller builds it: per four butterflies k..k+3, 24 floats:
// cos(t), -sin(t), cos(2t), -sin(2t), cos(3t), -sin(3t), each for the four
// k, t = 2 pi k / 4L.

// E0 into dst points 0..n-1, E1 into n..2n-1. src: 4n interleaved points,
// any alignment; the points x(4t + 2) and x(4t + 3) are never read. dst: any
// alignment, apart from src or equal to it. work: 2n points, 16-byte
// aligned, used only when dst equals src or is not 16-byte aligned (it may be
// null otherwise). n = 32 .. 2^24.
DspStatus DspFftPermutePairsRadixFwd(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *bitReverseTable, float *work);
DspStatus DspFftPermutePairsRadixInv(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *bitReverseTable, float *work);

// The same from split arrays of 4n floats each (any alignment); dst (2n
// points, 16-byte aligned, apart from the sources) is also the work area.
DspStatus DspFftSplitInPermuteRadixFwd(const float *srcRe, const float *srcIm, float *dst, int n,
                                       const float *twiddles, const int32_t *bitReverseTable);
DspStatus DspFftSplitInPermuteRadixInv(const float *srcRe, const float *srcIm, float *dst, int n,
                                       const float *twiddles, const int32_t *bitReverseTable);

// Merges E0..E3 (src: 4L points blocked split, E_r at points rL..rL+L-1,
// 16-byte aligned) into the interleaved 4L-point transform at dst (any
// alignment; it may equal src). The butterflies 0..count-1 run, count
// rounded up to a multiple of 4; L a multiple of 4 up to 2^24, count 1..L.
// tw: the twiddle block of span L, 16-byte aligned.
// NOTE: when dst is not 16-byte aligned the kernel writes into src as well:
// on return the four real parts of every processed group of E0 (src points
// k..k+3 for each processed k) hold the real parts of x0 - W^2k x2. Pass an
// aligned dst to keep src intact.
DspStatus DspFftTwiddlePassFwd(float *src, float *dst, int L, int count, const float *tw);
DspStatus DspFftTwiddlePassInv(float *src, float *dst, int L, int count, const float *tw);

// The same merge into split destination arrays of 4L floats (any alignment,
// apart from src); src is never written.
DspStatus DspFftTwiddlePassCopyFwd(const float *src, float *dstRe, float *dstIm, int L, int count, const float *tw);
DspStatus DspFftTwiddlePassCopyInv(const float *src, float *dstRe, float *dstIm, int L, int count, const float *tw);
