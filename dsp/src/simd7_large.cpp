// Blocked forward FFT of the SIMD variants, for complex orders above the
// variant's separate radix order R (17 for variants 3 to 5, 16 for SSE3, 15
// for SSE2).
//
// The same decimation-in-time transform as the radix passes, arranged for the
// cache: the bit reversal moves 64 x 64 blocks through two 32 KiB scratch
// blocks (index-list reversal at R + 1), the first m - L stages run as
// separate transforms of contiguous sub-blocks of 2^(m-L) points (left in the
// blocked split layout), and the last L stages run as radix-4 (and, for odd
// L, one radix-2) column passes over W = 2^(C-L) columns at a time gathered
// into a scratch of 2^C points. A sub-block above 2^R points is one level
// deeper.
// The record's column twiddles of a level are laid out in the order these
// passes read them. The inverse path (simd_large_inv.cpp) walks the levels
// through the same code with its inverse kernels.
#include "simd7_fft.h"

namespace dsp_simd7 {

void LargeLevel(const Traits &t, const LargeLevelKernels &k, const DspRealFftSpec *spec, float *buf, int M, int level,
                void *work, bool scaleOn) {
  const DspFftLargeLevel lv = (*t.levels)[M];
  const int L = lv.L, inner = M - L;
  const int b = 1 << inner, R = 1 << L, W = 1 << (lv.C - L);
  auto *scratch = static_cast<float *>(work);
  // An ordinary factor is applied by the radix passes as they write their
  // output (the same bits as a scaling sweep of its own); 1 and 0 keep the
  // scaling entry's rules (untouched, zero fill).
  const float factor = spec->scaleFactor;
  const bool fold = scaleOn && factor != 1.0f && factor != 0.0f;
  for (int r = 0; r < R; ++r) {
    float *sub = buf + 2 * size_t(r) * size_t(b);
    if (inner <= t.radixMax) {
      k.passes(sub, b, spec->twiddles, scratch, 0, fold ? &factor : nullptr);
      if (scaleOn && !fold) t.scale(factor, sub, 2 * b);
    } else {
      LargeLevel(t, k, spec, sub, inner, level + 1, work, scaleOn);
    }
  }
  const float *tw = spec->levelColumnTwiddles[level];
  for (int s = 0; s < b; s += W) {
    t.gather(buf + 2 * size_t(s), scratch, b, R, W);
    for (int pass = 0; pass < L / 2; ++pass) {
      const int a = W << (2 * pass);
      k.column4(scratch, scratch, a, R >> (2 * (pass + 1)), tw);
      tw += 6 * size_t(a);
    }
    if (L % 2 == 1) {
      const int a = W << (L - 1);
      k.column2(scratch, scratch, a, 1, tw);
      tw += 2 * size_t(a);
    }
    t.scatter(buf + 2 * size_t(s), scratch, b, R, W, level == 0 ? 1 : 0);
  }
}

void LargeFwdLevel(const Traits &t, const DspRealFftSpec *spec, float *buf, int M, int level, void *work,
                   bool scaleOn) {
  LargeLevel(t, {t.radix->passesFwd, t.column4, t.column2}, spec, buf, M, level, work, scaleOn);
}

void BitReverseLarge(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) {
  const int n = 1 << m;
  const int32_t *perm = spec->bitReverseTable;
  if (m < t.radixMax + 1) {  // never from the drivers
    if (src == dst)
      BitReverseInPlace(dst, n, perm);
    else
      BitReverseCopy(src, dst, n, perm, t.copySourceOrderMax);
    return;
  }
  if (m == t.radixMax + 1) {
    if (src != dst) t.copyBytes(src, dst, 8 * n);
    BitReverseInPlace(dst, n, perm);
    return;
  }
  // 64 rows of 2^(m-6) points; block k = columns 64k..64k+63 of every row.
  const int blocks = 1 << (m - 12), stride = 1 << (m - 6);
  const int32_t *pairs = perm + blocks;
  float *s0 = static_cast<float *>(work), *s1 = s0 + 8192;  // 32 KiB apart
  auto reverse = [&](float *block) { SwapPairsInPlace(block, 4096, pairs); };
  if (src == dst || m < t.directGatherFrom || m > t.directGatherTo) {
    if (src != dst) t.copyBytes(src, dst, 8 * n);
    for (int k = 0; k < blocks; ++k) {
      const int p = perm[k], mine = 64 * k;
      if (mine > p) continue;
      t.gather(dst + 2 * size_t(mine), s0, stride, 64, 64);
      reverse(s0);
      if (mine == p) {
        t.scatter(dst + 2 * size_t(mine), s0, stride, 64, 64, 0);
        continue;
      }
      t.gather(dst + 2 * size_t(p), s1, stride, 64, 64);
      reverse(s1);
      t.scatter(dst + 2 * size_t(p), s0, stride, 64, 64, 0);
      t.scatter(dst + 2 * size_t(mine), s1, stride, 64, 64, 0);
    }
  } else {
    for (int k = 0; k < blocks; ++k) {
      t.gather(src + 2 * size_t(perm[k]), s0, stride, 64, 64);
      reverse(s0);
      t.scatter(dst + 2 * size_t(64 * k), s0, stride, 64, 64, 0);
    }
  }
}

void LargeFwd(const Traits &t, const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
              bool scaleOn) {
  BitReverseLarge(t, spec, src, dst, m, work);
  LargeFwdLevel(t, spec, dst, m, 0, work, scaleOn);
}

}  // namespace dsp_simd7

#define DSP_SIMD7_LARGE_ENTRIES(Suffix, traits)                                                              \
  void DspFftLargeFwd_##Suffix(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) { \
    dsp_simd7::LargeFwd(traits, spec, src, dst, m, work, spec->scaleForward != 0);                           \
  }                                                                                                          \
  void DspFftLargeFwdLevel_##Suffix(const DspRealFftSpec *spec, float *buf, int M, int level, void *work) {   \
    dsp_simd7::LargeFwdLevel(traits, spec, buf, M, level, work, spec->scaleForward != 0);                    \
  }

DSP_SIMD7_LARGE_ENTRIES(Sse2, dsp_simd7::kSse2)
DSP_SIMD7_LARGE_ENTRIES(Sse3, dsp_simd7::kSse3)
DSP_SIMD7_LARGE_ENTRIES(Ssse3, dsp_simd7::kSsse3)
DSP_SIMD7_LARGE_ENTRIES(Sse41, dsp_simd7::kSse41)
DSP_SIMD7_LARGE_ENTRIES(Avx, dsp_simd7::kAvx)
