// Complex radix passes of variants 3 to 5: radix-4 decimation in time on four
// points per vector, in the blocked split layout between passes.
//
// Schedule for n = 2^m points: a first stage without twiddles (fused: bit
// reversal and a radix-4 butterfly, two or four neighbours a quarter a step;
// separate: a radix-16 step over 16 consecutive bit-reversed points, which is
// that butterfly followed by the span-4 pass), radix-4 passes of span 4, 16,
// 64, ... while at least two groups remain, and a last pass that is radix-4
// (m even) or radix-2 (m odd) and writes the output layout. Above the cache
// block (2048 or 1024 points) the passes of span 4 to 256 run one block at a
// time.
//
// Twiddle table (built with the record): the radix-4 block of span s starts at
// float 2s - 8 and holds per four k the cos and -sin of k, 2k and 3k times
// 2 pi / 4s; for odd m a radix-2 block at float n - 8 holds cos and -sin of
// 2 pi k / n. The inverse passes read the same tables with every twiddle
// conjugated and the roles of -i and +i exchanged.
#include "simd7_radix_impl.h"
#include "simd_periphery.h"

namespace dsp_simd7 {

template <bool Inverse>
void PermuteRadix(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                  const float *factor, const RadixShape &shape) {
  PermuteRadixBody<Inverse>(src, dst, n, twiddles, list, work, factor, shape);
}

template <bool Inverse>
void RadixPasses(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor,
                 const RadixShape &shape) {
  RadixPassesBody<Inverse>(buf, n, twiddles, work, flag, factor, shape);
}

void RadixSplitFwd(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                   const float *factor, const float *splitTable) {
  PermuteRadixSplitFwdBody(src, dst, n, twiddles, list, work, factor, splitTable, kShapeNewest);
}

bool VexUsable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return usable;
}

void RadixSplitFwdAvx(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable) {
  (VexUsable() ? RadixSplitFwdVex : RadixSplitFwd)(src, dst, n, twiddles, list, work, factor, splitTable);
}

void RadixSplitInv(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                   const float *factor, const float *splitTable) {
  SplitPermuteRadixInvBody(src, dst, n, twiddles, list, work, factor, splitTable, kShapeNewest);
}

void RadixSplitInvAvx(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable) {
  (VexUsable() ? RadixSplitInvVex : RadixSplitInv)(src, dst, n, twiddles, list, work, factor, splitTable);
}

template <bool Inverse>
void Direct8Points(const float *src, float *dst) {
  Direct8<Inverse>(src, dst);
}
template void Direct8Points<false>(const float *, float *);
template void Direct8Points<true>(const float *, float *);

template void PermuteRadix<false>(const float *, float *, int, const float *, const int32_t *, float *,
                                  const float *, const RadixShape &);
template void PermuteRadix<true>(const float *, float *, int, const float *, const int32_t *, float *,
                                 const float *, const RadixShape &);
template void RadixPasses<false>(float *, int, const float *, float *, int, const float *, const RadixShape &);
template void RadixPasses<true>(float *, int, const float *, float *, int, const float *, const RadixShape &);

}  // namespace dsp_simd7

// The named entries run the SSE build (the AVX-class one too).
DSP_RADIX_ENTRIES(Ssse3, dsp_simd7::kRadixNewest)
DSP_RADIX_ENTRIES(Sse41, dsp_simd7::kRadixNewest)
DSP_RADIX_ENTRIES(Avx, dsp_simd7::kRadixNewest)
