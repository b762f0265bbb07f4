// Set-up records of the five SIMD variants: size queries and builders.
//
// As for the generic variant, one plan serves the query (counting) and the
// builder (writing), so they always agree. After the header:
//   orders 0..4   nothing (small real kernels)
//   orders 5, 6   grouped split tables only (complex 16/32-point kernels)
//   radix path    (complex order 6..R) index list, grouped radix twiddles,
//                 work buffer n x 8 bytes
//   large path    (complex order above R) index list (R + 1) or block
//                 permutation (from R + 2 on) in the list's reserved space;
//                 then per level the inner transform's tables followed by the
//                 level's column twiddles; work buffer the largest column
//                 scratch, at least 64 KiB from R + 2 on
//   last          forward and inverse split tables
// R, the largest complex order of the radix path: 15 (SSE2), 16 (SSE3),
// 17 (SSSE3, SSE4.1, AVX). The level table gives, by complex order M, the
// final radix-2 stages L done as column passes and the column-scratch order C.
#include "dsp_internal.h"

#include <algorithm>

namespace {

using TwiddleBuilder = float *(*)(int, const DspSineSource &, float *);
using SplitBuilder = float *(*)(int, const DspSineSource &, float *);
using IndexBuilder = int32_t *(*)(int, int32_t *);
using PermutationBuilder = int32_t *(*)(int, int, int32_t *);

struct SimdTraits {
  int32_t layout;
  int radixMax;
  const DspFftLargeLevelRow *levels;
  TwiddleBuilder twiddles;
  IndexBuilder index;
  PermutationBuilder permutation;
  SplitBuilder fwdSplit, invSplit;
};

const SimdTraits kTraits[kDspVariantCount] = {
    {},
    {DSP_LAYOUT_SSE2, 15, &g_dspFftLargeLevels[DSP_VARIANT_SSE2], DspFftBuildTwiddleTable_Sse2,
     DspFftBuildBitReverseIndex_Sse2, DspFftBuildBlockPermutation_Sse2, DspRealFftBuildFwdSplitTable_Sse2,
     DspRealFftBuildInvSplitTable_Sse2},
    {DSP_LAYOUT_SSE3, 16, &g_dspFftLargeLevels[DSP_VARIANT_SSE3], DspFftBuildTwiddleTable_Sse3,
     DspFftBuildBitReverseIndex_Sse2, DspFftBuildBlockPermutation_Sse2, DspRealFftBuildFwdSplitTable_Sse3,
     DspRealFftBuildInvSplitTable_Sse3},
    {DSP_LAYOUT_SSSE3, 17, &g_dspFftLargeLevels[DSP_VARIANT_SSSE3], DspFftBuildTwiddleTable_Ssse3,
     DspFftBuildBitReverseIndex_Ssse3, DspFftBuildBlockPermutation_Ssse3, DspRealFftBuildFwdSplitTable_Ssse3,
     DspRealFftBuildInvSplitTable_Ssse3},
    {DSP_LAYOUT_SSE41, 17, &g_dspFftLargeLevels[DSP_VARIANT_SSE41], DspFftBuildTwiddleTable_Sse41,
     DspFftBuildBitReverseIndex_Ssse3, DspFftBuildBlockPermutation_Ssse3, DspRealFftBuildFwdSplitTable_Sse41,
     DspRealFftBuildInvSplitTable_Ssse3},
    {DSP_LAYOUT_AVX, 17, &g_dspFftLargeLevels[DSP_VARIANT_AVX], DspFftBuildTwiddleTable_Sse41,
     DspFftBuildBitReverseIndex_Ssse3, DspFftBuildBlockPermutation_Ssse3, DspRealFftBuildFwdSplitTable_Avx,
     DspRealFftBuildInvSplitTable_Ssse3},
};

struct Plan {
  const SimdTraits &traits;
  DspRealFftSpec *spec;  // null while counting
  const DspSineSource *sine;
  DspRecordCursor record;
  size_t workBytes;
};

// Radix twiddles for 2^bits points (the tables reserve n x 8 + 8 bytes).
void TakeTwiddles(Plan &plan, int bits) {
  float *p = plan.record.Take<float>((size_t(8) << bits) + 8);
  if (!plan.spec) return;
  plan.traits.twiddles(bits, *plan.sine, p);
  plan.spec->twiddles = p;
}

// One level of the large path over 2^M points; returns its work bytes.
size_t PlanLevel(Plan &plan, int M, int level) {
  const DspFftLargeLevel lv = (*plan.traits.levels)[M];
  const int inner = M - lv.L;
  size_t innerWork;
  if (inner <= plan.traits.radixMax || level >= 2) {
    TakeTwiddles(plan, inner);
    innerWork = DspRound32(size_t(8) << inner);
  } else {
    innerWork = PlanLevel(plan, inner, level + 1);
  }
  float *cols = plan.record.Take<float>(size_t(8) << M);
  if (plan.spec) {
    plan.spec->levelColumnTwiddles[level] = cols;
    DspFftBuildColumnTwiddles_Simd(M, lv.L, lv.C, *plan.sine, cols);
  }
  return std::max(size_t(8) << lv.C, innerWork);
}

void PlanSimd(Plan &plan, int order) {
  plan.record.Take<unsigned char>(sizeof(DspRealFftSpec));
  if (order <= 4) return;
  const int h = order - 1, R = plan.traits.radixMax;
  if (h >= 6) {
    int32_t *list = plan.record.Take<int32_t>(((size_t(1) << h) / 4 + 1) * sizeof(int32_t));
    if (plan.spec) {
      plan.spec->bitReverseTable = list;
      if (h <= R + 1)
        plan.traits.index(h, list);
      else
        plan.traits.permutation(h, 6, list);
    }
    if (h <= R) {
      TakeTwiddles(plan, h);
      plan.workBytes = DspRound32(size_t(8) << h);
    } else {
      plan.workBytes = PlanLevel(plan, h, 0);
      if (h >= R + 2) plan.workBytes = std::max(plan.workBytes, size_t(65536));
    }
  }
  const size_t splitBytes = (size_t(1) << order) / 4 * 8;
  float *fwd = plan.record.Take<float>(splitBytes);
  float *inv = plan.record.Take<float>(splitBytes);
  if (plan.spec) {
    plan.spec->fwdSplitTable = fwd;
    plan.spec->invSplitTable = inv;
    plan.traits.fwdSplit(order, *plan.sine, fwd);
    plan.traits.invSplit(order, *plan.sine, inv);
  }
}

DspStatus QuerySizes(const SimdTraits &traits, int order, int flag, int *specBytes, int *initBytes,
                     int *workBytes) {
  const DspStatus st = DspRealFftCheckQuery(order, flag, specBytes, initBytes, workBytes);
  if (st != DSP_OK) return st;
  Plan plan{traits, nullptr, nullptr, DspRecordCursor{nullptr, 0}, 0};
  PlanSimd(plan, order);
  *specBytes = int(plan.record.offset + 32);
  *initBytes = DspRealFftInitBytes(order);
  *workBytes = plan.workBytes > 0 ? int(plan.workBytes + 32) : 0;
  return DSP_OK;
}

DspStatus InitSpec(const SimdTraits &traits, DspStatus (*zero)(void *, int), DspRealFftSpec **ppOut, int order,
                   int flag, int hint, void *memory, void *initBuffer) {
  DspRealFftSpec *spec = nullptr;
  DspSineSource sine{};
  const DspStatus st =
      DspRealFftBeginSpec(zero, traits.layout, ppOut, order, flag, hint, memory, initBuffer, &spec, &sine);
  if (st != DSP_OK) return st;
  Plan plan{traits, spec, &sine, DspRecordCursor{reinterpret_cast<unsigned char *>(spec), 0}, 0};
  PlanSimd(plan, order);
  return DspRealFftFinishSpec(spec, plan.workBytes, ppOut);
}

}  // namespace

