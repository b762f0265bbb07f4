// The radix kernels of the newest variants, of the AVX-class variant (5: the
// same kernels, in their VEX build where AVX state is available) and of the
// SSE3 variant (2) as driver-selectable sets. The SSE3 variant runs the newest variants' passes
// with 1024-point cache blocks and the plain pair traversal of the fused
// first stage; neither changes a butterfly, so its results equal theirs bit
// for bit.
#include "simd7_fft.h"

namespace dsp_simd7 {
namespace {

template <bool Inv, const RadixShape &Shape>
void Permute(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
             const float *factor) {
  PermuteRadix<Inv>(src, dst, n, twiddles, list, work, factor, Shape);
}
template <bool Inv, const RadixShape &Shape>
void Passes(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  RadixPasses<Inv>(buf, n, twiddles, work, flag, factor, Shape);
}

template <bool Inv>
void PermuteAvx(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                const float *factor) {
  if (VexUsable())
    PermuteRadixVex<Inv>(src, dst, n, twiddles, list, work, factor);
  else
    PermuteRadix<Inv>(src, dst, n, twiddles, list, work, factor, kShapeNewest);
}
template <bool Inv>
void PassesAvx(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  if (VexUsable())
    RadixPassesVex<Inv>(buf, n, twiddles, work, flag, factor);
  else
    RadixPasses<Inv>(buf, n, twiddles, work, flag, factor, kShapeNewest);
}

}  // namespace

const RadixKernels kRadixAvx = {PermuteAvx<false>, PermuteAvx<true>, PassesAvx<false>, PassesAvx<true>};
const RadixKernels kRadixNewest = {Permute<false, kShapeNewest>, Permute<true, kShapeNewest>,
                                   Passes<false, kShapeNewest>, Passes<true, kShapeNewest>};
const RadixKernels kRadixSse3 = {Permute<false, kShapeSse3>, Permute<true, kShapeSse3>, Passes<false, kShapeSse3>,
                                 Passes<true, kShapeSse3>};

}  // namespace dsp_simd7

DSP_RADIX_ENTRIES(Sse3, dsp_simd7::kRadixSse3)
