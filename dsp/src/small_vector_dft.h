// The complex DFT of 16 and 32 points in SSE registers, for the fixed
// small-order kernels of the SIMD variants (SSE2 operations only, so every
// SIMD variant can run it and all give the same bits).
//
// N = 4 M points (M = 4 or 8) as a 4 x M matrix: input point j = M j1 + j2,
// output bin k = k1 + 4 k2.
//   1. For each j2 (four at a time, one per lane) a 4-point DFT over j1;
//   2. the result at k1 turned by w^(j2 k1), w = exp(-2 pi i/N) (a constant
//      vector per lane group and k1);
//   3. a 4 x 4 transpose per lane group, so that the lanes hold k1;
//   4. an M-point DFT over j2, whose output vector k2 holds bins
//      4 k2 .. 4 k2 + 3: four consecutive bins, stored with two unpacks.
// Both DFTs are the split-radix ones of small_split_radix.h run on vectors.
// All input is read before any output is written, so src may equal dst.
#pragma once

#include "small_split_radix.h"

#include <xmmintrin.h>

namespace dsp_small {

// Four floats as GCC's vector type (__m128 without its may-alias attribute,
// which a template argument cannot carry); converts to and from __m128.
typedef float V4 __attribute__((vector_size(16)));
using CxV = CxT<V4>;

// Four consecutive interleaved points at p in split form; Conj negates the
// imaginary parts (a sign flip, exact).
// ByPoint reads each point on its own (8 bytes): data that another kernel
// has just stored point-pair-wise at odd point offsets (the inverse real
// split) then comes straight from those stores, where a 16-byte load
// spanning two of them would wait for both to reach the cache.
template <bool Conj, bool ByPoint = false>
[[gnu::always_inline]] inline CxV LoadPoints(const float *p) {
  __m128 a, b;
  if constexpr (ByPoint) {
    const __m128 zero = _mm_setzero_ps();
    a = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64 *>(p)), reinterpret_cast<const __m64 *>(p + 2));
    b = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64 *>(p + 4)),
                     reinterpret_cast<const __m64 *>(p + 6));
  } else {
    a = _mm_loadu_ps(p);
    b = _mm_loadu_ps(p + 4);
  }
  const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  return {_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), Conj ? _mm_xor_ps(im, _mm_set1_ps(-0.0f)) : im};
}

template <bool Conj>
[[gnu::always_inline]] inline void StorePoints(float *p, CxV x, const float *factor) {
  __m128 re = x.re, im = Conj ? _mm_xor_ps(x.im, _mm_set1_ps(-0.0f)) : x.im;
  if (factor) {
    const __m128 f = _mm_set1_ps(*factor);
    re = _mm_mul_ps(re, f);
    im = _mm_mul_ps(im, f);
  }
  _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
  _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
}

// u times exp(-2 pi i a / N) in each lane, a = (4 G + lane) K1.
template <int N, int G, int K1>
[[gnu::always_inline]] inline CxV TurnLanes(CxV u) {
  constexpr auto cosOf = [](int lane) { return CosPi16((4 * G + lane) * K1 * 32 / N); };
  constexpr auto sinOf = [](int lane) { return SinPi16((4 * G + lane) * K1 * 32 / N); };
  constexpr V4 C = {cosOf(0), cosOf(1), cosOf(2), cosOf(3)};
  constexpr V4 S = {sinOf(0), sinOf(1), sinOf(2), sinOf(3)};
  return {u.re * C + u.im * S, u.im * C - u.re * S};
}

// dst = DFT of the N points at src (interleaved both); Conj runs it on the
// conjugated input and conjugates the result (the inverse transform);
// factor, when given, multiplies each output float; ByPoint: LoadPoints.
template <int N, bool Conj, bool ByPoint = false>
[[gnu::always_inline]] inline void VectorDft(const float *src, float *dst, const float *factor) {
  static_assert(N == 16 || N == 32);
  constexpr int M = N / 4;
  CxV T[M];
  Unrolled<M / 4>([&](auto Group) __attribute__((always_inline)) {
    constexpr int g = decltype(Group)::value;
    CxV v[4], y[4];
    Unrolled<4>([&](auto J1) __attribute__((always_inline)) {
      constexpr int j1 = decltype(J1)::value;
      v[j1] = LoadPoints<Conj, ByPoint>(src + 2 * (M * j1 + 4 * g));
    });
    SplitRadixDft<4>(v, y);
    y[1] = TurnLanes<N, g, 1>(y[1]);
    y[2] = TurnLanes<N, g, 2>(y[2]);
    y[3] = TurnLanes<N, g, 3>(y[3]);
    __m128 r0 = y[0].re, r1 = y[1].re, r2 = y[2].re, r3 = y[3].re;
    __m128 i0 = y[0].im, i1 = y[1].im, i2 = y[2].im, i3 = y[3].im;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
    T[4 * g + 0] = {r0, i0};
    T[4 * g + 1] = {r1, i1};
    T[4 * g + 2] = {r2, i2};
    T[4 * g + 3] = {r3, i3};
  });
  CxV X[M];
  SplitRadixDft<M>(T, X);
  Unrolled<M>([&](auto K2) __attribute__((always_inline)) {
    constexpr int k2 = decltype(K2)::value;
    StorePoints<Conj>(dst + 8 * k2, X[k2], factor);
  });
}

}  // namespace dsp_small

