// What the library's own files share: the selected variant, the dispatch
// table, the memory hooks, and the per-variant entries and kernels behind the
// public operations. Kernels trust their arguments; only the entries and the
// status wrappers check them.
#pragma once

#include "dsp/cpu.h"
#include "dsp/dsp.h"
#include "fft_record.h"

#include <array>
#include <cstddef>
#include <cstdint>

// ---- variant selection -------------------------------------------------------

// The selected variant; 0 until DspSelectCpuVariant runs.
extern int32_t g_dspCpuType;

// The processor source in use (the hardware unless a test installed another).
const DspCpuIdSource &DspCpuSource();

// Size in bytes of the largest second/third-level cache that CPUID leaf 2
// reports, or 0 when the vendor is not "GenuineIntel", leaf 2 lacks the
// single-iteration encoding or no listed descriptor is present. The SIMD copy
// and zero kernels ask it (anew on each long call) before streaming stores.
int DspStreamingCacheBytes();

// The descriptor list behind DspStreamingCacheBytes: (descriptor, size code)
// byte pairs, ended by a zero descriptor; size = (c >> 4) << ((c & 15) + 18).
extern const uint8_t kDspCacheDescriptors[][2];

// ---- dispatch ----------------------------------------------------------------

struct DspDispatchTable {
  DspStatus (*multiply[kDspVariantCount])(const float *, const float *, float *, int);
  DspStatus (*magnitude[kDspVariantCount])(const float *, float *, int);
  DspStatus (*phase[kDspVariantCount])(const float *, float *, int);
  DspStatus (*create[kDspVariantCount])(DspRealFftSpec **, int, int, int);
  DspStatus (*bufferSize[kDspVariantCount])(const DspRealFftSpec *, int *);
  void *(*alloc[kDspVariantCount])(int);
  DspStatus (*destroy[kDspVariantCount])(DspRealFftSpec *);
  void (*free[kDspVariantCount])(void *);
  DspStatus (*forward[kDspVariantCount])(float *, const DspRealFftSpec *, void *);
  DspStatus (*inverse[kDspVariantCount])(float *, const DspRealFftSpec *, void *);
  DspStatus (*dotProduct[kDspVariantCount])(const float *, const float *, int, float *);
};

extern const DspDispatchTable g_dspDispatch;

// ---- memory ------------------------------------------------------------------

struct DspMemoryHooks {
  void *(*allocate)(size_t);
  void *(*allocateZeroed)(size_t, size_t);
  void *(*reallocate)(void *, size_t);
  void (*release)(void *);
};

// malloc, calloc, realloc, free. Only allocate and release are used. Tests
// may swap them (for out-of-memory paths) while no other thread allocates.
extern DspMemoryHooks g_dspMemoryHooks;

void *DspAlignedAlloc(int size);
void DspAlignedFree(void *block);
void *DspAlloc_AnyCpu(int size);
void DspFree_AnyCpu(void *p);

// ---- entries that map len values at src to dst -----------------------------------

// Both pointers given and len > 0.
inline DspStatus DspCheckMapArgs(const void *src, const void *dst, int len) {
  if (!src || !dst) return DSP_ERR_NULL_POINTER;
  if (len <= 0) return DSP_ERR_BAD_LENGTH;
  return DSP_OK;
}

// The check, then Kernel(src, dst, len).
template <void (*Kernel)(const float *, float *, int)>
DspStatus DspCheckedMap(const float *src, float *dst, int len) {
  const DspStatus s = DspCheckMapArgs(src, dst, len);
  if (s == DSP_OK) Kernel(src, dst, len);
  return s;
}

// The entries Dsp<Name>_<variant> of the five SIMD variants, which all run
// one checked kernel.
#define DSP_SIMD_MAP_ENTRY(Name, Suffix, Kernel)                        \
  DspStatus Dsp##Name##_##Suffix(const float *src, float *dst, int len) { \
    return DspCheckedMap<Kernel>(src, dst, len);                          \
  }
