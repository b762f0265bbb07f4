// The steps every variant's size query and record builder share: argument
// checks, the record header with its scaling, the sine source of the tables,
// and handing the finished record out.
#include "dsp_internal.h"

#include <cmath>

namespace {

bool ValidFlag(int flag) { return flag == 1 || flag == 2 || flag == 4 || flag == 8; }
// The range test comes first so the shift stays defined; 268435455 is 2^28 - 1, so 27 is the
// largest order that passes.
bool ValidOrder(int order) { return order >= 0 && order <= 30 && (int64_t(1) << order) <= 268435455; }

}  // namespace

DspStatus DspRealFftCheckQuery(int order, int flag, const int *specBytes, const int *initBytes,
                               const int *workBytes) {
  // Orders 28 to 30 pass here and fail only after the pointer and flag checks, so order 29 with a
  // null pointer reports the pointer, order 31 the order.
  if (order < 0 || order > 30) return DSP_ERR_BAD_ORDER;
  if (!specBytes || !initBytes || !workBytes) return DSP_ERR_NULL_POINTER;
  if (!ValidFlag(flag)) return DSP_ERR_BAD_FLAG;
  if (!ValidOrder(order)) return DSP_ERR_BAD_ORDER;
  return DSP_OK;
}

int DspRealFftInitBytes(int order) {
  // A quarter wave with both end points, plus 32 bytes of slack for aligning the caller's pointer:
  // order 11 takes 513 floats, 2052 bytes, rounded to 2080, so 2112.
  return order > 10 ? int(DspRound32(((size_t(1) << order) / 4 + 1) * sizeof(float)) + 32) : 0;
}

DspStatus DspRealFftBeginSpec(DspStatus (*zero)(void *, int), int32_t layout, DspRealFftSpec **ppOut, int order,
                              int flag, int hint, void *memory, void *initBuffer, DspRealFftSpec **spec,
                              DspSineSource *sine) {
  if (!ppOut) return DSP_ERR_NULL_POINTER;
  if (!ValidOrder(order)) return DSP_ERR_BAD_ORDER;
  if (!memory) return DSP_ERR_NULL_POINTER;
  DspRealFftSpec *s = DspAlignUp32(static_cast<DspRealFftSpec *>(memory));
  // Clearing kind at the aligned address keeps stale memory from passing as a live record.
  if (!ValidFlag(flag)) {
    s->kind = 0;
    return DSP_ERR_BAD_FLAG;
  }
  if (order > 10 && !initBuffer) return DSP_ERR_NULL_POINTER;
  // Clears the header only; kind stays 0 until DspRealFftFinishSpec, and ownsMemory stays 0 unless
  // DspRealFftCreateWith sets it.
  zero(s, int(sizeof(DspRealFftSpec)));
  s->order = order;
  s->hint = hint;
  s->layout = layout;
  const double n = std::ldexp(1.0, order);
  switch (flag) {
    case DSP_FFT_SCALE_FWD_BY_N: s->scaleForward = 1; s->scaleFactor = float(1.0 / n); break;
    case DSP_FFT_SCALE_INV_BY_N: s->scaleInverse = 1; s->scaleFactor = float(1.0 / n); break;
    case DSP_FFT_SCALE_BY_SQRT_N:
      // Order 10 gives 1/32 each way, so a round trip scales by 1/1024.
      s->scaleForward = s->scaleInverse = 1;
      s->scaleFactor = float(1.0 / std::sqrt(n));
      break;
    default: break;
  }
  *sine = DspSineSource{g_dspSineTable, 10};
  if (order > 10) {
    // The sine source points into initBuffer, which must therefore outlive the table building.
    auto *table = DspAlignUp32(static_cast<float *>(initBuffer));
    DspFftBuildSineTable_Generic(order, table);
    *sine = DspSineSource{table, order};
  }
  *spec = s;
  return DSP_OK;
}

DspStatus DspRealFftFinishSpec(DspRealFftSpec *spec, size_t workBytes, DspRealFftSpec **ppOut) {
  // Stored without the 32 bytes of alignment slack that the size queries add.
  spec->workSize = int32_t(workBytes);
  spec->kind = kDspSpecKindRealFft;
  *ppOut = spec;
  return DSP_OK;
}
