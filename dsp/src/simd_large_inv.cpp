// Blocked inverse FFT of the SIMD variants, for complex orders above the
// variant's separate radix order: the forward path (simd7_large.cpp) on the
// same level plans, block permutation, column twiddles and work area. The
// bit reversal and the walk over the levels are the forward path's; the
// sub-blocks run the inverse radix passes and the column stage the inverse
// column passes, which apply every stored twiddle c + i s as c - i s and
// exchange the roles of -i and +i.
#include "fft_inverse.h"

namespace dsp_simd7 {
namespace {

// The inverse column passes of each variant, by layout (= variant).
struct InverseColumns {
  void (*column4)(const float *, float *, int, int, const float *);
  void (*column2)(const float *, float *, int, int, const float *);
};
constexpr InverseColumns kInverseColumns[kDspVariantCount] = {
    {nullptr, nullptr},
    {DspFftColumnRadix4Inv_Sse2, DspFftColumnRadix2Inv_Sse2},
    {DspFftColumnRadix4Inv_Sse3, DspFftColumnRadix2Inv_Sse3},
    {DspFftColumnRadix4Inv_Ssse3, DspFftColumnRadix2Inv_Ssse3},
    {DspFftColumnRadix4Inv_Sse41, DspFftColumnRadix2Inv_Sse41},
    {DspFftColumnRadix4Inv_Avx, DspFftColumnRadix2Inv_Avx},
};

}  // namespace

void LargeInvLevel(const Traits &t, const DspRealFftSpec *spec, float *buf, int M, int level, void *work,
                   bool scaleOn) {
  const InverseColumns &columns = kInverseColumns[t.layout];
  LargeLevel(t, {t.radix->passesInv, columns.column4, columns.column2}, spec, buf, M, level, work, scaleOn);
}

void LargeInv(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
              bool scaleOn) {
  BitReverseLarge(t, spec, src, dst, m, work);
  LargeInvLevel(t, spec, dst, m, 0, work, scaleOn);
}

}  // namespace dsp_simd7

#define DSP_SIMD_LARGE_INV_ENTRIES(Suffix, traits)                                                           \
  void DspFftLargeInv_##Suffix(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) { \
    dsp_simd7::LargeInv(traits, spec, src, dst, m, work, spec->scaleInverse != 0);                           \
  }                                                                                                          \
  void DspFftLargeInvLevel_##Suffix(const DspRealFftSpec *spec, float *buf, int M, int level, void *work) {   \
    dsp_simd7::LargeInvLevel(traits, spec, buf, M, level, work, spec->scaleInverse != 0);                    \
  }

DSP_SIMD_LARGE_INV_ENTRIES(Sse2, dsp_simd7::kSse2)
DSP_SIMD_LARGE_INV_ENTRIES(Sse3, dsp_simd7::kSse3)
DSP_SIMD_LARGE_INV_ENTRIES(Ssse3, dsp_simd7::kSsse3)
DSP_SIMD_LARGE_INV_ENTRIES(Sse41, dsp_simd7::kSse41)
DSP_SIMD_LARGE_INV_ENTRIES(Avx, dsp_simd7::kAvx)
#undef DSP_SIMD_LARGE_INV_ENTRIES