#define DSP_SIMD_MAP_ENTRIES(Name, Kernel) \
  DSP_SIMD_MAP_ENTRY(Name, Sse2, Kernel)   \
  DSP_SIMD_MAP_ENTRY(Name, Sse3, Kernel)   \
  DSP_SIMD_MAP_ENTRY(Name, Ssse3, Kernel)  \
  DSP_SIMD_MAP_ENTRY(Name, Sse41, Kernel)  \
  DSP_SIMD_MAP_ENTRY(Name, Avx, Kernel)

// ---- multiply ----------------------------------------------------------------

DspStatus DspMultiply_Generic(const float *src1, const float *src2, float *dst, int len);
DspStatus DspMultiply_Sse2(const float *src1, const float *src2, float *dst, int len);
DspStatus DspMultiply_Ssse3(const float *src1, const float *src2, float *dst, int len);
void DspMultiplyKernel_Sse2(const float *src1, const float *src2, float *dst, int len);
void DspMultiplyKernel_Ssse3(const float *src1, const float *src2, float *dst, int len);

// ---- dot product ---------------------------------------------------------------

DspStatus DspDotProduct_Generic(const float *src1, const float *src2, int len, float *pDp);
DspStatus DspDotProduct_Sse2(const float *src1, const float *src2, int len, float *pDp);
// The checks every variant's entry makes, in order.
DspStatus DspDotProductCheck(const float *src1, const float *src2, int len, const float *pDp);

// ---- copy, zero, scale -------------------------------------------------------

void *DspCopyBytesKernel_Sse2(const void *src, void *dst, int bytes);
void *DspCopyBytesKernel_Sse3(const void *src, void *dst, int bytes);
void *DspCopyBytesKernel_Ssse3(const void *src, void *dst, int bytes);
void *DspCopyBytesKernel_Sse41(const void *src, void *dst, int bytes);
void *DspCopyBytesKernel_Avx(const void *src, void *dst, int bytes);
DspStatus DspCopyBytes_Sse2(const void *src, void *dst, int bytes);
DspStatus DspCopyBytes_Sse3(const void *src, void *dst, int bytes);
DspStatus DspCopyBytes_Ssse3(const void *src, void *dst, int bytes);
DspStatus DspCopyBytes_Sse41(const void *src, void *dst, int bytes);
DspStatus DspCopyBytes_Avx(const void *src, void *dst, int bytes);

void *DspZeroBytesKernel_Generic(void *p, int bytes);
void *DspZeroBytesKernel_Sse2(void *p, int bytes);
void *DspZeroBytesKernel_Sse3(void *p, int bytes);
void *DspZeroBytesKernel_Ssse3(void *p, int bytes);
void *DspZeroBytesKernel_Sse41(void *p, int bytes);
void *DspZeroBytesKernel_Avx(void *p, int bytes);
DspStatus DspZeroBytes_Generic(void *p, int bytes);
DspStatus DspZeroBytes_Sse2(void *p, int bytes);
DspStatus DspZeroBytes_Sse3(void *p, int bytes);
DspStatus DspZeroBytes_Ssse3(void *p, int bytes);
DspStatus DspZeroBytes_Sse41(void *p, int bytes);
DspStatus DspZeroBytes_Avx(void *p, int bytes);
DspStatus DspZeroFloats_Generic(float *p, int len);
DspStatus DspZeroFloats_Sse2(float *p, int len);
DspStatus DspZeroFloats_Sse3(float *p, int len);
DspStatus DspZeroFloats_Ssse3(float *p, int len);
DspStatus DspZeroFloats_Sse41(float *p, int len);
DspStatus DspZeroFloats_Avx(float *p, int len);

