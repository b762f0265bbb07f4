// The split-radix complex DFT of 1 to 32 points that the fixed small-order
// kernels share (the SIMD variants' forward kernels, every variant's inverse
// kernels), with every twiddle a compile-time constant: the loops over the
// twiddled points are unrolled at compile time, so each turn is a pair of
// products by literal constants with no table, no call and no branch.
//
// Decimation in frequency: s = z[j] + z[j+n/2] gives the even bins,
// d = z[j] - z[j+n/2] gives e = (d[j] - i d[j+n/4]) w^j (bins 4k+1) and
// g = (d[j] + i d[j+n/4]) w^3j (bins 4k+3), w = exp(-2 pi i/n). A turn by an
// odd multiple of pi/4 is one product by c = cos(pi/4) of a sum or a
// difference. The operations and their order are fixed here once, so every
// kernel built on this gives the same bits.
#pragma once

#include <bit>
#include <type_traits>
#include <utility>

namespace dsp_small {

// A complex value, or (T a vector of four floats) four of them in split form.
template <class T>
struct CxT {
  T re, im;
};
using Cx = CxT<float>;

template <class T>
[[gnu::always_inline]] inline CxT<T> operator+(CxT<T> a, CxT<T> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class T>
[[gnu::always_inline]] inline CxT<T> operator-(CxT<T> a, CxT<T> b) {
  return {a.re - b.re, a.im - b.im};
}

// cos(k pi / 16), k = 0..8, as the nearest floats.
inline constexpr float kCosPi16[9] = {1.0f,
                                      std::bit_cast<float>(0x3F7B14BEu),
                                      std::bit_cast<float>(0x3F6C835Eu),
                                      std::bit_cast<float>(0x3F54DB31u),
                                      std::bit_cast<float>(0x3F3504F3u),
                                      std::bit_cast<float>(0x3F0E39DAu),
                                      std::bit_cast<float>(0x3EC3EF15u),
                                      std::bit_cast<float>(0x3E47C5C2u),
                                      0.0f};

// cos and sin of k pi / 16 for any k (compile time).
constexpr float CosPi16(int k) {
  k &= 31;
  if (k <= 8) return kCosPi16[k];
  if (k <= 16) return -kCosPi16[16 - k];
  if (k <= 24) return -kCosPi16[k - 16];
  return kCosPi16[32 - k];
}
constexpr float SinPi16(int k) { return CosPi16(k + 24); }

// u times exp(-2 pi i A / N), N <= 32, A not a multiple of N/4.
template <int A, int N, class T>
[[gnu::always_inline]] inline CxT<T> Turn(CxT<T> u) {
  constexpr int k = A * 32 / N;
  static_assert(A * 32 % N == 0 && k % 8 != 0);
  constexpr float C = CosPi16(k), S = SinPi16(k);
  if constexpr (k % 8 == 4) {  // |C| = |S| = c: one product per part
    if constexpr ((C > 0) == (S > 0))
      return {(u.re + u.im) * C, (u.im - u.re) * C};
    else
      return {(u.re - u.im) * C, (u.im + u.re) * C};
  } else {
    return {u.re * C + u.im * S, u.im * C - u.re * S};
  }
}

// f(std::integral_constant<int, j>) for j = 0 .. Count - 1, unrolled.
template <int Count, class F>
[[gnu::always_inline]] inline void Unrolled(F &&f) {
  [&]<int... J>(std::integer_sequence<int, J...>) __attribute__((always_inline)) {
    (f(std::integral_constant<int, J>{}), ...);
  }(std::make_integer_sequence<int, Count>{});
}

// Z = DFT of N points z (exponent -2 pi i); f, when given, scales the first
// stage's sums and differences (at N = 1 the single value). With T a vector
// of four floats, four independent transforms run side by side, one a lane.
template <int N, class T>
[[gnu::always_inline]] inline void SplitRadixDft(const CxT<T> *z, CxT<T> *Z, const float *f = nullptr) {
  using Cx = CxT<T>;
  if constexpr (N == 1) {
    Z[0] = f ? Cx{z[0].re * *f, z[0].im * *f} : z[0];
  } else if constexpr (N == 2) {
    Cx a = z[0] + z[1], b = z[0] - z[1];
    if (f) {
      a = {a.re * *f, a.im * *f};
      b = {b.re * *f, b.im * *f};
    }
    Z[0] = a;
    Z[1] = b;
  } else {
    Cx s[N / 2], d[N / 2], S[N / 2], e[N / 4], g[N / 4], E[N / 4], G[N / 4];
    Unrolled<N / 2>([&](auto J) __attribute__((always_inline)) {
      constexpr int j = decltype(J)::value;
      s[j] = z[j] + z[j + N / 2];
      d[j] = z[j] - z[j + N / 2];
      if (f) {
        s[j] = {s[j].re * *f, s[j].im * *f};
        d[j] = {d[j].re * *f, d[j].im * *f};
      }
    });
    Unrolled<N / 4>([&](auto J) __attribute__((always_inline)) {
      constexpr int j = decltype(J)::value;
      const Cx p = d[j], q = d[j + N / 4];
      const Cx u{p.re + q.im, p.im - q.re};  // p + (-i) q
      const Cx v{p.re - q.im, p.im + q.re};  // p - (-i) q
      if constexpr (j == 0) {
        e[j] = u;
        g[j] = v;
      } else {
        e[j] = Turn<j, N>(u);
        g[j] = Turn<3 * j, N>(v);
      }
    });
    SplitRadixDft<N / 2>(s, S);
    SplitRadixDft<N / 4>(e, E);
    SplitRadixDft<N / 4>(g, G);
    Unrolled<N / 2>([&](auto K) __attribute__((always_inline)) { Z[2 * decltype(K)::value] = S[decltype(K)::value]; });
    Unrolled<N / 4>([&](auto K) __attribute__((always_inline)) {
      constexpr int k = decltype(K)::value;
      Z[4 * k + 1] = E[k];
      Z[4 * k + 3] = G[k];
    });
  }
}

}  // namespace dsp_small
