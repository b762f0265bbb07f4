// Fixed small-order forward kernels of the SIMD variants (orders 0 and 1 are
// the generic ones, which every row shares): straight-line transforms with compile-time
// twiddles, no tables and no work buffer. Every kernel reads all its input
// before it writes, so src may equal dst.
//
// Complex kernels (n = 4..32): the split-radix DFT of small_split_radix.h,
// from 16 points on in SSE registers (small_vector_dft.h).
//
// Real kernels (N = 4..32): a = x[j] + x[j+N/2] gives the even bins (the real
// transform one order lower), b = x[j] - x[j+N/2] the odd ones through
// v = (b[j] - i b[j+N/4]) w^j and a complex transform of N/4 points. Output:
// X[0], X[N/2], then Re X[k], Im X[k] for k = 1..N/2-1. Scaled real kernels
// multiply a and b by the factor; scaled complex ones multiply each output.
#include "simd7_fft.h"
#include "small_split_radix.h"
#include "small_vector_dft.h"

namespace dsp_simd7 {
namespace {

using dsp_small::Cx;
using dsp_small::Unrolled;

// Bins X[0..N/2] of N real values; factor (when given) scales the first stage.
template <int N>
[[gnu::always_inline]] inline void RealBins(const float *x, Cx *X, const float *factor) {
  if constexpr (N == 2) {
    X[0] = {x[0] + x[1], 0.0f};
    X[1] = {x[0] - x[1], 0.0f};
  } else if constexpr (N == 4) {
    float a0 = x[0] + x[2], a1 = x[3] + x[1], b0 = x[0] - x[2], b1 = x[3] - x[1];
    if (factor) {
      a0 = a0 * *factor;
      a1 = a1 * *factor;
      b0 = b0 * *factor;
      b1 = b1 * *factor;
    }
    X[0] = {a0 + a1, 0.0f};
    X[2] = {a0 - a1, 0.0f};
    X[1] = {b0, b1};
  } else {
    float a[N / 2], b[N / 2];
    for (int j = 0; j < N / 2; ++j) {
      a[j] = x[j] + x[j + N / 2];
      b[j] = x[j] - x[j + N / 2];
      if (factor) {
        a[j] = a[j] * *factor;
        b[j] = b[j] * *factor;
      }
    }
    Cx even[N / 4 + 1], v[N / 4], V[N / 4];
    RealBins<N / 2>(a, even, nullptr);
    for (int k = 0; k <= N / 4; ++k) X[2 * k] = even[k];
    constexpr int q = N / 4;
    Unrolled<q>([&](auto J) __attribute__((always_inline)) {
      constexpr int j = decltype(J)::value;
      const float p = b[j], r = b[j + q];
      constexpr int k = j * 32 / N;  // angle in pi/16
      if constexpr (j == 0) {
        v[j] = {p, -r};
      } else if constexpr (k == 4) {
        constexpr float c = dsp_small::kCosPi16[4];
        v[j] = {c * (p - r), (p + r) * -c};
      } else {
        constexpr float C = dsp_small::CosPi16(k), S = dsp_small::SinPi16(k);
        v[j] = {p * C - r * S, -(p * S) - r * C};
      }
    });
    dsp_small::SplitRadixDft<q>(v, V);
    for (int m = 0; m < q; ++m) {
      if (4 * m + 1 < N / 2)
        X[4 * m + 1] = V[m];
      else
        X[N - 4 * m - 1] = {V[m].re, -V[m].im};
    }
  }
}

template <int N>
[[gnu::flatten]] void Real(const float *src, float *dst, const float *factor) {
  if constexpr (N == 16) {
    dsp_small::RealDft16(src, dst, factor);
    return;
  }
  Cx X[N / 2 + 1];
  RealBins<N>(src, X, factor);
  dst[0] = X[0].re;
  dst[1] = X[N / 2].re;
  for (int k = 1; k < N / 2; ++k) {
    dst[2 * k] = X[k].re;
    dst[2 * k + 1] = X[k].im;
  }
}

template <int N>
[[gnu::flatten]] void Cplx(const float *src, float *dst, const float *factor) {
  if constexpr (N >= 16) {
    dsp_small::VectorDft<N, false>(src, dst, factor);
  } else {
    Cx z[N], Z[N];
    for (int j = 0; j < N; ++j) z[j] = {src[2 * j], src[2 * j + 1]};
    dsp_small::SplitRadixDft<N>(z, Z);
    for (int k = 0; k < N; ++k) {
      dst[2 * k] = factor ? Z[k].re * *factor : Z[k].re;
      dst[2 * k + 1] = factor ? Z[k].im * *factor : Z[k].im;
    }
  }
}

}  // namespace
}  // namespace dsp_simd7