void DspScaleKernel_Sse2(float factor, float *buf, int len);
void DspScaleKernel_Sse3(float factor, float *buf, int len);
void DspScaleKernel_Ssse3(float factor, float *buf, int len);
DspStatus DspScale_Generic(float factor, float *buf, int len);
DspStatus DspScale_Sse2(float factor, float *buf, int len);
DspStatus DspScale_Sse3(float factor, float *buf, int len);
DspStatus DspScale_Ssse3(float factor, float *buf, int len);
DspStatus DspScale_Sse41(float factor, float *buf, int len);
DspStatus DspScale_Avx(float factor, float *buf, int len);

// The helpers of one variant side by side (the generic variant has no copy).
struct DspVariantHelpers {
  DspStatus (*copyBytes)(const void *, void *, int);
  DspStatus (*zeroBytes)(void *, int);
  DspStatus (*zeroFloats)(float *, int);
  DspStatus (*scale)(float, float *, int);
};
extern const DspVariantHelpers g_dspHelpers[kDspVariantCount];

// ---- magnitude and phase -----------------------------------------------------

DspStatus DspMagnitude_Generic(const float *src, float *dst, int len);
DspStatus DspMagnitude_Sse2(const float *src, float *dst, int len);
DspStatus DspMagnitude_Sse3(const float *src, float *dst, int len);
DspStatus DspMagnitude_Ssse3(const float *src, float *dst, int len);
DspStatus DspMagnitude_Sse41(const float *src, float *dst, int len);
DspStatus DspMagnitude_Avx(const float *src, float *dst, int len);

// Magnitude kernels of other layouts and types (no dispatch row leads to them).
#define DSP_DECLARE_MORE_MAGNITUDE(Suffix)                                                           \
  void DspMagnitudeSplitKernel_##Suffix(const float *re, const float *im, float *dst, int len);      \
  void DspMagnitudeInt16ToFloatKernel_##Suffix(const int16_t *src, float *dst, int len);             \
  void DspMagnitudeInt16ScaledKernel_##Suffix(const int16_t *src, int16_t *dst, int len, int scale); \
  void DspMagnitudeInt32ScaledKernel_##Suffix(const int32_t *src, int32_t *dst, int len, int scale);
DSP_DECLARE_MORE_MAGNITUDE(Sse2)
DSP_DECLARE_MORE_MAGNITUDE(Sse3)
DSP_DECLARE_MORE_MAGNITUDE(Ssse3)
DSP_DECLARE_MORE_MAGNITUDE(Sse41)
DSP_DECLARE_MORE_MAGNITUDE(Avx)
#undef DSP_DECLARE_MORE_MAGNITUDE
#define DSP_DECLARE_DOUBLE_MAGNITUDE(Suffix)                                                   \
  void DspMagnitudeDoubleKernel_##Suffix(const double *src, double *dst, int len);             \
  void DspMagnitudeSplitDoubleKernel_##Suffix(const double *re, const double *im, double *dst, int len);
DSP_DECLARE_DOUBLE_MAGNITUDE(Sse2)
DSP_DECLARE_DOUBLE_MAGNITUDE(Ssse3)
DSP_DECLARE_DOUBLE_MAGNITUDE(Sse41)
DSP_DECLARE_DOUBLE_MAGNITUDE(Avx)
#undef DSP_DECLARE_DOUBLE_MAGNITUDE

DspStatus DspPhase_Generic(const float *src, float *dst, int len);
DspStatus DspPhase_Sse2(const float *src, float *dst, int len);
DspStatus DspPhase_Sse3(const float *src, float *dst, int len);
DspStatus DspPhase_Ssse3(const float *src, float *dst, int len);
DspStatus DspPhase_Sse41(const float *src, float *dst, int len);
DspStatus DspPhase_Avx(const float *src, float *dst, int len);

// Phase from separate real and imaginary arrays (nothing calls them).
void DspPhaseSplitKernel_Sse2(const float *re, const float *im, float *dst, int len);
void DspPhaseSplitKernel_Sse3(const float *re, const float *im, float *dst, int len);
void DspPhaseSplitKernel_Ssse3(const float *re, const float *im, float *dst, int len);
void DspPhaseSplitKernel_Sse41(const float *re, const float *im, float *dst, int len);
void DspPhaseSplitKernel_Avx(const float *re, const float *im, float *dst, int len);

