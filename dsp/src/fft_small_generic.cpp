// Generic small-order kernels: complex DFTs of 1 to 32 points and real
// transforms of 1 to 32 points, without tables.
//
// A complex kernel of 2^k points loads its input in bit-reversed order into
// locals and runs radix-2 passes with constant twiddles (the sines and cosines
// of multiples of 2 pi / 32); the loop bounds are constants, so the compiler
// lays each kernel out as straight-line code. A real kernel of N points runs
// the complex kernel on the N/2 values x[2j] + i x[2j+1] and splits the
// result; it writes the packed order Re X[0], Re X[N/2], Re X[1], Im X[1], ...
// Every kernel reads all its input before writing, so src may equal dst.
#include "dsp_internal.h"
#include "simd7_fft.h"

namespace {

// cos(2 pi k / 32) for k = 0..8; sin(2 pi k / 32) = kCos32[8 - k].
constexpr float kCos32[9] = {1.0f,        0.98078525f, 0.9238795f,  0.8314696f, 0.70710677f,
                             0.55557024f, 0.38268343f, 0.19509032f, 0.0f};

// cos and sin of 2 pi k / 32 for k = 0..31.
constexpr float Cos32(int k) {
  k &= 31;
  if (k <= 8) return kCos32[k];
  if (k <= 16) return 0.0f - kCos32[16 - k];
  if (k <= 24) return 0.0f - kCos32[k - 16];
  return kCos32[32 - k];
}
constexpr float Sin32(int k) { return Cos32(k - 8 + 32); }

constexpr int Reverse(int k, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1) << (bits - 1 - b);
  return r;
}

// DFT of 2^Bits complex values (exponent -2 pi i), into re/im arrays.
template <int Bits>
inline void ComplexDft(const float *src, float *re, float *im) {
  constexpr int n = 1 << Bits;
  for (int j = 0; j < n; ++j) {
    re[Reverse(j, Bits)] = src[2 * j];
    im[Reverse(j, Bits)] = src[2 * j + 1];
  }
  for (int len = 2; len <= n; len *= 2) {
    const int half = len / 2, step = 32 / len;
    for (int base = 0; base < n; base += len) {
      for (int j = 0; j < half; ++j) {
        const int a = base + j, b = a + half;
        float tr = re[b], ti = im[b];
        if (j != 0) {
          const float wr = Cos32(j * step), wi = 0.0f - Sin32(j * step);
          const float r = tr * wr - ti * wi;
          ti = tr * wi + ti * wr;
          tr = r;
        }
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] = re[a] + tr;
        im[a] = im[a] + ti;
      }
    }
  }
}

template <int Bits, bool Scaled>
void ComplexKernel(const float *src, float *dst, float factor) {
  constexpr int n = 1 << Bits;
  float re[n], im[n];
  ComplexDft<Bits>(src, re, im);
  for (int k = 0; k < n; ++k) {
    dst[2 * k] = Scaled ? re[k] * factor : re[k];
    dst[2 * k + 1] = Scaled ? im[k] * factor : im[k];
  }
}

// Real transform of 2^Order points (Order >= 2) in the packed order.
template <int Order, bool Scaled>
void RealKernel(const float *src, float *dst, float factor) {
  constexpr int N = 1 << Order, n = N / 2;
  float re[n], im[n];
  ComplexDft<Order - 1>(src, re, im);
  float out[N];
  out[0] = re[0] + im[0];
  out[1] = re[0] - im[0];
  for (int k = 1; 2 * k < n; ++k) {
    const float c = 0.5f * Cos32(k * (32 / N)), s = 0.5f - 0.5f * Sin32(k * (32 / N));
    const float dr = re[k] - re[n - k], si = im[k] + im[n - k];
    const float P = s * dr + c * si, Q = s * si - c * dr;
    out[2 * k] = re[n - k] + P;
    out[2 * k + 1] = Q - im[n - k];
    out[2 * (n - k)] = re[k] - P;
    out[2 * (n - k) + 1] = Q - im[k];
  }
  out[2 * (n / 2)] = re[n / 2];
  out[2 * (n / 2) + 1] = 0.0f - im[n / 2];
  for (int i = 0; i < N; ++i) dst[i] = Scaled ? out[i] * factor : out[i];
}

