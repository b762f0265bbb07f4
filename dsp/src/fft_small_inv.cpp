// Small-order inverse kernels of every variant: straight-line transforms with
// their own constants, no tables and no work buffer. Each kernel reads all
// its input into locals before it writes, so src may equal dst.
//
// Real kernels (N = 4 .. 32 samples from the kernel half spectrum): one
// recursion on the bins. The even bins X[0], X[N/2], X[2], X[4], ... are the
// half spectrum of N/2 samples, whose inverse E gives the even part; the odd
// bins give the odd part O through ODD_N, and x[t] = E[t] + O[t],
// x[t + N/2] = E[t] - O[t]. ODD_4(X1) = (2 Re X1, -2 Im X1); above, the bin
// pairs j, N/2 - j (j odd, j < N/4) give P = X[j] + conj X[N/2-j] (the even
// outputs, ODD_{N/2} of the P) and Q = X[j] - conj X[N/2-j]. From N = 16 the
// odd outputs take two levels at once: U = Q[j] - i conj Q[N/4-j] turned by
// w^j and V = Q[j] + i conj Q[N/4-j] turned by w^3j (w = exp(2 pi i/N)) feed
// two ODD_{N/4}. A turn by an odd multiple of pi/4 before the final doubling
// is one product by sqrt 2 (in the order-3 kernel and in the odd part of
// order 5) or by cos(pi/4) and a doubling (in the odd part of order 4). The
// scaled real kernels multiply the values of the first stage, the ones formed
// straight from the bins (exactly N products).
//
// Complex kernels (n = 4 .. 32 points): the forward kernels' split-radix
// decimation in frequency (small_split_radix.h, compile-time twiddles; the
// SIMD members from 16 points on in SSE registers, small_vector_dft.h) run
// on the conjugated input, the result conjugated; in the SIMD variants the scaled forms multiply each output,
// in the generic one the first stage (the sums and differences a_k, b_k).
//
// All SIMD variants run the same code and so give the same bits; the generic
// members share the real kernels and differ in the scaled complex ones.
#include "fft_inverse.h"
#include "small_split_radix.h"
#include "small_vector_dft.h"

#include <bit>
#include <cstring>