namespace dsp_small {

// Multiplies each vector by *factor when factor is given.
template <class... Vectors>
[[gnu::always_inline]] inline void ScaleBy(const float *factor, Vectors &...v) {
  if (factor) ((v = v * *factor), ...);
}

// The real transform of 16 samples at src into dst in the kernels' packed
// order (X0, X8, then Re, Im of X1 .. X7); factor, when given, scales the
// first stage (x[j] +- x[j+8]). The first two stages and the turns of the
// odd half run four lanes wide. src may equal dst.
[[gnu::always_inline]] inline void RealDft16(const float *src, float *dst, const float *factor) {
  const V4 x0 = _mm_loadu_ps(src), x1 = _mm_loadu_ps(src + 4), x2 = _mm_loadu_ps(src + 8),
           x3 = _mm_loadu_ps(src + 12);
  V4 a0 = x0 + x2, a1 = x1 + x3, b0 = x0 - x2, b1 = x1 - x3;
  ScaleBy(factor, a0, a1, b0, b1);
  // Odd bins: v[j] = (b[j] - i b[j+4]) w^j, w = exp(-2 pi i/16), j = 0..3,
  // then a 4-point DFT over j.
  constexpr V4 C = {CosPi16(0), CosPi16(2), CosPi16(4), CosPi16(6)};
  constexpr V4 S = {SinPi16(0), SinPi16(2), SinPi16(4), SinPi16(6)};
  const V4 vr = b0 * C - b1 * S, vi = -(b0 * S) - b1 * C;
  const V4 vrHigh = _mm_movehl_ps(vr, vr), viHigh = _mm_movehl_ps(vi, vi);
  const V4 sr = vr + vrHigh, si = vi + viHigh, dr = vr - vrHigh, di = vi - viHigh;  // lanes 0, 1
  // Even bins: the real 8-point transform of a.
  const V4 p = a0 + a1, q = a0 - a1;
  const V4 pHigh = _mm_movehl_ps(p, p);
  const V4 e = p + pHigh, d = p - pHigh;  // lanes 0, 1
  constexpr float c = kCosPi16[4];
  const float t = c * (q[1] - q[3]), u = (q[1] + q[3]) * -c;
  dst[0] = e[0] + e[1];
  dst[1] = e[0] - e[1];
  dst[2] = sr[0] + sr[1];  // X1
  dst[3] = si[0] + si[1];
  dst[4] = q[0] + t;  // X2
  dst[5] = -q[2] + u;
  dst[6] = dr[0] - di[1];  // X3 = conj(d0 + i d1)
  dst[7] = -(di[0] + dr[1]);
  dst[8] = d[0];  // X4
  dst[9] = -d[1];
  dst[10] = dr[0] + di[1];  // X5 = d0 - i d1
  dst[11] = di[0] - dr[1];
  dst[12] = q[0] - t;  // X6
  dst[13] = -(-q[2] - u);
  dst[14] = sr[0] - sr[1];  // X7 = conj(s0 - s1)
  dst[15] = -(si[0] - si[1]);
}

}  // namespace dsp_small

