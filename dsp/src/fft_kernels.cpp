// The public entries of the split-format, pair and twiddle-pass kernels:
// argument checks, then the member of the selected variant.
#include "dsp/fft_kernels.h"

#include "dsp_internal.h"
#include "simd_periphery.h"

namespace {

// Tests the low four address bits, so 0x1010 passes and 0x1008 fails. A null pointer passes too,
// which is why the checks below test for null separately and first.
inline bool Aligned16(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
// n & (n - 1) clears the lowest set bit, leaving zero only for a power of two: 32 & 31 is 0, while
// 48 & 47 is 32. Zero would pass that test as well, so lo has to be positive; comparing against lo
// first also keeps n - 1 from overflowing.
inline bool PowerOfTwoIn(int n, int lo, int hi) { return n >= lo && n <= hi && (n & (n - 1)) == 0; }

constexpr int kMaxSplitPoints = 1 << 26;
// Inclusive, like the split limit, and also the upper bound of L in CheckTwiddlePass, where L need
// not be a power of two.
constexpr int kMaxPairPoints = 1 << 24;

using PermuteSplitFn = void (*)(const float *, const float *, float *, float *, int, const float *, const int32_t *,
                                float *);
using RadixSplitFn = void (*)(float *, float *, int, const float *, float *);
using PairsFn = void (*)(const float *, float *, int, const float *, const int32_t *, float *);
using SplitInFn = void (*)(const float *, const float *, float *, int, const float *, const int32_t *);
using TwiddlePassFn = void (*)(float *, float *, int, int, const float *);
using TwiddleCopyFn = void (*)(const float *, float *, float *, int, int, const float *);

// By variant; the generic variant runs the SSE2 members of the split
// kernels, variants 0 to 2 the SSSE3 members of the pair kernels (all of
// them need SSE2 only).
#define DSP_SPLIT_ROW(name) {name##_Sse2, name##_Sse2, name##_Sse3, name##_Ssse3, name##_Sse41, name##_Avx}
// The position in a row is the variant number, so both macros must keep the order of the
// g_dspCpuType values. A row shorter than kDspVariantCount would end in null pointers, and the
// entries call through the tables without testing for null.
#define DSP_PAIR_ROW(name) {name##_Ssse3, name##_Ssse3, name##_Ssse3, name##_Ssse3, name##_Sse41, name##_Avx}

const PermuteSplitFn kPermuteSplitFwd[kDspVariantCount] = DSP_SPLIT_ROW(DspCplxFftSplitPermuteRadixFwd);
const PermuteSplitFn kPermuteSplitInv[kDspVariantCount] = DSP_SPLIT_ROW(DspCplxFftSplitPermuteRadixInv);
const RadixSplitFn kRadixSplitFwd[kDspVariantCount] = DSP_SPLIT_ROW(DspCplxFftSplitRadixFwd);
const RadixSplitFn kRadixSplitInv[kDspVariantCount] = DSP_SPLIT_ROW(DspCplxFftSplitRadixInv);
const PairsFn kPairsFwd[kDspVariantCount] = DSP_PAIR_ROW(DspFftPermutePairsRadixFwd);
const PairsFn kPairsInv[kDspVariantCount] = DSP_PAIR_ROW(DspFftPermutePairsRadixInv);
const SplitInFn kSplitInFwd[kDspVariantCount] = DSP_PAIR_ROW(DspFftSplitInPermuteRadixFwd);
const SplitInFn kSplitInInv[kDspVariantCount] = DSP_PAIR_ROW(DspFftSplitInPermuteRadixInv);
const TwiddlePassFn kTwiddleFwd[kDspVariantCount] = DSP_PAIR_ROW(DspFftTwiddlePassFwd);
const TwiddlePassFn kTwiddleInv[kDspVariantCount] = DSP_PAIR_ROW(DspFftTwiddlePassInv);
const TwiddleCopyFn kTwiddleCopyFwd[kDspVariantCount] = DSP_PAIR_ROW(DspFftTwiddlePassCopyFwd);
const TwiddleCopyFn kTwiddleCopyInv[kDspVariantCount] = DSP_PAIR_ROW(DspFftTwiddlePassCopyInv);

#undef DSP_SPLIT_ROW
#undef DSP_PAIR_ROW

// The result depends on the order of the tests: a null data pointer is reported before a bad
// length, and a bad length before a missing table. With n = 12 and a null tw the answer is
// DSP_ERR_BAD_LENGTH. The four data arrays may have any alignment.
DspStatus CheckPermuteSplit(const float *srcRe, const float *srcIm, const float *dstRe, const float *dstIm, int n,
                            const float *tw, const int32_t *list, const float *work) {
  if (!srcRe || !srcIm || !dstRe || !dstIm) return DSP_ERR_NULL_POINTER;
  if (!PowerOfTwoIn(n, 8, kMaxSplitPoints)) return DSP_ERR_BAD_LENGTH;
  // At 8 points the tables and the work buffer are optional, so this exit has to come before their
  // null test. The member still receives those pointers as given and must not rely on them at this
  // length.
  if (n == 8) return DSP_OK;
  if (!tw || !list || !work) return DSP_ERR_NULL_POINTER;
  return Aligned16(tw) && Aligned16(work) ? DSP_OK : DSP_ERR_MISALIGNED;
}

// Unlike the permuting check, this one has no small case: 8 and 16 points are refused, and tw and
// work are required at every accepted length. re and im are tested for null but not for alignment.
DspStatus CheckRadixSplit(const float *re, const float *im, int n, const float *tw, const float *work) {
  if (!re || !im || !tw || !work) return DSP_ERR_NULL_POINTER;
  if (!PowerOfTwoIn(n, 32, kMaxSplitPoints)) return DSP_ERR_BAD_LENGTH;
  return Aligned16(tw) && Aligned16(work) ? DSP_OK : DSP_ERR_MISALIGNED;
}

DspStatus CheckPairs(const float *src, const float *dst, int n, const float *tw, const int32_t *list,
                     const float *work) {
  if (!src || !dst || !tw || !list) return DSP_ERR_NULL_POINTER;
  if (!PowerOfTwoIn(n, 32, kMaxPairPoints)) return DSP_ERR_BAD_LENGTH;
  // The work buffer is required when the transform runs in place or dst is off a 16-byte boundary.
  // With src at 0x1000, a dst at 0x2000 needs none, while a dst at 0x2008 does.
  const bool needsWork = src == dst || !Aligned16(dst);
  if (needsWork && !work) return DSP_ERR_NULL_POINTER;
  // The alignment of work counts only when it is needed, so an unused buffer at an odd address is
  // no error.
  if (!Aligned16(tw) || (needsWork && !Aligned16(work))) return DSP_ERR_MISALIGNED;
  return DSP_OK;
}

// There is no work buffer to fall back on here, so dst itself must be 16-byte aligned, where
// CheckPairs would accept an unaligned one. re and im may have any alignment.
DspStatus CheckSplitIn(const float *re, const float *im, const float *dst, int n, const float *tw,
                       const int32_t *list) {
  if (!re || !im || !dst || !tw || !list) return DSP_ERR_NULL_POINTER;
  if (!PowerOfTwoIn(n, 32, kMaxPairPoints)) return DSP_ERR_BAD_LENGTH;
  return Aligned16(dst) && Aligned16(tw) ? DSP_OK : DSP_ERR_MISALIGNED;
}

// Shared by the single-output and the two-output passes, hence the two dst pointers. Here src must
// be aligned, while the outputs are tested only for null.
DspStatus CheckTwiddlePass(const float *src, const void *dst1, const void *dst2, int L, int count, const float *tw) {
  if (!src || !dst1 || !dst2 || !tw) return DSP_ERR_NULL_POINTER;
  // L needs to be a multiple of 4 but not a power of two: L = 12 with count = 5 passes, L = 10 or
  // count = 13 with L = 12 does not. The test L < 4 is needed because 0 % 4 is also 0.
  if (L < 4 || L > kMaxPairPoints || L % 4 != 0 || count < 1 || count > L) return DSP_ERR_BAD_LENGTH;
  return Aligned16(src) && Aligned16(tw) ? DSP_OK : DSP_ERR_MISALIGNED;
}

// The largest complex order of a variant's radix path (its records hold the
// radix tables from complex order 6 up to it).
int RadixMaxOrder(int32_t layout) {
  switch (layout) {
    case DSP_LAYOUT_SSE2: return 15;
    case DSP_LAYOUT_SSE3: return 16;
    case DSP_LAYOUT_SSSE3:
    case DSP_LAYOUT_SSE41:
    case DSP_LAYOUT_AVX: return 17;
    // Zero makes the range test in DspRealFftGetRadixTables fail for every order, since no m is
    // both at least 6 and at most 0.
    default: return 0;
  }
}

}  // namespace

// Hands out the record's own table pointers without copying the tables, so they must not outlive
// the record's tables or be freed by the caller. On an error both outputs keep their old values.
DspStatus DspRealFftGetRadixTables(const DspRealFftSpec *spec, const float **twiddles,
                                   const int32_t **bitReverseTable) {
  if (!spec || !twiddles || !bitReverseTable) return DSP_ERR_NULL_POINTER;
  if (spec->kind != kDspSpecKindRealFft) return DSP_ERR_WRONG_SPEC;
  // The record stores the real order, one above the complex order. Order 16 gives m = 15, the last
  // one accepted for the SSE2 layout; order 17 gives 16, refused there but accepted for SSE3. The
  // limit follows the layout stored in the record, not the current g_dspCpuType.
  const int m = spec->order - 1;
  if (m < 6 || m > RadixMaxOrder(spec->layout)) return DSP_ERR_WRONG_SPEC;
  *twiddles = spec->twiddles;
  *bitReverseTable = spec->bitReverseTable;
  return DSP_OK;
}

DspStatus DspCplxFftSplitPermuteRadixFwd(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm, int n,
                                         const float *twiddles, const int32_t *bitReverseTable, float *work) {
  const DspStatus st = CheckPermuteSplit(srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);
  // The members return nothing, so the status comes from the check alone. After an error no member
  // runs and the destination stays untouched.
  if (st == DSP_OK) kPermuteSplitFwd[g_dspCpuType](srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);
  return st;
}

DspStatus DspCplxFftSplitPermuteRadixInv(const float *srcRe, const float *srcIm, float *dstRe, float *dstIm, int n,
                                         const float *twiddles, const int32_t *bitReverseTable, float *work) {
  const DspStatus st = CheckPermuteSplit(srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);
  if (st == DSP_OK) kPermuteSplitInv[g_dspCpuType](srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReverseTable, work);
  return st;
}

// re and im are both input and output, and keep their contents when the check fails.
DspStatus DspCplxFftSplitRadixFwd(float *re, float *im, int n, const float *twiddles, float *work) {
  const DspStatus st = CheckRadixSplit(re, im, n, twiddles, work);
  if (st == DSP_OK) kRadixSplitFwd[g_dspCpuType](re, im, n, twiddles, work);
  return st;
}

DspStatus DspCplxFftSplitRadixInv(float *re, float *im, int n, const float *twiddles, float *work) {
  const DspStatus st = CheckRadixSplit(re, im, n, twiddles, work);
  if (st == DSP_OK) kRadixSplitInv[g_dspCpuType](re, im, n, twiddles, work);
  return st;
}

DspStatus DspFftPermutePairsRadixFwd(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *bitReverseTable, float *work) {
  const DspStatus st = CheckPairs(src, dst, n, twiddles, bitReverseTable, work);
  // work is passed on even when the check did not require it, so it may be null or unaligned here.
  // A member may use it only under the needsWork condition of CheckPairs.
  if (st == DSP_OK) kPairsFwd[g_dspCpuType](src, dst, n, twiddles, bitReverseTable, work);
  return st;
}

DspStatus DspFftPermutePairsRadixInv(const float *src, float *dst, int n, const float *twiddles,
                                     const int32_t *bitReverseTable, float *work) {
  const DspStatus st = CheckPairs(src, dst, n, twiddles, bitReverseTable, work);
  if (st == DSP_OK) kPairsInv[g_dspCpuType](src, dst, n, twiddles, bitReverseTable, work);
  return st;
}

DspStatus DspFftSplitInPermuteRadixFwd(const float *srcRe, const float *srcIm, float *dst, int n,
                                       const float *twiddles, const int32_t *bitReverseTable) {
  const DspStatus st = CheckSplitIn(srcRe, srcIm, dst, n, twiddles, bitReverseTable);
  if (st == DSP_OK) kSplitInFwd[g_dspCpuType](srcRe, srcIm, dst, n, twiddles, bitReverseTable);
  return st;
}

DspStatus DspFftSplitInPermuteRadixInv(const float *srcRe, const float *srcIm, float *dst, int n,
                                       const float *twiddles, const int32_t *bitReverseTable) {
  const DspStatus st = CheckSplitIn(srcRe, srcIm, dst, n, twiddles, bitReverseTable);
  if (st == DSP_OK) kSplitInInv[g_dspCpuType](srcRe, srcIm, dst, n, twiddles, bitReverseTable);
  return st;
}

// src is not const here, unlike in the copy entries, so the signature lets a member overwrite it.
DspStatus DspFftTwiddlePassFwd(float *src, float *dst, int L, int count, const float *tw) {
  // The single output fills both destination slots of the shared check.
  const DspStatus st = CheckTwiddlePass(src, dst, dst, L, count, tw);
  if (st == DSP_OK) kTwiddleFwd[g_dspCpuType](src, dst, L, count, tw);
  return st;
}

DspStatus DspFftTwiddlePassInv(float *src, float *dst, int L, int count, const float *tw) {
  const DspStatus st = CheckTwiddlePass(src, dst, dst, L, count, tw);
  if (st == DSP_OK) kTwiddleInv[g_dspCpuType](src, dst, L, count, tw);
  return st;
}

DspStatus DspFftTwiddlePassCopyFwd(const float *src, float *dstRe, float *dstIm, int L, int count, const float *tw) {
  // Both output arrays are tested for null, and either one missing stops the pass before anything
  // is written.
  const DspStatus st = CheckTwiddlePass(src, dstRe, dstIm, L, count, tw);
  if (st == DSP_OK) kTwiddleCopyFwd[g_dspCpuType](src, dstRe, dstIm, L, count, tw);
  return st;
}

DspStatus DspFftTwiddlePassCopyInv(const float *src, float *dstRe, float *dstIm, int L, int count, const float *tw) {
  const DspStatus st = CheckTwiddlePass(src, dstRe, dstIm, L, count, tw);
  if (st == DSP_OK) kTwiddleCopyInv[g_dspCpuType](src, dstRe, dstIm, L, count, tw);
  return st;
}