#define DSP_SIMD_SPEC_ENTRIES(Suffix, variant)                                                                \
  DspStatus DspRealFftQuerySizes_##Suffix(int order, int flag, int hint, int *specBytes, int *initBytes,     \
                                          int *workBytes) {                                                  \
    (void)hint;                                                                                              \
    return QuerySizes(kTraits[variant], order, flag, specBytes, initBytes, workBytes);                       \
  }                                                                                                          \
  DspStatus DspRealFftInitSpec_##Suffix(DspRealFftSpec **ppOut, int order, int flag, int hint, void *memory, \
                                        void *initBuffer) {                                                  \
    return InitSpec(kTraits[variant], DspZeroBytes_##Suffix, ppOut, order, flag, hint, memory, initBuffer);  \
  }                                                                                                          \
  DspStatus DspRealFftCreate_##Suffix(DspRealFftSpec **ppSpec, int order, int flag, int hint) {             \
    return DspRealFftCreateWith(DspRealFftQuerySizes_##Suffix, DspRealFftInitSpec_##Suffix, ppSpec, order,   \
                                flag, hint);                                                                 \
  }

DSP_SIMD_SPEC_ENTRIES(Sse2, DSP_VARIANT_SSE2)
DSP_SIMD_SPEC_ENTRIES(Sse3, DSP_VARIANT_SSE3)
DSP_SIMD_SPEC_ENTRIES(Ssse3, DSP_VARIANT_SSSE3)
DSP_SIMD_SPEC_ENTRIES(Sse41, DSP_VARIANT_SSE41)
DSP_SIMD_SPEC_ENTRIES(Avx, DSP_VARIANT_AVX)
