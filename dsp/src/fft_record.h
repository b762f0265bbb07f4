// The real-FFT set-up record: a header followed, in the same 32-byte aligned
// block, by every table the kernels read. The header's size comes from sizeof;
// pointers are full-width. Tables start on 32-byte boundaries so that SIMD
// kernels can read them with aligned loads.
#pragma once

#include "dsp/dsp.h"

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kDspSpecKindRealFft = 6;

// Which table layout a record carries. Each processor variant builds its own
// layout; a driver accepts only records of the layout it reads.
enum : int32_t {
  DSP_LAYOUT_GENERIC = 0,
  DSP_LAYOUT_SSE2 = 1,
  DSP_LAYOUT_SSE3 = 2,
  DSP_LAYOUT_SSSE3 = 3,
  DSP_LAYOUT_SSE41 = 4,
  DSP_LAYOUT_AVX = 5,
};

struct DspRealFftSpec {
  int32_t kind;          // 6 while live; 0 after destroy or a failed build
  int32_t order;         // m = log2 N
  int32_t scaleForward;  // 1 when forward results are multiplied by scaleFactor
  int32_t scaleInverse;  // 1 when inverse results are multiplied by scaleFactor
  float scaleFactor;     // 1/N, 1/sqrt(N), or 0
  int32_t hint;          // stored unchanged, read by nobody
  int32_t workSize;      // bytes of work buffer a transform needs (0: none)
  int32_t ownsMemory;    // 1 when DspRealFftCreate allocated the block
  int32_t layout;        // DSP_LAYOUT_* of the builder

  // Bit-reversal table: generic swap list, SIMD index list or block
  // permutation; 32-bit integers.
  int32_t *bitReverseTable;
  // Radix twiddles of the (innermost) complex transform.
  float *twiddles;
  // Generic large path without split: twiddles that join 1024-point blocks.
  float *combineTwiddles;
  void *reserved;
  float *fwdSplitTable;
  float *invSplitTable;
  // Generic large path: radix twiddles of the column transforms, per level.
  float *levelRadixTwiddles[3];
  // Large path: column twiddles, per level.
  float *levelColumnTwiddles[3];
};

inline constexpr size_t DspRound32(size_t x) { return (x + 31) & ~size_t(31); }

// Bytes the header occupies before the first table.
inline constexpr size_t kDspSpecHeaderBytes = DspRound32(sizeof(DspRealFftSpec));

template <typename T>
inline T *DspAlignUp32(T *p) {
  return reinterpret_cast<T *>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31));
}