// ---- real FFT: tables --------------------------------------------------------

// sin(2 pi k / 1024), k = 0..256: the sine source of every table up to 1024 points.
extern const float g_dspSineTable[257];

// A quarter-wave sine table of period 2^order (2^order / 4 + 1 entries) read
// as a full circle: Cos(t, period) and Sin(t, period) give cos and sin of
// 2 pi t / period for any period that divides 2^order.
struct DspSineSource {
  const float *table;
  int order;

  float SinIndex(uint64_t i) const;  // sin(2 pi i / 2^order)
  float Sin(uint64_t t, uint64_t period) const { return SinIndex(Scale(t, period)); }
  float Cos(uint64_t t, uint64_t period) const {
    return SinIndex(Scale(t, period) + (uint64_t(1) << order) / 4);
  }

 private:
  uint64_t Scale(uint64_t t, uint64_t period) const { return t * ((uint64_t(1) << order) / period); }
};

// Each builder writes its table at dst and returns the next 32-byte boundary.
float *DspFftBuildSineTable_Generic(int order, float *dst);
int32_t *DspFftBuildBitReversePairs_Generic(int bits, int32_t *dst);
float *DspFftBuildTwiddleTable_Generic(int bits, const DspSineSource &sine, float *dst);
float *DspRealFftBuildFwdSplitTable_Generic(int order, const DspSineSource &sine, float *dst);
float *DspRealFftBuildInvSplitTable_Generic(int order, const DspSineSource &sine, float *dst);

