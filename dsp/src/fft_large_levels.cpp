// The level plans of the SIMD variants' blocked large-order path, one row per
// variant (the generic row is all zero: its large path plans by itself). The
// record builder sizes and fills the column twiddles from these rows and the
// forward and inverse paths walk them, so both always agree.
#include "dsp_internal.h"

namespace {

constexpr DspFftLargeLevel LevelNewest(int M) {  // SSE4.1, AVX-class
  if (M >= 18 && M <= 20) return {4, 10};
  if (M == 21) return {5, 12};
  if (M == 22) return {8, 14};
  if (M == 23) return {7, 14};
  if (M >= 24) return {8, 14};
  return {0, 0};
}

constexpr DspFftLargeLevel LevelSsse3(int M) {  // SSSE3, SSE3
  if (M == 17) return {3, 9};
  if (M >= 18 && M <= 20) return {4, 10};
  if (M == 21) return {5, 13};
  if (M >= 22) return {8, 15};
  return {0, 0};
}

constexpr DspFftLargeLevel LevelSse2(int M) {
  if (M == 16) return {4, 9};
  if (M == 17 || M == 18) return {4, 10};
  if (M == 19) return {5, 13};
  if (M == 20 || M == 21) return {6, 13};
  if (M >= 22) return {8, 14};
  return {0, 0};
}

constexpr DspFftLargeLevelRow Row(DspFftLargeLevel (*level)(int)) {
  DspFftLargeLevelRow row{};
  for (int M = 0; M < kDspFftLargeLevelOrders; ++M) row[M] = level ? level(M) : DspFftLargeLevel{0, 0};
  return row;
}

}  // namespace

constinit const DspFftLargeLevelRow g_dspFftLargeLevels[kDspVariantCount] = {
    Row(nullptr), Row(LevelSse2), Row(LevelSsse3), Row(LevelSsse3), Row(LevelNewest), Row(LevelNewest),
};
