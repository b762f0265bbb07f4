// Set-up record of the generic variant: its size query and its builder.
//
// Both walk the same plan (PlanGeneric), once counting bytes and once writing
// tables, so the record can never outgrow the memory the query granted.
//
// Layout after the header, each table on a 32-byte boundary:
//   orders 0..5   nothing (the small kernels need no tables)
//   order 6       split tables only (complex 32-point kernel)
//   orders 7..11  swap list and radix twiddles for n = N/2, split tables
//   orders 12..27 swap list for n, then the blocked path's tables: per split
//                 level the radix table of its 2^s-point column transforms and
//                 its 2^c column twiddles; the innermost transform's radix
//                 table (or the 1024-point table and the combination
//                 twiddles); then the split tables.
// Above order 10 the sine source is a table of the transform's own length,
// built in the initialisation buffer; up to 10 the constant 1024-point table.
#include "dsp_internal.h"

#include <algorithm>

namespace {

struct Plan {
  DspRealFftSpec *spec;  // null while counting
  const DspSineSource *sine;
  DspRecordCursor record;
  size_t workBytes;
};


void TakeTwiddles(Plan &plan, int bits, float **field) {
  float *p = plan.record.Take<float>(DspFftTwiddleTableBytes(bits));
  if (plan.spec) {
    DspFftBuildTwiddleTable_Generic(bits, *plan.sine, p);
    *field = p;
  }
}

// Combination twiddles W_T^k, k < T/4.
void TakeCombine(Plan &plan, int bits) {
  const uint64_t t = uint64_t(1) << bits;
  float *p = plan.record.Take<float>(t / 4 * 2 * sizeof(float));
  if (!plan.spec) return;
  plan.spec->combineTwiddles = p;
  for (uint64_t k = 0; k < t / 4; ++k) {
    *p++ = plan.sine->Cos(k, t);
    *p++ = 0.0f - plan.sine->Sin(k, t);
  }
}

uint32_t Reverse(uint32_t k, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
  return r;
}

// Column twiddles of one split level of 2^bits points in 2^s blocks:
// [group of four columns][block j][column] = W^(rev_s(j) * (4g + column)).
void TakeColumnTwiddles(Plan &plan, int bits, int s, int level) {
  const uint64_t n = uint64_t(1) << bits;
  float *p = plan.record.Take<float>(n * 2 * sizeof(float));
  if (!plan.spec) return;
  plan.spec->levelColumnTwiddles[level] = p;
  const uint64_t blocks = uint64_t(1) << s, cols = n >> s;
  for (uint64_t g = 0; g < cols / 4; ++g) {
    for (uint64_t j = 0; j < blocks; ++j) {
      const uint64_t r = Reverse(uint32_t(j), s);
      for (uint64_t c = 0; c < 4; ++c) {
        const uint64_t t = (r * (4 * g + c)) & (n - 1);
        *p++ = plan.sine->Cos(t, n);
        *p++ = 0.0f - plan.sine->Sin(t, n);
      }
    }
  }
}

// 2048 or 4096 points: 1024-point blocks joined by combination passes.
void PlanCombine(Plan &plan, int bits) {
  TakeTwiddles(plan, 10, plan.spec ? &plan.spec->twiddles : nullptr);
  TakeCombine(plan, bits);
}

void PlanLarge(Plan &plan, int bits, int level) {
  const int s = DspFftLargeSplitOrder_Generic(bits);
  if (s == 0) {
    PlanCombine(plan, bits);
    return;
  }
  const int inner = bits - s;
  if (inner <= 10)
    TakeTwiddles(plan, inner, plan.spec ? &plan.spec->twiddles : nullptr);
  else if (DspFftLargeSplitOrder_Generic(inner) > 0 && level < 2)  // orders <= 27 nest two levels
    PlanLarge(plan, inner, level + 1);
  else
    PlanCombine(plan, inner);
  TakeTwiddles(plan, s, plan.spec ? &plan.spec->levelRadixTwiddles[level] : nullptr);
  TakeColumnTwiddles(plan, bits, s, level);
  plan.workBytes = std::max(plan.workBytes, (size_t(1) << s) * 32);
}

void TakeSplitTables(Plan &plan, int order) {
  const size_t bytes = (size_t(1) << order) / 4 * 2 * sizeof(float);
  float *fwd = plan.record.Take<float>(bytes);
  float *inv = plan.record.Take<float>(bytes);
  if (!plan.spec) return;
  plan.spec->fwdSplitTable = fwd;
  plan.spec->invSplitTable = inv;
  DspRealFftBuildFwdSplitTable_Generic(order, *plan.sine, fwd);
  DspRealFftBuildInvSplitTable_Generic(order, *plan.sine, inv);
}

// Walks the tables of an order; counts when plan.spec is null.
void PlanGeneric(Plan &plan, int order) {
  plan.record.Take<unsigned char>(sizeof(DspRealFftSpec));
  if (order <= 5) return;
  const int bits = order - 1;
  if (bits >= 6) {
    int32_t *list = plan.record.Take<int32_t>(DspFftBitReversePairsBytes(bits));
    if (plan.spec) {
      plan.spec->bitReverseTable = list;
      DspFftBuildBitReversePairs_Generic(bits, list);
    }
    if (bits <= 10)
      TakeTwiddles(plan, bits, plan.spec ? &plan.spec->twiddles : nullptr);
    else
      PlanLarge(plan, bits, 0);
  }
  TakeSplitTables(plan, order);
}

}  // namespace