// SIMD layouts (see fft_tables_simd.cpp for the grouping by four).
int32_t *DspFftBuildBitReverseIndex_Ssse3(int m, int32_t *list);
int32_t *DspFftBuildBitReverseIndex_Sse2(int m, int32_t *list);
int32_t *DspFftBuildBitReversePairs_Ssse3(int bits, int32_t *list);
int32_t *DspFftBuildBitReversePairs_Sse2(int bits, int32_t *list);
int32_t *DspFftBuildBlockPermutation_Ssse3(int a, int b, int32_t *list);
int32_t *DspFftBuildBlockPermutation_Sse2(int a, int b, int32_t *list);
float *DspFftBuildTwiddleTable_Sse41(int m, const DspSineSource &sine, float *out);  // variants 4 and 5
float *DspFftBuildTwiddleTable_Ssse3(int m, const DspSineSource &sine, float *out);
float *DspFftBuildTwiddleTable_Sse3(int m, const DspSineSource &sine, float *out);
float *DspFftBuildTwiddleTable_Sse2(int m, const DspSineSource &sine, float *out);
float *DspRealFftBuildFwdSplitTable_Sse2(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildFwdSplitTable_Sse3(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildFwdSplitTable_Ssse3(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildFwdSplitTable_Sse41(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildFwdSplitTable_Avx(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildInvSplitTable_Sse2(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildInvSplitTable_Sse3(int order, const DspSineSource &sine, float *out);
float *DspRealFftBuildInvSplitTable_Ssse3(int order, const DspSineSource &sine, float *out);  // variants 3 to 5
// Column twiddles of one large-path level (M: complex order, L and C from the level table).
float *DspFftBuildColumnTwiddles_Simd(int M, int L, int C, const DspSineSource &sine, float *out);

// Bytes of a swap list / radix twiddle table for 2^bits complex points,
// rounded up to 32.
size_t DspFftBitReversePairsBytes(int bits);
size_t DspFftTwiddleTableBytes(int bits);

// Split order of the generic large path by complex order (0: combination passes).
int DspFftLargeSplitOrder_Generic(int complexOrder);

DspStatus DspRealFftQuerySizes_Generic(int order, int flag, int hint, int *specBytes,
                                       int *initBytes, int *workBytes);
DspStatus DspRealFftInitSpec_Generic(DspRealFftSpec **ppOut, int order, int flag, int hint,
                                     void *memory, void *initBuffer);

// Level plan of the SIMD variants' blocked large path, by variant and complex
// order M: L, the final radix-2 stages done as column passes, and C, the
// column-group order (the column scratch holds 2^C points); {0, 0} where the
// large path does not run.
struct DspFftLargeLevel {
  int L, C;
};
inline constexpr int kDspFftLargeLevelOrders = 31;
using DspFftLargeLevelRow = std::array<DspFftLargeLevel, kDspFftLargeLevelOrders>;
extern const DspFftLargeLevelRow g_dspFftLargeLevels[kDspVariantCount];

// Size queries, builders and create entries of the SIMD layouts; each
// variant's create entry fills its row of the dispatch table.
#define DSP_DECLARE_SIMD_SPEC(Suffix)                                                                   \
  DspStatus DspRealFftQuerySizes_##Suffix(int order, int flag, int hint, int *specBytes, int *initBytes, \
                                          int *workBytes);                                              \
  DspStatus DspRealFftInitSpec_##Suffix(DspRealFftSpec **ppOut, int order, int flag, int hint,           \
                                        void *memory, void *initBuffer);                                 \
  DspStatus DspRealFftCreate_##Suffix(DspRealFftSpec **ppSpec, int order, int flag, int hint);
DSP_DECLARE_SIMD_SPEC(Sse2)
DSP_DECLARE_SIMD_SPEC(Sse3)
DSP_DECLARE_SIMD_SPEC(Ssse3)
DSP_DECLARE_SIMD_SPEC(Sse41)
DSP_DECLARE_SIMD_SPEC(Avx)
#undef DSP_DECLARE_SIMD_SPEC

// Create entries (one per variant) and the variant-independent entries.
DspStatus DspRealFftCreate_Generic(DspRealFftSpec **ppSpec, int order, int flag, int hint);
DspStatus DspRealFftGetBufferSize_AnyCpu(const DspRealFftSpec *spec, int *pSize);
DspStatus DspRealFftDestroy_AnyCpu(DspRealFftSpec *spec);

// Building blocks every variant's size query and builder share.
//
// A cursor over the record: counts bytes while base is null, hands out
// 32-byte aligned table space while building.
struct DspRecordCursor {
  unsigned char *base;
  size_t offset;

  template <typename T>
  T *Take(size_t bytes) {
    T *p = base ? reinterpret_cast<T *>(base + offset) : nullptr;
    offset = DspRound32(offset + bytes);
    return p;
  }
};
// The argument checks of a size query, in the order every variant makes them.
DspStatus DspRealFftCheckQuery(int order, int flag, const int *specBytes, const int *initBytes,
                               const int *workBytes);
// The initialisation buffer an order needs: its own sine table above order
// 10, none up to it.
int DspRealFftInitBytes(int order);
// The builder's checks and the record header: order, hint, layout and the
// scaling of flag, the rest zeroed. On DSP_OK *spec is the header in memory
// and *sine the sine source of the order's tables (built into initBuffer
// above order 10). A bad flag leaves the block marked dead.
DspStatus DspRealFftBeginSpec(DspStatus (*zero)(void *, int), int32_t layout, DspRealFftSpec **ppOut, int order,
                              int flag, int hint, void *memory, void *initBuffer, DspRealFftSpec **spec,
                              DspSineSource *sine);
// Marks a built record live with its work size and hands it to the caller.
DspStatus DspRealFftFinishSpec(DspRealFftSpec *spec, size_t workBytes, DspRealFftSpec **ppOut);

// The checks and flow every create entry shares: size query, allocation,
// build, and cleanup of everything on failure.
using DspQuerySizesFn = DspStatus (*)(int, int, int, int *, int *, int *);
using DspInitSpecFn = DspStatus (*)(DspRealFftSpec **, int, int, int, void *, void *);
DspStatus DspRealFftCreateWith(DspQuerySizesFn query, DspInitSpecFn init, DspRealFftSpec **ppSpec,
                               int order, int flag, int hint);

// ---- real FFT: generic kernels -----------------------------------------------

void DspFftBitReverseCopy_Generic(const float *src, float *dst, int n, const int32_t *swapList);
void DspFftBitReverseInPlace_Generic(float *buf, int n, const int32_t *swapList);
void DspFftRadixPassesFwd_Generic(float *buf, int n, const float *twiddles);
void DspRealFftSplitFwd_Generic(float *buf, int n, int direction, const float *fwdSplitTable);
void DspRealFftSplitInv_Generic(const float *src, float *dst, int n, int direction,
                                const float *invSplitTable);

using DspSmallKernel = void (*)(const float *src, float *dst);
using DspSmallKernelScaled = void (*)(const float *src, float *dst, float factor);

// Kernels of orders 0..5: real (packed Re X[0], Re X[N/2], Re X[1], Im X[1], ...)
// and complex (natural-order DFT), each unscaled and scaled.
struct DspFftSmallKernelRow {
  DspSmallKernel real[6];
  DspSmallKernelScaled realScaled[6];
  DspSmallKernel complex[6];
  DspSmallKernelScaled complexScaled[6];
};
extern const DspFftSmallKernelRow g_dspFftFwdSmallKernels[kDspVariantCount];

// The kernels of orders 0 and 1 serve both directions and every variant:
// real order 1 gives (x0 + x1, x0 - x1); the scaled ones multiply the input
// value (order 0) or each output of the butterfly (order 1).
void DspRealFftOrder0_Generic(const float *src, float *dst);
void DspCplxFftOrder0_Generic(const float *src, float *dst);
void DspRealFftOrder1_Generic(const float *src, float *dst);
void DspRealFftOrder0Scaled_Generic(const float *src, float *dst, float factor);
void DspRealFftOrder1Scaled_Generic(const float *src, float *dst, float factor);
void DspCplxFftOrder1_Generic(const float *src, float *dst);
void DspCplxFftOrder0Scaled_Generic(const float *src, float *dst, float factor);
void DspCplxFftOrder1Scaled_Generic(const float *src, float *dst, float factor);

// The named small kernels of one direction (Dir: Fwd or Inv) and variant:
// real orders 3 to 5 and complex orders 2 to 5, each unscaled and scaled.
#define DSP_DECLARE_SMALL_KERNELS(Dir, Suffix)                                                \
  void DspRealFft##Dir##Order3_##Suffix(const float *src, float *dst);                        \
  void DspRealFft##Dir##Order4_##Suffix(const float *src, float *dst);                        \
  void DspRealFft##Dir##Order5_##Suffix(const float *src, float *dst);                        \
  void DspRealFft##Dir##Order3Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspRealFft##Dir##Order4Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspRealFft##Dir##Order5Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspCplxFft##Dir##Order2_##Suffix(const float *src, float *dst);                        \
  void DspCplxFft##Dir##Order3_##Suffix(const float *src, float *dst);                        \
  void DspCplxFft##Dir##Order4_##Suffix(const float *src, float *dst);                        \
  void DspCplxFft##Dir##Order5_##Suffix(const float *src, float *dst);                        \
  void DspCplxFft##Dir##Order2Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspCplxFft##Dir##Order3Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspCplxFft##Dir##Order4Scaled_##Suffix(const float *src, float *dst, float factor);    \
  void DspCplxFft##Dir##Order5Scaled_##Suffix(const float *src, float *dst, float factor);

// A real order-2 pair of one direction and variant.
#define DSP_DECLARE_REAL_ORDER2(Dir, Suffix)                                \
  void DspRealFft##Dir##Order2_##Suffix(const float *src, float *dst); \
  void DspRealFft##Dir##Order2Scaled_##Suffix(const float *src, float *dst, float factor);

// The small-kernel row of one SIMD variant and direction: its own kernels of
// orders 2 to 5 (Order2Of: the suffix of its real order-2 pair) and the
// shared kernels of orders 0 and 1.
#define DSP_SIMD_SMALL_ROW(Dir, Suffix, Order2Of)                                                              \
  {                                                                                                            \
    {DspRealFftOrder0_Generic, DspRealFftOrder1_Generic, DspRealFft##Dir##Order2_##Order2Of,                   \
     DspRealFft##Dir##Order3_##Suffix, DspRealFft##Dir##Order4_##Suffix, DspRealFft##Dir##Order5_##Suffix},    \
        {DspRealFftOrder0Scaled_Generic, DspRealFftOrder1Scaled_Generic, DspRealFft##Dir##Order2Scaled_##Order2Of, \
         DspRealFft##Dir##Order3Scaled_##Suffix, DspRealFft##Dir##Order4Scaled_##Suffix,                      \
         DspRealFft##Dir##Order5Scaled_##Suffix},                                                              \
        {DspCplxFftOrder0_Generic, DspCplxFftOrder1_Generic, DspCplxFft##Dir##Order2_##Suffix,                 \
         DspCplxFft##Dir##Order3_##Suffix, DspCplxFft##Dir##Order4_##Suffix, DspCplxFft##Dir##Order5_##Suffix}, \
        {DspCplxFftOrder0Scaled_Generic, DspCplxFftOrder1Scaled_Generic, DspCplxFft##Dir##Order2Scaled_##Suffix, \
         DspCplxFft##Dir##Order3Scaled_##Suffix, DspCplxFft##Dir##Order4Scaled_##Suffix,                       \
         DspCplxFft##Dir##Order5Scaled_##Suffix},                                                              \
  }

void DspFftLargeFwd_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m,
                            void *work);
void DspFftLargeFwdLevel_Generic(const DspRealFftSpec *spec, float *buf, int m, int level,
                                 void *work);
void DspFftLargeRun_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
                            bool scaleOn);
void DspFftCombineBlocksFwd_Generic(float *buf, int n, int blockLen, const float *combineTwiddles,
                                    int stripFloats);

// Pass functions of the SIMD blocked paths (split-quad layout; see
// fft_passes_simd.cpp). Strides and lengths count complex values.
#define DSP_DECLARE_PASSES(Suffix)                                                                          \
  void DspFftGatherBlock_##Suffix(const float *src, float *scratch, int stride, int rows, int cols);        \
  void DspFftScatterBlock_##Suffix(float *dst, const float *scratch, int stride, int rows, int cols,        \
                                   int mode);                                                               \
  void DspFftColumnRadix2Fwd_##Suffix(const float *src, float *dst, int q, int groups, const float *tw);   \
  void DspFftColumnRadix4Fwd_##Suffix(const float *src, float *dst, int q, int groups, const float *tw);   \
  void DspFftColumnRadix2Inv_##Suffix(const float *src, float *dst, int q, int groups, const float *tw);   \
  void DspFftColumnRadix4Inv_##Suffix(const float *src, float *dst, int q, int groups, const float *tw);
DSP_DECLARE_PASSES(Sse2)
DSP_DECLARE_PASSES(Sse3)
DSP_DECLARE_PASSES(Ssse3)
DSP_DECLARE_PASSES(Sse41)
DSP_DECLARE_PASSES(Avx)
#undef DSP_DECLARE_PASSES

// ---- real FFT: drivers and entries -------------------------------------------

DspStatus DspRealFftForwardImpl_Generic(const float *src, float *dst, const DspRealFftSpec *spec,
                                        void *work);
DspStatus DspRealFftInverseImpl_Generic(const float *src, float *dst, const DspRealFftSpec *spec,
                                        void *work);
DspStatus DspRealFftForward_Generic(float *buf, const DspRealFftSpec *spec, void *work);
DspStatus DspRealFftInverse_Generic(float *buf, const DspRealFftSpec *spec, void *work);
