// FFT kernels of the SIMD variants: SSE2 (1), SSE3 (2), SSSE3 (3), SSE4.1 (4)
// and AVX-class (5).
//
// The variants run one implementation of each kernel family (SSE2 vector
// operations only, no fused multiply-add), so they give the same bits for the
// same input wherever they take the same road. The AVX-class variant's
// forward and inverse roads also exist built with VEX encodings, their passes
// on two halves at once in 256-bit registers (simd7_radix_vex.cpp): the same
// operations lane by lane, so the same bits; that build runs only where the
// processor and the system report AVX state. Each named entry is a thin
// wrapper; what differs between the variants (the radix schedule, the orders
// where the driver changes road, the large-path level plan and the helpers
// they call) lives in a Traits record. The SSE2 variant has radix passes of
// its own (sse2_radix.cpp): a radix-8 first stage for odd orders instead of
// a final radix-2 pass, no cache blocking, and its own twiddle layout.
//
// Layouts:
// - interleaved complex: point j at floats 2j (re) and 2j+1 (im);
// - blocked split: each group of four points is 8 floats, the four real parts
//   then the four imaginary parts; a group starts at the same byte offset as
//   in the interleaved layout.
#pragma once

#include "dsp_internal.h"

#include <cstdint>

// ---- complex radix passes ----------------------------------------------------

// Bit reversal fused with every forward radix pass: dst = DFT(src), natural
// order, interleaved. n = 8 .. 131072; src may equal dst; work: 8n bytes,
// 16-byte aligned (used when src == dst or dst is not 16-byte aligned).
#define DSP_SIMD7_DECLARE(Suffix)                                                                          \
  void DspFftPermuteRadixFwd_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                      const int32_t *bitReverseTable, float *work);                        \
  void DspFftPermuteRadixInv_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                      const int32_t *bitReverseTable, float *work);                        \
  void DspFftRadixPassesFwd_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag);     \
  void DspFftRadixPassesInv_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag);     \
  void DspFftBitReverseInPlace_##Suffix(void *buf, int n, const int32_t *list);                            \
  void DspFftBitReverseCopy_##Suffix(const void *src, void *dst, int n, const int32_t *list);              \
  void DspFftSwapPairsInPlace_##Suffix(void *buf, int n, const int32_t *list);                             \
  void DspFftBitReverseInPlace8d_##Suffix(void *buf, int n, const int32_t *list);                          \
  void DspFftBitReverseCopy8d_##Suffix(const void *src, void *dst, int n, const int32_t *list);            \
  void DspFftBitReverseInPlace4_##Suffix(void *buf, int n, const int32_t *list);                           \
  void DspFftBitReverseCopy4_##Suffix(const void *src, void *dst, int n, const int32_t *list);             \
  void DspFftBitReverseInPlace16_##Suffix(void *buf, int n, const int32_t *list);                          \
  void DspFftBitReverseCopy16_##Suffix(const void *src, void *dst, int n, const int32_t *list);            \
  void DspFftSwapPairsInPlace8Mmx_##Suffix(void *buf, int n, const int32_t *list);                         \
  void DspFftSwapPairsInPlace8Alt_##Suffix(void *buf, int n, const int32_t *list);                         \
  void DspFftSwapPairsInPlace4_##Suffix(void *buf, int n, const int32_t *list);                            \
  void DspFftSwapPairsInPlace4Alt_##Suffix(void *buf, int n, const int32_t *list);                         \
  void DspFftSwapPairsInPlace16_##Suffix(void *buf, int n, const int32_t *list);                           \
  void DspFftSwapPairsCopy4_##Suffix(const void *src, void *dst, int n, const int32_t *list);               \
  void DspFftSwapPairsCopy8_##Suffix(const void *src, void *dst, int n, const int32_t *list);              \
  void DspRealFftSplitFwd_##Suffix(float *buf, int n, int direction, const float *table);                  \
  void DspRealFftSplitInv_##Suffix(const float *src, float *dst, int n, int direction, const float *table); \
  void DspFftLargeFwd_##Suffix(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work); \
  void DspFftLargeFwdLevel_##Suffix(const DspRealFftSpec *spec, float *buf, int M, int level, void *work);  \
  DSP_DECLARE_SMALL_KERNELS(Fwd, Suffix)                                                                   \
  DspStatus DspRealFftForwardImpl_##Suffix(const float *src, float *dst, const DspRealFftSpec *spec,       \
                                           void *work);                                                    \
  DspStatus DspRealFftInverseImpl_##Suffix(const float *src, float *dst, const DspRealFftSpec *spec,       \
                                           void *work);                                                    \
  DspStatus DspRealFftForward_##Suffix(float *buf, const DspRealFftSpec *spec, void *work);                \
  DspStatus DspRealFftInverse_##Suffix(float *buf, const DspRealFftSpec *spec, void *work);