namespace dsp_small_inv {
namespace {

using dsp_small::Cx;

// The kernels' constants: the nearest floats of the exact values.
constexpr float kTwo = 2.0f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kCos4 = 0.70710677f;    // cos(pi/4)
constexpr float kCos8 = 0.9238795f;     // cos(pi/8)
constexpr float kSin8 = 0.38268343f;    // sin(pi/8)
constexpr float kCos16 = 0.98078525f;   // cos(pi/16)
constexpr float kSin16 = 0.19509032f;   // sin(pi/16)
constexpr float kCos316 = 0.8314696f;   // cos(3 pi/16)
constexpr float kSin316 = 0.55557024f;  // sin(3 pi/16)

// u times (c + i s): a turn by the angle whose cosine and sine they are.
inline Cx Turn(Cx u, float c, float s) { return {u.re * c - u.im * s, u.re * s + u.im * c}; }

inline float Scaled(float v, const float *f) { return f ? v * *f : v; }

// ---- real kernels ----

// ODD_4 of one bin into O[0], O[1].
inline void Odd4(Cx b, float *O, const float *f) {
  O[0] = Scaled(kTwo * b.re, f);
  O[1] = 0.0f - Scaled(kTwo * b.im, f);
}

// ODD_8 of the bins b1, b3 into O[0..3]; the pi/4 turn of Q is one product
// by sqrt 2 when Sqrt2, else by cos(pi/4) and a doubling.
template <bool Sqrt2>
inline void Odd8(Cx b1, Cx b3, float *O, const float *f) {
  const float pr = Scaled(b1.re + b3.re, f), pi = Scaled(b1.im - b3.im, f);
  const float qr = Scaled(b1.re - b3.re, f), qi = Scaled(b1.im + b3.im, f);
  O[0] = kTwo * pr;
  O[2] = 0.0f - kTwo * pi;
  const float d = qr - qi, s = qr + qi;
  if (Sqrt2) {
    O[1] = kSqrt2 * d;
    O[3] = 0.0f - kSqrt2 * s;
  } else {
    O[1] = kTwo * (kCos4 * d);
    O[3] = 0.0f - kTwo * (kCos4 * s);
  }
}

// P and Q of the bin pair j, partner: X[j] +- conj X[partner].
inline Cx PairSum(Cx a, Cx b, const float *f) { return {Scaled(a.re + b.re, f), Scaled(a.im - b.im, f)}; }
inline Cx PairDiff(Cx a, Cx b, const float *f) { return {Scaled(a.re - b.re, f), Scaled(a.im + b.im, f)}; }
// Q[j] - i conj Q' and Q[j] + i conj Q'.
inline Cx MinusIConj(Cx q, Cx p) { return {q.re - p.im, q.im - p.re}; }
inline Cx PlusIConj(Cx q, Cx p) { return {q.re + p.im, q.im + p.re}; }

// ODD_16 of X1, X3, X5, X7 (B[0..3]) into O[0..7].
template <bool Sqrt2>
inline void Odd16(const Cx *B, float *O, const float *f) {
  const Cx p1 = PairSum(B[0], B[3], f), p3 = PairSum(B[1], B[2], f);
  const Cx q1 = PairDiff(B[0], B[3], f), q3 = PairDiff(B[1], B[2], f);
  float E[4], U[2], V[2];
  Odd8<Sqrt2>(p1, p3, E, nullptr);
  Odd4(Turn(MinusIConj(q1, q3), kCos8, kSin8), U, nullptr);  // w = exp(i pi/8)
  Odd4(Turn(PlusIConj(q1, q3), kSin8, kCos8), V, nullptr);   // w^3
  for (int s = 0; s < 4; ++s) O[2 * s] = E[s];
  O[1] = U[0];
  O[5] = U[1];
  O[3] = V[0];
  O[7] = V[1];
}

// ODD_32 of X1, X3, ..., X15 (B[0..7]) into O[0..15].
inline void Odd32(const Cx *B, float *O, const float *f) {
  Cx p[4], q[4];  // pairs (1, 15), (3, 13), (5, 11), (7, 9)
  for (int i = 0; i < 4; ++i) {
    p[i] = PairSum(B[i], B[7 - i], f);
    q[i] = PairDiff(B[i], B[7 - i], f);
  }
  float E[8], U[4], V[4];
  Odd16<false>(p, E, nullptr);
  // U1, U3 turned by w and w^3; V1, V3 by w^3 and w^9 (w = exp(i pi/16)).
  const Cx u1 = Turn(MinusIConj(q[0], q[3]), kCos16, kSin16);
  const Cx u3 = Turn(MinusIConj(q[1], q[2]), kCos316, kSin316);
  const Cx v1 = Turn(PlusIConj(q[0], q[3]), kCos316, kSin316);
  const Cx v3 = Turn(PlusIConj(q[1], q[2]), 0.0f - kSin16, kCos16);
  Odd8<true>(u1, u3, U, nullptr);
  Odd8<true>(v1, v3, V, nullptr);
  for (int s = 0; s < 8; ++s) O[2 * s] = E[s];
  for (int s = 0; s < 4; ++s) {
    O[4 * s + 1] = U[s];
    O[4 * s + 3] = V[s];
  }
}

// Inverse of the half spectrum h of N samples into x (locals only).
template <int N>
void RealInv(const float *h, float *x, const float *f) {
  float E[N / 2], O[N / 2];
  if constexpr (N == 4) {
    E[0] = Scaled(h[0] + h[1], f);
    E[1] = Scaled(h[0] - h[1], f);
    Odd4({h[2], h[3]}, O, f);
  } else {
    float even[N / 2];
    even[0] = h[0];
    even[1] = h[1];
    for (int i = 1; i < N / 4; ++i) {
      even[2 * i] = h[4 * i];
      even[2 * i + 1] = h[4 * i + 1];
    }
    RealInv<N / 2>(even, E, f);
    Cx B[N / 4];
    for (int i = 0; i < N / 4; ++i) B[i] = {h[2 * (2 * i + 1)], h[2 * (2 * i + 1) + 1]};
    if constexpr (N == 8)
      Odd8<true>(B[0], B[1], O, f);
    else if constexpr (N == 16)
      Odd16<false>(B, O, f);
    else
      Odd32(B, O, f);
  }
  for (int t = 0; t < N / 2; ++t) {
    x[t] = E[t] + O[t];
    x[t + N / 2] = E[t] - O[t];
  }
}

template <int N, bool Vector = false>
[[gnu::flatten]] void Real(const float *src, float *dst, const float *f) {
  if constexpr (Vector && N == 16) {
    dsp_small::RealInverseDft16(src, dst, f);
    return;
  }
  float h[N], x[N];
  std::memcpy(h, src, sizeof h);
  RealInv<N>(h, x, f);
  std::memcpy(dst, x, sizeof x);
}

// ---- complex kernels ----

inline float Negate(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ 0x80000000u); }

// outFactor multiplies each output (SIMD members); firstFactor the first
// stage (generic members). Vector: the SIMD members' road from 16 points on
// (SSE registers).
template <int N, bool Vector = false>
[[gnu::flatten]] void Cplx(const float *src, float *dst, const float *outFactor, const float *firstFactor) {
  if constexpr (Vector && N >= 16) {
    // The inverse real split has just stored this input point-pair-wise.
    dsp_small::VectorDft<N, true, true>(src, dst, outFactor);
    return;
  }
  Cx z[N], Z[N];
  for (int j = 0; j < N; ++j) z[j] = {src[2 * j], Negate(src[2 * j + 1])};
  dsp_small::SplitRadixDft<N>(z, Z, firstFactor);
  for (int k = 0; k < N; ++k) {
    const float re = Z[k].re, im = Negate(Z[k].im);
    dst[2 * k] = outFactor ? re * *outFactor : re;
    dst[2 * k + 1] = outFactor ? im * *outFactor : im;
  }
}

}  // namespace
}  // namespace dsp_small_inv

