// Blocked inverse FFT of the SIMD variants, for complex orders above the
// variant's separate radix order: the twin of the forward path
// (simd7_large.cpp) on the same level plans, block permutation, column
// twiddles and work area. The bit reversal is the forward path's; the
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
  const DspFftLargeLevel lv = (*t.levels)[M];
  const int L = lv.L, inner = M - L;
  const int b = 1 << inner, R = 1 << L, W = 1 << (lv.C - L);
  const InverseColumns &columns = kInverseColumns[t.layout];
  auto *scratch = static_cast<float *>(work);
  // An ordinary factor is applied by the radix passes as they write their
  // output (the same bits as a scaling sweep of its own); 1 and 0 keep the
  // scaling entry's rules (untouched, zero fill).
  const float factor = spec->scaleFactor;
  const bool fold = scaleOn && factor != 1.0f && factor != 0.0f;
  for (int r = 0; r < R; ++r) {
    float *sub = buf + 2 * size_t(r) * size_t(b);
    if (inner <= t.radixMax) {
      t.radix->passesInv(sub, b, spec->twiddles, scratch, 0, fold ? &factor : nullptr);
      if (scaleOn && !fold) t.scale(factor, sub, 2 * b);
    } else {
      LargeInvLevel(t, spec, sub, inner, level + 1, work, scaleOn);
    }
  }
  const float *tw = spec->levelColumnTwiddles[level];
  for (int s = 0; s < b; s += W) {
    t.gather(buf + 2 * size_t(s), scratch, b, R, W);
    for (int pass = 0; pass < L / 2; ++pass) {
      const int a = W << (2 * pass);
      columns.column4(scratch, scratch, a, R >> (2 * (pass + 1)), tw);
      tw += 6 * size_t(a);
    }
    if (L % 2 == 1) {
      const int a = W << (L - 1);
      columns.column2(scratch, scratch, a, 1, tw);
      tw += 2 * size_t(a);
    }
    t.scatter(buf + 2 * size_t(s), scratch, b, R, W, level == 0 ? 1 : 0);
  }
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