DSP_SIMD7_DECLARE(Sse2)
DSP_SIMD7_DECLARE(Sse3)
DSP_SIMD7_DECLARE(Ssse3)
DSP_SIMD7_DECLARE(Sse41)
DSP_SIMD7_DECLARE(Avx)
#undef DSP_SIMD7_DECLARE

// Real order-2 kernels: the SSSE3 pair serves variants 3 to 5.
DSP_DECLARE_REAL_ORDER2(Fwd, Sse2)
DSP_DECLARE_REAL_ORDER2(Fwd, Sse3)
DSP_DECLARE_REAL_ORDER2(Fwd, Ssse3)

// Forward small-kernel rows of variants 3, 4 and 5 (indexed by variant - 3).
extern const DspFftSmallKernelRow g_dspSimd7FwdSmallKernels[3];

// ---- shared implementation ---------------------------------------------------

namespace dsp_simd7 {

// The complex radix kernels of a variant; factor, when given, multiplies
// every output float once after the last butterfly.
struct RadixKernels {
  void (*permuteFwd)(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                     const float *factor);
  void (*permuteInv)(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                     const float *factor);
  void (*passesFwd)(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor);
  void (*passesInv)(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor);
};

// kRadixAvx: the newest set, in its VEX build where the processor and the
// system report AVX state (the same bits).
extern const RadixKernels kRadixNewest, kRadixAvx, kRadixSse3, kRadixSse2;

struct Traits {
  const RadixKernels *radix;
  // The complex order at which the driver runs a separate bit reversal and
  // the radix passes: the fused kernel below it (up to it inclusive where
  // the variant has the split entries below), the blocked path above. It is
  // also the largest sub-block the blocked path hands to the radix passes.
  int radixMax;
  // Out-of-place blocked reversal straight from the source for these
  // complex orders (empty range: copy first, then reverse in place).
  int directGatherFrom, directGatherTo;
  // Out-of-place index-list reversal: source order up to this many points.
  int copySourceOrderMax;
  const DspFftLargeLevelRow *levels;  // by complex order
  DspStatus (*copyBytes)(const void *, void *, int);
  DspStatus (*scale)(float, float *, int);
  void (*gather)(const float *, float *, int, int, int);
  void (*scatter)(float *, const float *, int, int, int, int);
  void (*column4)(const float *, float *, int, int, const float *);
  void (*column2)(const float *, float *, int, int, const float *);
  const DspFftSmallKernelRow *small;
  int32_t layout;
  // The fused radix kernel, its last pass fused with the real split: src (n
  // complex points) to the packed real spectrum at dst, times factor when
  // given. Null: the driver runs the radix kernel, then the split.
  void (*radixSplitFwd)(const float *src, float *dst, int n, const float *twiddles, const int32_t *list,
                        float *work, const float *factor, const float *splitTable) = nullptr;
  // The inverse road for the same orders: the inverse real split of the
  // packed spectrum src (n + 1 points) and the fused inverse radix kernel,
  // n complex points at dst, times factor when given. Null: the driver runs
  // the split, then the radix kernel.
  void (*splitRadixInv)(const float *src, float *dst, int n, const float *twiddles, const int32_t *list,
                        float *work, const float *factor, const float *splitTable) = nullptr;
};

extern const Traits kSse2, kSse3, kSsse3, kSse41, kAvx;

// How a variant walks the radix passes; no choice changes a result bit.
// - blockPoints: the cache block of the middle passes (spans 4 to 256 run one
//   block at a time above that size). A transform that fits one block does
//   the span-4 pass in the fused first stage, while the groups are still in
//   registers.
// - quadFrom: from this many points on, a step of the fused first stage reads
//   four neighbours in each quarter instead of two pairs, so each cache line
//   of the source is visited half as often (10 to 20 % faster from 16384
//   real points on).
struct RadixShape {
  int blockPoints;
  int quadFrom;
};
inline constexpr RadixShape kShapeNewest{2048, 2048};
inline constexpr RadixShape kShapeSse3{1024, 1 << 30};
// The SSE2 variant sweeps the whole array in every pass.
inline constexpr RadixShape kShapeUnblocked{1 << 30, 1 << 30};

// factor, when given, multiplies every output float once after the last
// butterfly (the same bits as scaling the result in a pass of its own).
template <bool Inverse>
void PermuteRadix(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                  const float *factor = nullptr, const RadixShape &shape = kShapeNewest);
template <bool Inverse>
void RadixPasses(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor = nullptr,
                 const RadixShape &shape = kShapeNewest);

void BitReverseInPlace(void *buf, int n, const int32_t *list);
// Out of place, walking in source order up to sourceOrderMax points (the
// walking order never changes the result).
void BitReverseCopy(const void *src, void *dst, int n, const int32_t *list, int sourceOrderMax = 32768);
void SwapPairsInPlace(void *buf, int n, const int32_t *list);
// Elements of E bytes (4, 8 or 16; the swap-pair copy 4 or 8).
template <size_t E>
void BitReverseInPlaceE(void *buf, int n, const int32_t *list);
template <size_t E>
void BitReverseCopyE(const void *src, void *dst, int n, const int32_t *list);
template <size_t E>
void SwapPairsInPlaceE(void *buf, int n, const int32_t *list);
template <size_t E>
void SwapPairsCopyE(const void *src, void *dst, int n, const int32_t *list);

void SplitFwd(float *buf, int n, const float *table);

// The forward road of variants 3 to 5 for the orders of the fused radix
// kernel (n = 64 .. 131072 complex points): SSE encodings, and the same code
// with VEX encodings (only where the processor and the system report AVX
// state; the same bits). RadixSplitFwdAvx picks one of them.
void RadixSplitFwd(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                   const float *factor, const float *splitTable);
void RadixSplitFwdVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable);
void RadixSplitFwdAvx(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable);
// The inverse road of variants 3 to 5 for the same orders (the inverse split,
// then the fused inverse radix kernel), built the same two ways.
void RadixSplitInv(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                   const float *factor, const float *splitTable);
void RadixSplitInvVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable);
void RadixSplitInvAvx(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable);
// The fused and the separate radix kernels of the newest variants in the VEX
// build (kShapeNewest).
template <bool Inverse>
void PermuteRadixVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                     const float *factor);
template <bool Inverse>
void RadixPassesVex(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor);
// True when the processor and the operating system support AVX state.
bool VexUsable();
void SplitInv(const float *src, float *dst, int n, const float *table);