using dsp_small_inv::Cplx;
using dsp_small_inv::Real;

// ---- the named members ----

#define DSP_INV_REAL2(Suffix)                                                                                   \
  void DspRealFftInvOrder2_##Suffix(const float *src, float *dst) { Real<4>(src, dst, nullptr); }               \
  void DspRealFftInvOrder2Scaled_##Suffix(const float *src, float *dst, float f) { Real<4>(src, dst, &f); }

// Vector: the SIMD members' 16-point kernel in SSE registers.
#define DSP_INV_REAL(Suffix, Vector)                                                                             \
  void DspRealFftInvOrder3_##Suffix(const float *src, float *dst) { Real<8>(src, dst, nullptr); }               \
  void DspRealFftInvOrder4_##Suffix(const float *src, float *dst) { Real<16, Vector>(src, dst, nullptr); }      \
  void DspRealFftInvOrder5_##Suffix(const float *src, float *dst) { Real<32>(src, dst, nullptr); }              \
  void DspRealFftInvOrder3Scaled_##Suffix(const float *src, float *dst, float f) { Real<8>(src, dst, &f); }     \
  void DspRealFftInvOrder4Scaled_##Suffix(const float *src, float *dst, float f) {                              \
    Real<16, Vector>(src, dst, &f);                                                                             \
  }                                                                                                             \
  void DspRealFftInvOrder5Scaled_##Suffix(const float *src, float *dst, float f) { Real<32>(src, dst, &f); }

// SIMD members scale the outputs.
#define DSP_INV_CPLX_SIMD(Suffix)                                                                            \
  void DspCplxFftInvOrder2_##Suffix(const float *src, float *dst) { Cplx<4>(src, dst, nullptr, nullptr); }   \
  void DspCplxFftInvOrder3_##Suffix(const float *src, float *dst) { Cplx<8>(src, dst, nullptr, nullptr); }   \
  void DspCplxFftInvOrder4_##Suffix(const float *src, float *dst) {                                          \
    Cplx<16, true>(src, dst, nullptr, nullptr);                                                              \
  }                                                                                                          \
  void DspCplxFftInvOrder5_##Suffix(const float *src, float *dst) {                                          \
    Cplx<32, true>(src, dst, nullptr, nullptr);                                                              \
  }                                                                                                          \
  void DspCplxFftInvOrder2Scaled_##Suffix(const float *src, float *dst, float f) {                           \
    Cplx<4>(src, dst, &f, nullptr);                                                                          \
  }                                                                                                          \
  void DspCplxFftInvOrder3Scaled_##Suffix(const float *src, float *dst, float f) {                           \
    Cplx<8>(src, dst, &f, nullptr);                                                                          \
  }                                                                                                          \
  void DspCplxFftInvOrder4Scaled_##Suffix(const float *src, float *dst, float f) {                           \
    Cplx<16, true>(src, dst, &f, nullptr);                                                                   \
  }                                                                                                          \
  void DspCplxFftInvOrder5Scaled_##Suffix(const float *src, float *dst, float f) {                           \
    Cplx<32, true>(src, dst, &f, nullptr);                                                                   \
  }