template <int Order>
void Real(const float *src, float *dst) {
  RealKernel<Order, false>(src, dst, 1.0f);
}
template <int Order>
void RealScaled(const float *src, float *dst, float f) {
  RealKernel<Order, true>(src, dst, f);
}
template <int Bits>
void Cplx(const float *src, float *dst) {
  ComplexKernel<Bits, false>(src, dst, 1.0f);
}
template <int Bits>
void CplxScaled(const float *src, float *dst, float f) {
  ComplexKernel<Bits, true>(src, dst, f);
}

}  // namespace

void DspRealFftOrder0_Generic(const float *src, float *dst) { dst[0] = src[0]; }

void DspCplxFftOrder0_Generic(const float *src, float *dst) {
  const float re = src[0], im = src[1];
  dst[0] = re;
  dst[1] = im;
}

void DspRealFftOrder1_Generic(const float *src, float *dst) {
  const float a = src[0], b = src[1];
  dst[0] = a + b;
  dst[1] = a - b;
}
void DspRealFftOrder0Scaled_Generic(const float *src, float *dst, float factor) { dst[0] = src[0] * factor; }
void DspRealFftOrder1Scaled_Generic(const float *src, float *dst, float factor) {
  const float a = src[0], b = src[1];
  dst[0] = factor * (a + b);
  dst[1] = factor * (a - b);
}
void DspCplxFftOrder1_Generic(const float *src, float *dst) {
  const float r0 = src[0], i0 = src[1], r1 = src[2], i1 = src[3];
  dst[0] = r0 + r1;
  dst[1] = i0 + i1;
  dst[2] = r0 - r1;
  dst[3] = i0 - i1;
}
void DspCplxFftOrder0Scaled_Generic(const float *src, float *dst, float factor) {
  const float re = src[0], im = src[1];
  dst[0] = factor * re;
  dst[1] = factor * im;
}
void DspCplxFftOrder1Scaled_Generic(const float *src, float *dst, float factor) {
  const float r0 = src[0], i0 = src[1], r1 = src[2], i1 = src[3];
  dst[0] = factor * (r0 + r1);
  dst[1] = factor * (i0 + i1);
  dst[2] = factor * (r0 - r1);
  dst[3] = factor * (i0 - i1);
}

namespace {
constexpr DspFftSmallKernelRow kGenericRow = {
    {DspRealFftOrder0_Generic, DspRealFftOrder1_Generic, Real<2>, Real<3>, Real<4>, Real<5>},
    {DspRealFftOrder0Scaled_Generic, DspRealFftOrder1Scaled_Generic, RealScaled<2>, RealScaled<3>, RealScaled<4>, RealScaled<5>},
    {DspCplxFftOrder0_Generic, Cplx<1>, Cplx<2>, Cplx<3>, Cplx<4>, Cplx<5>},
    {CplxScaled<0>, CplxScaled<1>, CplxScaled<2>, CplxScaled<3>, CplxScaled<4>, CplxScaled<5>},
};
}  // namespace

// Row by variant: the generic kernels, then each SIMD variant's own.
const DspFftSmallKernelRow g_dspFftFwdSmallKernels[kDspVariantCount] = {
    kGenericRow,
    DSP_SIMD_SMALL_ROW(Fwd, Sse2, Sse2),
    DSP_SIMD_SMALL_ROW(Fwd, Sse3, Sse3),
    DSP_SIMD_SMALL_ROW(Fwd, Ssse3, Ssse3),
    DSP_SIMD_SMALL_ROW(Fwd, Sse41, Ssse3),
    DSP_SIMD_SMALL_ROW(Fwd, Avx, Ssse3),
};
