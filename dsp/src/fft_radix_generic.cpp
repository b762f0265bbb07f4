// Generic complex FFT kernels: bit reversal, radix passes and the real split.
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
// w = exp(-2 pi i / n); a pass of length L reads triple j * n / L.
//
// The real split turns the DFT Z of z[j] = x[2j] + i x[2j+1] (n = N/2 points)
// into the bins of the real transform of x, pairwise for k and n - k, from
// the table pairs (0.5 cos(2 pi k/N), 0.5 - 0.5 sin(2 pi k/N)).
#include "dsp_internal.h"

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
inline Cx Mul(Cx a, float wr, float wi) { return {a.re * wr - a.im * wi, a.re * wi + a.im * wr}; }
// a - i b and a + i b
inline Cx SubI(Cx a, Cx b) { return {a.re + b.im, a.im - b.re}; }
inline Cx AddI(Cx a, Cx b) { return {a.re - b.im, a.im + b.re}; }

inline void Swap(float *p, int a, int b) {
  Cx t = Load(p, a);
  Store(p, a, Load(p, b));
  Store(p, b, t);
}

int Log2(int n) {
  int l = 0;
  while ((1 << l) < n) ++l;
  return l;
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

void DspFftRadixPassesFwd_Generic(float *buf, int n, const float *tw) {
  if (n < 4) return;
  for (int g = 0; g < n; g += 4) {
    const Cx y0 = Load(buf, g), y1 = Load(buf, g + 1), y2 = Load(buf, g + 2), y3 = Load(buf, g + 3);
    const Cx s01 = Add(y0, y1), d01 = Sub(y0, y1), s23 = Add(y2, y3), d23 = Sub(y2, y3);
    Store(buf, g, Add(s01, s23));
    Store(buf, g + 2, Sub(s01, s23));
    Store(buf, g + 1, SubI(d01, d23));
    Store(buf, g + 3, AddI(d01, d23));
  }
  const int bits = Log2(n);
  int L = 16;
  if (bits & 1) {
    if (n >= 8) {
      const float c1 = tw[6 * (n / 8)], c3 = tw[6 * (n / 8) + 1];  // (c, -c) of w_8
      for (int g = 0; g < n; g += 8) {
        for (int j = 0; j < 4; ++j) {
          const Cx a = Load(buf, g + j), b = Load(buf, g + j + 4);
          Cx t;
          switch (j) {
            case 0: t = b; break;
            case 1: t = {c1 * (b.re + b.im), c1 * (b.im - b.re)}; break;
            case 2: t = {b.im, 0.0f - b.re}; break;
            default: t = {c3 * (b.re - b.im), c3 * (b.re + b.im)}; break;
          }
          Store(buf, g + j, Add(a, t));
          Store(buf, g + j + 4, Sub(a, t));
        }
      }
    }
    L = 32;
  }
  for (; L <= n; L *= 4) {
    const int q = L / 4, stride = n / L;
    for (int g = 0; g < n; g += L) {
      float *p = buf + 2 * g;
      {
        const Cx a = Load(p, 0), b = Load(p, q), c = Load(p, 2 * q), d = Load(p, 3 * q);
        const Cx ab = Add(a, b), amb = Sub(a, b), cd = Add(c, d), cmd = Sub(c, d);
        Store(p, 0, Add(ab, cd));
        Store(p, 2 * q, Sub(ab, cd));
        Store(p, q, SubI(amb, cmd));
        Store(p, 3 * q, AddI(amb, cmd));
      }
      for (int j = 1; j < q; ++j) {
        const float *w = tw + 6 * (j * stride);
        const Cx a = Load(p, j);
        const Cx b = Mul(Load(p, j + q), w[2], w[3]);
        const Cx c = Mul(Load(p, j + 2 * q), w[0], w[1]);
        const Cx d = Mul(Load(p, j + 3 * q), w[4], w[5]);
        const Cx ab = Add(a, b), amb = Sub(a, b), cd = Add(c, d), cmd = Sub(c, d);
        Store(p, j, Add(ab, cd));
        Store(p, j + 2 * q, Sub(ab, cd));
        Store(p, j + q, SubI(amb, cmd));
        Store(p, j + 3 * q, AddI(amb, cmd));
      }
    }
  }
}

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
