// Generic complex FFT kernels: bit reversal, radix passes of both directions
// and the real splits of both directions.
//
// Complex values are interleaved (re, im) float pairs. The complex FFT of n
// points is decimation in time: the input is first put in bit-reversed order,
// then passes join sub-transforms into transforms of growing length L:
// one twiddle-free radix-4 pass (L = 4), one radix-2 pass (L = 8) when log2 n
// is odd, then radix-4 passes with twiddles until L = n.
//
// Bit reversal is driven by a swap list over quads: entry values are 4k
// (halved: the even complex index 2k). Reversing log2 n bits maps 2k to
// 2 rev(k), h + 2k to 2 rev(k) + 1, 2k + 1 to h + 2 rev(k) and h + 2k + 1 to
// h + 2 rev(k) + 1 (h = n/2, rev over log2 n - 2 bits), so one list entry
// places four values (a fixed point k = rev(k)) or eight (a pair).
//
// Radix twiddle table for n: for k = 0..n/4 the triple w^k, w^2k, w^3k with
// w = exp(-2 pi i / n); a pass of length L reads triple j * n / L. The inverse
// passes are the forward ones with every twiddle conjugated and the roles of
// -i and +i exchanged (X (c - i s') = exp(+i t) X for a stored pair (c, s'),
// s' = -sin); the eighth turns of the radix-2 step and the k = 0 butterflies
// need no table. The first radix-4 pass (span 4, or 8 after the radix-2
// step) has constant bounds, so it is written out for every k.
//
// The real split turns the DFT Z of z[j] = x[2j] + i x[2j+1] (n = N/2 points)
// into the bins of the real transform of x, pairwise for k and n - k, from
// the table pairs (0.5 cos(2 pi k/N), 0.5 - 0.5 sin(2 pi k/N)).
//
// The inverse split goes from the packed spectrum to twice the half-length
// complex spectrum whose inverse DFT holds the even samples in its real parts
// and the odd samples in its imaginary parts: 2 Z[k] = (X[k] + conj X[n-k]) +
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
// a times the stored pair w = (c, s'), or times its conjugate for the inverse.
template <bool Inverse>
inline Cx Turn(Cx a, const float *w) {
  if constexpr (Inverse)
    return {a.re * w[0] + a.im * w[1], a.im * w[0] - a.re * w[1]};
  else
    return {a.re * w[0] - a.im * w[1], a.re * w[1] + a.im * w[0]};
}
// a - i b and a + i b
inline Cx SubI(Cx a, Cx b) { return {a.re + b.im, a.im - b.re}; }
inline Cx AddI(Cx a, Cx b) { return {a.re - b.im, a.im + b.re}; }

// The radix-4 butterfly on the points at p, p + s, p + 2s, p + 3s, with b (at
// p + s), c (at p + 2s) and d (at p + 3s) already turned: the forward
// exponent's sign, or the inverse's.
template <bool Inverse>
inline void Butterfly(float *p, int s, Cx a, Cx b, Cx c, Cx d) {
  const Cx ab = Add(a, b), amb = Sub(a, b), cd = Add(c, d), cmd = Sub(c, d);
  Store(p, 0, Add(ab, cd));
  Store(p, 2 * s, Sub(ab, cd));
  Store(p, s, Inverse ? AddI(amb, cmd) : SubI(amb, cmd));
  Store(p, 3 * s, Inverse ? SubI(amb, cmd) : AddI(amb, cmd));
}

// One radix-4 pass of span S (S = 0: the runtime span s) over n points.
template <bool Inverse, int S>
void Span(float *buf, int n, int s, const float *tw) {
  if constexpr (S > 0) s = S;
  if (4 * s > n) return;
  const int stride = n / (4 * s);
  for (int g = 0; g < n; g += 4 * s) {
    float *p = buf + 2 * g;
    Butterfly<Inverse>(p, s, Load(p, 0), Load(p, s), Load(p, 2 * s), Load(p, 3 * s));
    for (int k = 1; k < s; ++k) {
      const float *w = tw + 6 * (k * stride);
      float *q = p + 2 * k;
      Butterfly<Inverse>(q, s, Load(q, 0), Turn<Inverse>(Load(q, s), w + 2), Turn<Inverse>(Load(q, 2 * s), w),
                         Turn<Inverse>(Load(q, 3 * s), w + 4));
    }
  }
}