DSP_INV_REAL2(Generic)
DSP_INV_REAL2(Sse2)
DSP_INV_REAL2(Sse3)
DSP_INV_REAL2(Ssse3)
DSP_INV_REAL(Generic, false)
DSP_INV_REAL(Sse2, true)
DSP_INV_REAL(Sse3, true)
DSP_INV_REAL(Ssse3, true)
DSP_INV_REAL(Sse41, true)
DSP_INV_REAL(Avx, true)
DSP_INV_CPLX_SIMD(Sse2)
DSP_INV_CPLX_SIMD(Sse3)
DSP_INV_CPLX_SIMD(Ssse3)
DSP_INV_CPLX_SIMD(Sse41)
DSP_INV_CPLX_SIMD(Avx)

// The generic members scale the first stage.
void DspCplxFftInvOrder2_Generic(const float *src, float *dst) { Cplx<4>(src, dst, nullptr, nullptr); }
void DspCplxFftInvOrder3_Generic(const float *src, float *dst) { Cplx<8>(src, dst, nullptr, nullptr); }
void DspCplxFftInvOrder4_Generic(const float *src, float *dst) { Cplx<16>(src, dst, nullptr, nullptr); }
void DspCplxFftInvOrder5_Generic(const float *src, float *dst) { Cplx<32>(src, dst, nullptr, nullptr); }
void DspCplxFftInvOrder2Scaled_Generic(const float *src, float *dst, float f) { Cplx<4>(src, dst, nullptr, &f); }
void DspCplxFftInvOrder3Scaled_Generic(const float *src, float *dst, float f) { Cplx<8>(src, dst, nullptr, &f); }
void DspCplxFftInvOrder4Scaled_Generic(const float *src, float *dst, float f) { Cplx<16>(src, dst, nullptr, &f); }
void DspCplxFftInvOrder5Scaled_Generic(const float *src, float *dst, float f) { Cplx<32>(src, dst, nullptr, &f); }

#undef DSP_INV_REAL2
#undef DSP_INV_REAL
#undef DSP_INV_CPLX_SIMD

constinit const DspFftSmallKernelRow g_dspFftInvSmallKernels[kDspVariantCount] = {
    {
        {DspRealFftOrder0_Generic, DspRealFftOrder1_Generic, DspRealFftInvOrder2_Generic,
         DspRealFftInvOrder3_Generic, DspRealFftInvOrder4_Generic, DspRealFftInvOrder5_Generic},
        {DspRealFftOrder0Scaled_Generic, DspRealFftOrder1Scaled_Generic, DspRealFftInvOrder2Scaled_Generic,
         DspRealFftInvOrder3Scaled_Generic, DspRealFftInvOrder4Scaled_Generic, DspRealFftInvOrder5Scaled_Generic},
        {DspCplxFftOrder0_Generic, DspCplxFftOrder1_Generic, DspCplxFftInvOrder2_Generic,
         DspCplxFftInvOrder3_Generic, DspCplxFftInvOrder4_Generic, DspCplxFftInvOrder5_Generic},
        {DspCplxFftOrder0Scaled_Generic, DspCplxFftOrder1Scaled_Generic, DspCplxFftInvOrder2Scaled_Generic,
         DspCplxFftInvOrder3Scaled_Generic, DspCplxFftInvOrder4Scaled_Generic, DspCplxFftInvOrder5Scaled_Generic},
    },
    DSP_SIMD_SMALL_ROW(Inv, Sse2, Sse2),
    DSP_SIMD_SMALL_ROW(Inv, Sse3, Sse3),
    DSP_SIMD_SMALL_ROW(Inv, Ssse3, Ssse3),
    DSP_SIMD_SMALL_ROW(Inv, Sse41, Ssse3),
    DSP_SIMD_SMALL_ROW(Inv, Avx, Ssse3),
};
