// The radix kernels of the newest variants and of the SSE3 variant (2) as
// driver-selectable sets. The SSE3 variant runs the newest variants' passes
// with 1024-point cache blocks and the plain pair traversal of the fused
// first stage; neither changes a butterfly, so its results equal theirs bit
// for bit.
#include "simd7_fft.h"

namespace dsp_simd7 {
namespace {

template <bool Inv>
void PermuteNewest(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                   const float *factor) {
  PermuteRadix<Inv>(src, dst, n, twiddles, list, work, factor, kShapeNewest);
}
template <bool Inv>
void PassesNewest(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  RadixPasses<Inv>(buf, n, twiddles, work, flag, factor, kShapeNewest);
}

template <bool Inv>
void PermuteSse3(const float *src, float *dst, int n, const float *twiddles, const int32_t *list, float *work,
                 const float *factor) {
  PermuteRadix<Inv>(src, dst, n, twiddles, list, work, factor, kShapeSse3);
}
template <bool Inv>
void PassesSse3(float *buf, int n, const float *twiddles, float *work, int flag, const float *factor) {
  RadixPasses<Inv>(buf, n, twiddles, work, flag, factor, kShapeSse3);
}

}  // namespace

const RadixKernels kRadixNewest = {PermuteNewest<false>, PermuteNewest<true>, PassesNewest<false>,
                                   PassesNewest<true>};
const RadixKernels kRadixSse3 = {PermuteSse3<false>, PermuteSse3<true>, PassesSse3<false>, PassesSse3<true>};

}  // namespace dsp_simd7

void DspFftPermuteRadixFwd_Sse3(const float *src, float *dst, int n, const float *twiddles,
                                const int32_t *bitReverseTable, float *work) {
  dsp_simd7::kRadixSse3.permuteFwd(src, dst, n, twiddles, bitReverseTable, work, nullptr);
}
void DspFftPermuteRadixInv_Sse3(const float *src, float *dst, int n, const float *twiddles,
                                const int32_t *bitReverseTable, float *work) {
  dsp_simd7::kRadixSse3.permuteInv(src, dst, n, twiddles, bitReverseTable, work, nullptr);
}
void DspFftRadixPassesFwd_Sse3(float *buf, int n, const float *twiddles, float *work, int flag) {
  dsp_simd7::kRadixSse3.passesFwd(buf, n, twiddles, work, flag, nullptr);
}
void DspFftRadixPassesInv_Sse3(float *buf, int n, const float *twiddles, float *work, int flag) {
  dsp_simd7::kRadixSse3.passesInv(buf, n, twiddles, work, flag, nullptr);
}