using dsp_simd7::Cplx;
using dsp_simd7::Real;

void DspRealFftFwdOrder2_Ssse3(const float *src, float *dst) { Real<4>(src, dst, nullptr); }
void DspRealFftFwdOrder2Scaled_Ssse3(const float *src, float *dst, float factor) { Real<4>(src, dst, &factor); }

#define DSP_SIMD7_SMALL_ENTRIES(Suffix)                                                                              \
  void DspRealFftFwdOrder3_##Suffix(const float *src, float *dst) { Real<8>(src, dst, nullptr); }                   \
  void DspRealFftFwdOrder4_##Suffix(const float *src, float *dst) { Real<16>(src, dst, nullptr); }                  \
  void DspRealFftFwdOrder5_##Suffix(const float *src, float *dst) { Real<32>(src, dst, nullptr); }                  \
  void DspRealFftFwdOrder3Scaled_##Suffix(const float *src, float *dst, float f) { Real<8>(src, dst, &f); }         \
  void DspRealFftFwdOrder4Scaled_##Suffix(const float *src, float *dst, float f) { Real<16>(src, dst, &f); }        \
  void DspRealFftFwdOrder5Scaled_##Suffix(const float *src, float *dst, float f) { Real<32>(src, dst, &f); }        \
  void DspCplxFftFwdOrder2_##Suffix(const float *src, float *dst) { Cplx<4>(src, dst, nullptr); }                   \
  void DspCplxFftFwdOrder3_##Suffix(const float *src, float *dst) { Cplx<8>(src, dst, nullptr); }                   \
  void DspCplxFftFwdOrder4_##Suffix(const float *src, float *dst) { Cplx<16>(src, dst, nullptr); }                  \
  void DspCplxFftFwdOrder5_##Suffix(const float *src, float *dst) { Cplx<32>(src, dst, nullptr); }                  \
  void DspCplxFftFwdOrder2Scaled_##Suffix(const float *src, float *dst, float f) { Cplx<4>(src, dst, &f); }         \
  void DspCplxFftFwdOrder3Scaled_##Suffix(const float *src, float *dst, float f) { Cplx<8>(src, dst, &f); }         \
  void DspCplxFftFwdOrder4Scaled_##Suffix(const float *src, float *dst, float f) { Cplx<16>(src, dst, &f); }        \
  void DspCplxFftFwdOrder5Scaled_##Suffix(const float *src, float *dst, float f) { Cplx<32>(src, dst, &f); }

// The SSE2 and SSE3 members run the same flows (the same bits in every slot).
void DspRealFftFwdOrder2_Sse2(const float *src, float *dst) { Real<4>(src, dst, nullptr); }
void DspRealFftFwdOrder2Scaled_Sse2(const float *src, float *dst, float factor) { Real<4>(src, dst, &factor); }
void DspRealFftFwdOrder2_Sse3(const float *src, float *dst) { Real<4>(src, dst, nullptr); }
void DspRealFftFwdOrder2Scaled_Sse3(const float *src, float *dst, float factor) { Real<4>(src, dst, &factor); }

DSP_SIMD7_SMALL_ENTRIES(Sse2)
DSP_SIMD7_SMALL_ENTRIES(Sse3)
DSP_SIMD7_SMALL_ENTRIES(Ssse3)
DSP_SIMD7_SMALL_ENTRIES(Sse41)
DSP_SIMD7_SMALL_ENTRIES(Avx)
#undef DSP_SIMD7_SMALL_ENTRIES

const DspFftSmallKernelRow g_dspSimd7FwdSmallKernels[3] = {
    DSP_SIMD_SMALL_ROW(Fwd, Ssse3, Ssse3),
    DSP_SIMD_SMALL_ROW(Fwd, Sse41, Ssse3),
    DSP_SIMD_SMALL_ROW(Fwd, Avx, Ssse3),
};