namespace dsp_small {

// The inverse of RealDft16's transform, unnormalised (16 times the samples):
// the half spectrum h in the kernels' layout (X0, X8, then Re, Im of X1 ..
// X7) into 16 samples at x; factor, when given, multiplies each sample. The
// forward steps run backwards: the even bins give 8 a (a[j] = x[j] + x[j+8])
// and the odd ones 8 b (b[j] = x[j] - x[j+8]), four lanes wide. h may equal x.
// X8At: where X8 is (1 in the kernels' layout, 16 in the packed spectrum,
// whose float 1 is then not read).
template <int X8At = 1>
[[gnu::always_inline]] inline void RealInverseDft16(const float *h, float *x, const float *factor) {
  // The bins as four vectors: h0 = X0 (X8 or unread), X1; h1 = X2, X3;
  // h2 = X4, X5; h3 = X6, X7 (each Re, Im). Every sum below is a lane-wise
  // vector operation on these; sign flips are exact.
  const __m128 h0 = _mm_loadu_ps(h), h1 = _mm_loadu_ps(h + 4), h2 = _mm_loadu_ps(h + 8), h3 = _mm_loadu_ps(h + 12);
  const __m128 x0 = _mm_shuffle_ps(h0, h0, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 x8 = _mm_set1_ps(h[X8At]);
  const auto sign = [](float a, float b, float c, float d) { return _mm_set_ps(d, c, b, a); };
  const auto flip = [](__m128 v, __m128 s) { return _mm_xor_ps(v, s); };
  const __m128 pmm = sign(0.0f, -0.0f, -0.0f, 0.0f), pmp = sign(0.0f, -0.0f, 0.0f, -0.0f);
  constexpr float c = kCosPi16[4];
  // Even half: p = {E + D0, F + D1, E - D0, F - D1}, E, F = X0 +- X8,
  // D0 = 2 X4r, D1 = -2 X4i.
  const V4 ef = V4(x0) + V4(flip(x8, pmp));
  const V4 dd = V4(flip(_mm_shuffle_ps(h2, h2, _MM_SHUFFLE(1, 0, 1, 0)), pmm));
  const V4 p = ef + (dd + dd);
  // q = 2 {X2r + X6r, (t2 - u2) c, X6i - X2i, -(t2 + u2) c}, t2 = X2r - X6r,
  // u2 = X2i + X6i: lane sums of {X2r, X2r, -X2i, -X2r} + {0, -X2i, 0, -X2i}
  // and the same of X6 with {X6r, -X6r, X6i, X6r} + {0, -X6i, 0, -X6i}.
  const __m128 zero = _mm_setzero_ps();
  const __m128 x2a = flip(_mm_shuffle_ps(h1, h1, _MM_SHUFFLE(0, 1, 0, 0)), sign(0.0f, 0.0f, -0.0f, -0.0f));
  const __m128 x2b = flip(_mm_unpacklo_ps(zero, _mm_shuffle_ps(h1, h1, _MM_SHUFFLE(1, 1, 1, 1))), pmp);
  const __m128 x6a = flip(_mm_shuffle_ps(h3, h3, _MM_SHUFFLE(0, 1, 0, 0)), sign(0.0f, -0.0f, 0.0f, 0.0f));
  const __m128 x6b = flip(_mm_unpacklo_ps(zero, _mm_shuffle_ps(h3, h3, _MM_SHUFFLE(1, 1, 1, 1))), pmp);
  const V4 q = ((V4(x2a) + V4(x2b)) + (V4(x6a) + V4(x6b))) * V4{2.0f, 2.0f * c, 2.0f, 2.0f * c};
  const V4 a0 = p + q, a1 = p - q;
  // Odd half: s = {S0r, S0i, S1r, S1i} = {X1r, X1i, X1r, X1i} + {X7r, -X7i,
  // -X7r, X7i}; t = {T0r, T0i, T1r, T1i} = {X5r, X5i, -X5i, X5r} + {X3r, -X3i,
  // -X3i, -X3r}; vr, vi the real and imaginary lanes of s + t and s - t.
  const V4 s = V4(_mm_shuffle_ps(h0, h0, _MM_SHUFFLE(3, 2, 3, 2))) +
               V4(flip(_mm_shuffle_ps(h3, h3, _MM_SHUFFLE(3, 2, 3, 2)), pmm));
  const V4 t = V4(flip(_mm_shuffle_ps(h2, h2, _MM_SHUFFLE(2, 3, 3, 2)), sign(0.0f, 0.0f, -0.0f, 0.0f))) +
               V4(flip(_mm_shuffle_ps(h1, h1, _MM_SHUFFLE(2, 3, 3, 2)), sign(0.0f, -0.0f, -0.0f, -0.0f)));
  const __m128 sum = s + t, diff = s - t;
  const V4 vr = V4(_mm_shuffle_ps(sum, diff, _MM_SHUFFLE(2, 0, 2, 0)));
  const V4 vi = V4(_mm_shuffle_ps(sum, diff, _MM_SHUFFLE(3, 1, 3, 1)));
  // y = 4 v w^-j = 4 (b[j] - i b[j+4]).
  constexpr V4 C = {CosPi16(0), CosPi16(2), CosPi16(4), CosPi16(6)};
  constexpr V4 S = {SinPi16(0), SinPi16(2), SinPi16(4), SinPi16(6)};
  const V4 yr = vr * C - vi * S, yi = vr * S + vi * C;
  const V4 b0 = yr * 2.0f, b1 = -(yi * 2.0f);
  V4 r0 = a0 + b0, r1 = a1 + b1, r2 = a0 - b0, r3 = a1 - b1;
  ScaleBy(factor, r0, r1, r2, r3);
  _mm_storeu_ps(x, r0);
  _mm_storeu_ps(x + 4, r1);
  _mm_storeu_ps(x + 8, r2);
  _mm_storeu_ps(x + 12, r3);
}

}  // namespace dsp_small
