// The forward road of the AVX-class variant with VEX encodings: the same
// source as simd7_radix.cpp, built with -mavx (see CMakeLists.txt), so every
// SSE operation takes its three-operand VEX form; the operations, and so the
// result bits, are the same. Only RadixSplitFwdAvx, RadixSplitInvAvx and the
// AVX-class variant's radix kernel set (kRadixAvx) call in here, and only
// when VexUsable(); every helper this file instantiates lives in its own
// namespace (DSP_SIMD_ISA_NS) or has internal linkage, so no VEX-encoded copy
// can stand in for the SSE one elsewhere.
#define DSP_SIMD_ISA_NS vex
#include "simd7_radix_impl.h"

namespace dsp_simd7 {

void RadixSplitFwdVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable) {
  PermuteRadixSplitFwdBody(src, dst, n, twiddles, list, work, factor, splitTable, kShapeNewest);
}

template <bool Inverse>
void PermuteRadixVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                     const float *factor) {
  PermuteRadixBody<Inverse>(src, dst, n, twiddles, list, work, factor, kShapeNewest);
}

template <bool Inverse>
void RadixPassesVex(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  RadixPassesBody<Inverse>(buf, n, twiddles, work, flag, factor, kShapeNewest);
}

template void PermuteRadixVex<false>(const float *, float *, int, const float *, const int32_t *, float *,
                                     const float *);
template void PermuteRadixVex<true>(const float *, float *, int, const float *, const int32_t *, float *,
                                    const float *);
template void RadixPassesVex<false>(float *, int, const float *, float *, int, const float *);
template void RadixPassesVex<true>(float *, int, const float *, float *, int, const float *);

void RadixSplitInvVex(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                      const float *factor, const float *splitTable) {
  SplitPermuteRadixInvBody(src, dst, n, twiddles, list, work, factor, splitTable, kShapeNewest);
}

}  // namespace dsp_simd7