// Bit reversal of 2^m points from src into dst (src == dst in place), by
// 64 x 64 blocks through the work area above the separate radix order; the
// first step of the blocked transforms both ways.
void BitReverseLarge(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work);

// The kernels one direction of the blocked path runs: the radix passes of
// the sub-blocks and the radix-4 and radix-2 column passes.
struct LargeLevelKernels {
  void (*passes)(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor);
  void (*column4)(const float *, float *, int, int, const float *);
  void (*column2)(const float *, float *, int, int, const float *);
};

// One level of the blocked transform of 2^M points at buf, either way: the
// sub-blocks through the radix passes (a sub-block above the separate radix
// order one level deeper), then the column passes over the level's column
// twiddles; scaleOn multiplies by the record's factor once.
void LargeLevel(const Traits &t, const LargeLevelKernels &k, const DspRealFftSpec *spec, float *buf, int M, int level,
                void *work, bool scaleOn);

// Blocked forward transform of 2^m points; scaleOn multiplies by the
// record's factor once (inside, per sub-block).
void LargeFwd(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
              bool scaleOn);
void LargeFwdLevel(const Traits &t, const DspRealFftSpec *spec, float *buf, int M, int level, void *work,
                   bool scaleOn);

DspStatus ForwardImpl(const Traits &t, const float *src, float *dst, const DspRealFftSpec *spec, void *work);
DspStatus InverseImpl(const Traits &t, const float *src, float *dst, const DspRealFftSpec *spec, void *work);

}  // namespace dsp_simd7

// The named radix entries of one variant, forwarding to its kernel set
// (unscaled).
#define DSP_RADIX_ENTRIES(Suffix, kernels)                                                                  \
  void DspFftPermuteRadixFwd_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                      const int32_t *bitReverseTable, float *work) {                       \
    (kernels).permuteFwd(src, dst, n, twiddles, bitReverseTable, work, nullptr);                           \
  }                                                                                                        \
  void DspFftPermuteRadixInv_##Suffix(const float *src, float *dst, int n, const float *twiddles,          \
                                      const int32_t *bitReverseTable, float *work) {                       \
    (kernels).permuteInv(src, dst, n, twiddles, bitReverseTable, work, nullptr);                           \
  }                                                                                                        \
  void DspFftRadixPassesFwd_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag) {     \
    (kernels).passesFwd(buf, n, twiddles, work, flag, nullptr);                                            \
  }                                                                                                        \
  void DspFftRadixPassesInv_##Suffix(float *buf, int n, const float *twiddles, float *work, int flag) {     \
    (kernels).passesInv(buf, n, twiddles, work, flag, nullptr);                                            \
  }