int DspFftLargeSplitOrder_Generic(int complexOrder) {
  if (complexOrder <= 12) return 0;
  if (complexOrder <= 14) return 6;
  if (complexOrder == 15) return 7;
  if (complexOrder <= 18) return 8;
  return 10;
}

DspStatus DspRealFftQuerySizes_Generic(int order, int flag, int hint, int *specBytes, int *initBytes,
                                       int *workBytes) {
  (void)hint;
  const DspStatus st = DspRealFftCheckQuery(order, flag, specBytes, initBytes, workBytes);
  if (st != DSP_OK) return st;
  Plan plan{nullptr, nullptr, DspRecordCursor{nullptr, 0}, 0};
  PlanGeneric(plan, order);
  *specBytes = int(plan.record.offset + 32);
  *initBytes = DspRealFftInitBytes(order);
  *workBytes = plan.workBytes > 0 ? int(plan.workBytes + 32) : 0;
  return DSP_OK;
}

DspStatus DspRealFftInitSpec_Generic(DspRealFftSpec **ppOut, int order, int flag, int hint, void *memory,
                                     void *initBuffer) {
  DspRealFftSpec *spec = nullptr;
  DspSineSource sine{};
  const DspStatus st = DspRealFftBeginSpec(DspZeroBytes_Generic, DSP_LAYOUT_GENERIC, ppOut, order, flag, hint, memory,
                                           initBuffer, &spec, &sine);
  if (st != DSP_OK) return st;
  Plan plan{spec, &sine, DspRecordCursor{reinterpret_cast<unsigned char *>(spec), 0}, 0};
  PlanGeneric(plan, order);
  return DspRealFftFinishSpec(spec, plan.workBytes, ppOut);
}

DspStatus DspRealFftCreateWith(DspQuerySizesFn query, DspInitSpecFn init, DspRealFftSpec **ppSpec, int order,
                               int flag, int hint) {
  if (!ppSpec) return DSP_ERR_NULL_POINTER;
  int specBytes = 0, initBytes = 0, workBytes = 0;
  DspStatus s = query(order, flag, hint, &specBytes, &initBytes, &workBytes);
  if (s != DSP_OK) return s;
  void *memory = DspAlloc_AnyCpu(specBytes);
  if (!memory) return DSP_ERR_NO_MEMORY;
  void *initBuffer = nullptr;
  if (initBytes > 0) {
    initBuffer = DspAlloc_AnyCpu(initBytes);
    if (!initBuffer) {
      DspFree_AnyCpu(memory);
      return DSP_ERR_NO_MEMORY;
    }
  }
  DspRealFftSpec *spec = nullptr;
  s = init(&spec, order, flag, hint, memory, initBuffer);
  DspFree_AnyCpu(initBuffer);
  if (s != DSP_OK) {
    DspFree_AnyCpu(memory);  // the failed record never reaches the caller
    return s;
  }
  spec->ownsMemory = 1;
  *ppSpec = spec;
  return DSP_OK;
}

DspStatus DspRealFftCreate_Generic(DspRealFftSpec **ppSpec, int order, int flag, int hint) {
  return DspRealFftCreateWith(DspRealFftQuerySizes_Generic, DspRealFftInitSpec_Generic, ppSpec, order, flag,
                              hint);
}

DspStatus DspRealFftGetBufferSize_AnyCpu(const DspRealFftSpec *spec, int *pSize) {
  if (!pSize || !spec) return DSP_ERR_NULL_POINTER;
  if (spec->kind != kDspSpecKindRealFft) return DSP_ERR_WRONG_SPEC;
  *pSize = spec->workSize > 0 ? spec->workSize + 32 : 0;
  return DSP_OK;
}

DspStatus DspRealFftDestroy_AnyCpu(DspRealFftSpec *spec) {
  if (!spec) return DSP_ERR_NULL_POINTER;
  if (spec->kind != kDspSpecKindRealFft) return DSP_ERR_WRONG_SPEC;
  spec->kind = 0;
  if (spec->ownsMemory == 1) DspAlignedFree(spec);
  return DSP_OK;
}