// The radix-2 step of odd orders with the eighth turns of the table's entry
// n/8 (cos and -sin of pi/4).
template <bool Inverse>
void Radix2(float *buf, int n, const float *tw) {
  const float c = tw[6 * (n / 8)], s = tw[6 * (n / 8) + 1];
  for (int g = 0; g < n; g += 8) {
    const Cx x5 = Load(buf, g + 5), x6 = Load(buf, g + 6), x7 = Load(buf, g + 7);
    Cx t[4];
    t[0] = Load(buf, g + 4);
    if constexpr (Inverse) {
      t[1] = {c * (x5.re - x5.im), c * (x5.re + x5.im)};
      t[2] = {0.0f - x6.im, x6.re};
      t[3] = {s * (x7.re + x7.im), s * (x7.im - x7.re)};
    } else {
      t[1] = {c * (x5.re + x5.im), c * (x5.im - x5.re)};
      t[2] = {x6.im, 0.0f - x6.re};
      t[3] = {s * (x7.re - x7.im), s * (x7.re + x7.im)};
    }
    for (int k = 0; k < 4; ++k) {
      const Cx a = Load(buf, g + k);
      Store(buf, g + k, Add(a, t[k]));
      Store(buf, g + k + 4, Sub(a, t[k]));
    }
  }
}

// The radix passes of either direction on n points in bit-reversed order.
template <bool Inverse>
void RadixPasses(float *buf, int n, const float *tw) {
  if (n < 4) return;
  for (int g = 0; g < n; g += 4) {
    const Cx y0 = Load(buf, g), y1 = Load(buf, g + 1), y2 = Load(buf, g + 2), y3 = Load(buf, g + 3);
    Butterfly<Inverse>(buf + 2 * g, 1, y0, y1, y2, y3);
  }
  int span;
  if ((__builtin_ctz(unsigned(n)) & 1) == 0) {
    Span<Inverse, 4>(buf, n, 4, tw);
    span = 16;
  } else {
    if (n < 8) return;
    Radix2<Inverse>(buf, n, tw);
    Span<Inverse, 8>(buf, n, 8, tw);
    span = 32;
  }
  for (; 4 * span <= n; span *= 4) Span<Inverse, 0>(buf, n, span, tw);
}

inline void Swap(float *p, int a, int b) {
  Cx t = Load(p, a);
  Store(p, a, Load(p, b));
  Store(p, b, t);
}
}  // namespace

void DspFftBitReverseCopy_Generic(const float *src, float *dst, int n, const int32_t *list) {
  const int h = n / 2;
  int i = 0;
  for (; list[i] / 2 > 0; i += 2) {
    const int a = list[i] / 2, b = list[i + 1] / 2;
    Store(dst, b, Load(src, a));
    Store(dst, b + 1, Load(src, h + a));
    Store(dst, a, Load(src, b));
    Store(dst, a + 1, Load(src, h + b));
    Store(dst, h + b, Load(src, a + 1));
    Store(dst, h + b + 1, Load(src, h + a + 1));
    Store(dst, h + a, Load(src, b + 1));
    Store(dst, h + a + 1, Load(src, h + b + 1));
  }
  do {
    const int a = list[i] / 2;
    Store(dst, a, Load(src, a));
    Store(dst, a + 1, Load(src, h + a));
    Store(dst, h + a, Load(src, a + 1));
    Store(dst, h + a + 1, Load(src, h + a + 1));
    ++i;
  } while (list[i] / 2 > 0);
}

void DspFftBitReverseInPlace_Generic(float *buf, int n, const int32_t *list) {
  if (n < 4) return;
  const int h = n / 2;
  int i = 0;
  for (; list[i] / 2 > 0; i += 2) {
    const int a = list[i] / 2, b = list[i + 1] / 2;
    Swap(buf, a, b);
    Swap(buf, a + 1, h + b);
    Swap(buf, h + a, b + 1);
    Swap(buf, h + a + 1, h + b + 1);
  }
  do {
    const int a = list[i] / 2;
    Swap(buf, a + 1, h + a);
    ++i;
  } while (list[i] / 2 > 0);
}

void DspFftRadixPassesFwd_Generic(float *buf, int n, const float *tw) { RadixPasses<false>(buf, n, tw); }

void DspFftRadixPassesInv_Generic(float *buf, int n, const float *tw) { RadixPasses<true>(buf, n, tw); }

void DspRealFftSplitFwd_Generic(float *buf, int n, int direction, const float *table) {
  (void)direction;
  if (n <= 1) return;
  for (int k = 1; 2 * k < n; ++k) {
    const Cx A = Load(buf, k), B = Load(buf, n - k);
    const float c = table[2 * k], s = table[2 * k + 1];
    const float dr = A.re - B.re, si = A.im + B.im;
    const float P = s * dr + c * si, Q = s * si - c * dr;
    Store(buf, k, {B.re + P, Q - B.im});
    Store(buf, n - k, {A.re - P, Q - A.im});
  }
  buf[2 * (n / 2) + 1] = 0.0f - buf[2 * (n / 2) + 1];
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
