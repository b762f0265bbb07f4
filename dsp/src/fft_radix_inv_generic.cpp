// The generic variant's inverse radix passes and inverse real split.
//
// Radix passes: the inverse complex DFT of n points left in bit-reversed
// order by the swap-list reversal, decimation in time: a twiddle-free radix-4
// first stage, one radix-2 step with the eighth turns when log2 n is odd, then
// radix-4 passes of span 4, 16, 64, ... (even) or 8, 32, 128, ... (odd). A
// pass of span s takes entry k n/(4s) of the generic twiddle table, whose
// pairs (cos, -sin) are applied conjugated: X (c - i s') = exp(+i t) X. The
// k = 0 butterfly and the plain eighth turns need no multiplication; the
// eighth turns by exp(i pi/4) and exp(3i pi/4) take two products each.
//
// Inverse split: from the packed spectrum, twice the half-length complex
// spectrum whose inverse DFT holds the even samples in its real parts and the
// odd samples in its imaginary parts: 2 Z[k] = (X[k] + conj X[n-k]) +
// i exp(2 pi i k/N) (X[k] - conj X[n-k]), both points of a pair from the two
// bins read first, so src may equal dst.
#include "fft_inverse.h"

namespace {

struct Cx {
  float re, im;
};

inline Cx Load(const float *p, int i) { return {p[2 * i], p[2 * i + 1]}; }
inline void Store(float *p, int i, Cx v) {
  p[2 * i] = v.re;
  p[2 * i + 1] = v.im;
}
inline Cx Add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx Sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
// a times the conjugate of the stored pair (c, s'), s' = -sin.
inline Cx MulConj(Cx a, const float *w) { return {a.re * w[0] + a.im * w[1], a.im * w[0] - a.re * w[1]}; }
// a + i b and a - i b
inline Cx AddI(Cx a, Cx b) { return {a.re - b.im, a.im + b.re}; }
inline Cx SubI(Cx a, Cx b) { return {a.re + b.im, a.im - b.re}; }

// The radix-4 butterfly of the inverse passes on the points at p, p + s,
// p + 2s, p + 3s with T1 = X2, T2 = X1, T3 = X3 already turned.
inline void Butterfly(float *p, int s, Cx x0, Cx t1, Cx t2, Cx t3) {
  const Cx U = Add(x0, t2), V = Sub(x0, t2), P = Add(t1, t3), Q = Sub(t1, t3);
  Store(p, 0, Add(P, U));
  Store(p, 2 * s, Sub(U, P));
  Store(p, s, AddI(V, Q));
  Store(p, 3 * s, SubI(V, Q));
}

// One radix-4 pass of span S over n points; the spans 4 and 8 are written
// out for every k (constant bounds), the others loop.
template <int S>
void SpanFixed(float *buf, int n, const float *tw) {
  const int stride = n / (4 * S);
  for (int g = 0; g < n; g += 4 * S) {
    float *p = buf + 2 * g;
    Butterfly(p, S, Load(p, 0), Load(p, 2 * S), Load(p, S), Load(p, 3 * S));
    for (int k = 1; k < S; ++k) {
      const float *w = tw + 6 * (k * stride);
      float *q = p + 2 * k;
      Butterfly(q, S, Load(q, 0), MulConj(Load(q, 2 * S), w), MulConj(Load(q, S), w + 2),
                MulConj(Load(q, 3 * S), w + 4));
    }
  }
}

void Span(float *buf, int n, int s, const float *tw) {
  if (4 * s > n) return;
  const int stride = n / (4 * s);
  for (int g = 0; g < n; g += 4 * s) {
    float *p = buf + 2 * g;
    Butterfly(p, s, Load(p, 0), Load(p, 2 * s), Load(p, s), Load(p, 3 * s));
    for (int k = 1; k < s; ++k) {
      const float *w = tw + 6 * (k * stride);
      float *q = p + 2 * k;
      Butterfly(q, s, Load(q, 0), MulConj(Load(q, 2 * s), w), MulConj(Load(q, s), w + 2),
                MulConj(Load(q, 3 * s), w + 4));
    }
  }
}

void FirstStage(float *buf, int n) {
  for (int g = 0; g < n; g += 4) {
    const Cx x0 = Load(buf, g), x1 = Load(buf, g + 1), x2 = Load(buf, g + 2), x3 = Load(buf, g + 3);
    const Cx A = Add(x0, x1), B = Sub(x0, x1), C = Add(x2, x3), D = Sub(x2, x3);
    Store(buf, g, Add(A, C));
    Store(buf, g + 2, Sub(A, C));
    Store(buf, g + 1, AddI(B, D));
    Store(buf, g + 3, SubI(B, D));
  }
}

// The radix-2 step of odd orders with the eighth turns g0 .. g3.
void Radix2(float *buf, int n, const float *tw) {
  const float c = tw[6 * (n / 8)], s = tw[6 * (n / 8) + 1];  // cos, -sin of pi/4
  for (int g = 0; g < n; g += 8) {
    const Cx x5 = Load(buf, g + 5), x6 = Load(buf, g + 6), x7 = Load(buf, g + 7);
    const Cx t[4] = {Load(buf, g + 4),
                     {c * (x5.re - x5.im), c * (x5.re + x5.im)},
                     {0.0f - x6.im, x6.re},
                     {s * (x7.re + x7.im), s * (x7.im - x7.re)}};
    for (int k = 0; k < 4; ++k) {
      const Cx a = Load(buf, g + k);
      Store(buf, g + k, Add(a, t[k]));
      Store(buf, g + k + 4, Sub(a, t[k]));
    }
  }
}

}  // namespace

void DspFftRadixPassesInv_Generic(float *buf, int n, const float *tw) {
  if (n < 4) return;
  FirstStage(buf, n);
  if ((__builtin_ctz(unsigned(n)) & 1) == 0) {
    if (16 <= n) SpanFixed<4>(buf, n, tw);
    Span(buf, n, 16, tw);
    Span(buf, n, 64, tw);
    Span(buf, n, 256, tw);
    Span(buf, n, 1024, tw);
  } else {
    if (n < 8) return;
    Radix2(buf, n, tw);
    if (32 <= n) SpanFixed<8>(buf, n, tw);
    Span(buf, n, 32, tw);
    Span(buf, n, 128, tw);
    Span(buf, n, 512, tw);
  }
}

void DspRealFftSplitInv_Generic(const float *src, float *dst, int n, int direction, const float *table) {
  if (n <= 1) return;
  const bool negateSine = direction > 0;
  for (int k = 1; 2 * k < n; ++k) {
    const Cx A = Load(src, k), B = Load(src, n - k);
    const float c = table[2 * k], s = negateSine ? 0.0f - table[2 * k + 1] : table[2 * k + 1];
    const float S = A.re + B.re, D = A.re - B.re, P = A.im + B.im, M = A.im - B.im;
    const float L = D * s - P * c, H = D * c + P * s;
    Store(dst, k, {S + L, M + H});
    Store(dst, n - k, {S - L, H - M});
  }
  const Cx mid = Load(src, n / 2);
  const float re = 2.0f * mid.re, im = 2.0f * mid.im;
  Store(dst, n / 2, {re, negateSine ? im : 0.0f - im});
}
