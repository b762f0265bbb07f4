// Generic blocked inverse complex FFT for 2048 points and more: the forward
// path's decomposition (fft_large_generic.cpp) with every twiddle conjugated
// and the inverse radix passes, on the same record tables.
//
// After one bit reversal of the whole array, block j of length a holds the
// subsequence x[rev(j) + (n/a) u] in bit-reversed order, so each block is
// transformed on its own. Then either
// - chunked joins (2048 and 4096 points, and such sub-blocks): 1024-point
//   blocks transformed with the radix passes, joined by radix-2 stages in
//   chunks of 128 positions, so a chunk of twiddles serves every block pair;
// - or a split level of 2^L rows of a = 2^(M-L) points: the rows are
//   transformed (radix passes, chunked joins or a level deeper), then four
//   columns at a time every row's point is turned by its column twiddle
//   exp(+2 pi i rev_L(j) i / 2^M) into the work buffer, each column is
//   transformed with the radix passes over 2^L points and written back.
// Inverse scaling, when the record asks for it, is applied once, to every
// first-stage block right after its radix passes.
#include "fft_inverse.h"

#include <algorithm>

namespace {

struct Scaling {
  bool on;
  float factor;
};

void Chunked(const DspRealFftSpec *spec, float *buf, int bits, Scaling scale) {
  const int n = 1 << bits;
  for (int b = n / 1024 - 1; b >= 0; --b) {
    float *block = buf + 2 * 1024 * b;
    DspFftRadixPassesInv_Generic(block, 1024, spec->twiddles);
    if (scale.on) DspScale_Generic(scale.factor, block, 2048);
  }
  DspFftCombineBlocksInv_Generic(buf, n, 1024, spec->combineTwiddles, 0, 256);
}

void Level(const DspRealFftSpec *spec, float *buf, int M, int level, void *work, Scaling scale) {
  const int L = DspFftLargeSplitOrder_Generic(M);
  const int inner = M - L, rows = 1 << L, a = 1 << inner;
  for (int j = 0; j < rows; ++j) {
    float *row = buf + size_t(2) * size_t(j) * size_t(a);
    if (inner <= 10) {
      DspFftRadixPassesInv_Generic(row, a, spec->twiddles);
      if (scale.on) DspScale_Generic(scale.factor, row, 2 * a);
    } else if (DspFftLargeSplitOrder_Generic(inner) > 0 && level < 2) {  // the record nests two levels
      Level(spec, row, inner, level + 1, work, scale);
    } else {
      Chunked(spec, row, inner, scale);
    }
  }

  float *cols[4];
  for (int c = 0; c < 4; ++c) cols[c] = static_cast<float *>(work) + size_t(2) * size_t(c) * size_t(rows);
  const float *tw = spec->levelColumnTwiddles[level];
  const float *radix = spec->levelRadixTwiddles[level];
  for (int i = 0; i < a; i += 4) {
    for (int j = 0; j < rows; ++j) {
      const float *p = buf + 2 * (size_t(j) * size_t(a) + size_t(i));
      for (int c = 0; c < 4; ++c, tw += 2) {
        const float re = p[2 * c], im = p[2 * c + 1];
        cols[c][2 * j] = re * tw[0] + im * tw[1];
        cols[c][2 * j + 1] = im * tw[0] - re * tw[1];
      }
    }
    for (int c = 0; c < 4; ++c) DspFftRadixPassesInv_Generic(cols[c], rows, radix);
    for (int j = 0; j < rows; ++j) {
      float *p = buf + 2 * (size_t(j) * size_t(a) + size_t(i));
      for (int c = 0; c < 4; ++c) {
        p[2 * c] = cols[c][2 * j];
        p[2 * c + 1] = cols[c][2 * j + 1];
      }
    }
  }
}

Scaling InverseScaling(const DspRealFftSpec *spec) { return {spec->scaleInverse != 0, spec->scaleFactor}; }

}  // namespace

void DspFftCombineBlocksInv_Generic(float *buf, int total, int blockLen, const float *tw, int flag, int step) {
  (void)flag;
  const int chunk = std::max(1, step / 2);
  for (int B = blockLen; total / B >= 2; B *= 2) {
    const int half = B / 2;
    const size_t stride = size_t(total) / (2 * size_t(B));
    for (int k0 = 0; k0 < half; k0 += chunk) {
      const int k1 = std::min(half, k0 + chunk);
      for (int base = 0; base < total; base += 2 * B) {
        float *X = buf + 2 * size_t(base);
        float *Y = X + 2 * size_t(B);
        for (int k = k0; k < k1; ++k) {
          const float c = tw[2 * (k * stride)], s = tw[2 * (k * stride) + 1];
          const float yr = Y[2 * k], yi = Y[2 * k + 1];
          const float tr = c * yr + yi * s, ti = c * yi - yr * s;
          const float xr = X[2 * k], xi = X[2 * k + 1];
          X[2 * k] = xr + tr;
          X[2 * k + 1] = xi + ti;
          Y[2 * k] = xr - tr;
          Y[2 * k + 1] = xi - ti;
        }
        for (int k = k0; k < k1; ++k) {  // positions k + B/2: the twiddle is -i w, conjugated i conj(w)
          const int f = k + half;
          const float c = tw[2 * (k * stride)], s = tw[2 * (k * stride) + 1];
          const float yr = Y[2 * f], yi = Y[2 * f + 1];
          const float ur = c * yr + yi * s, ui = c * yi - yr * s;
          const float tr = 0.0f - ui, ti = ur;
          const float xr = X[2 * f], xi = X[2 * f + 1];
          X[2 * f] = xr + tr;
          X[2 * f + 1] = xi + ti;
          Y[2 * f] = xr - tr;
          Y[2 * f + 1] = xi - ti;
        }
      }
    }
  }
}

void DspFftLargeInvLevel_Generic(const DspRealFftSpec *spec, float *buf, int M, int level, void *work) {
  Level(spec, buf, M, level, work, InverseScaling(spec));
}

void DspFftLargeInv_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) {
  const int n = 1 << m;
  if (src == dst)
    DspFftBitReverseInPlace_Generic(dst, n, spec->bitReverseTable);
  else
    DspFftBitReverseCopy_Generic(src, dst, n, spec->bitReverseTable);
  if (DspFftLargeSplitOrder_Generic(m) > 0)
    Level(spec, dst, m, 0, work, InverseScaling(spec));
  else
    Chunked(spec, dst, m, InverseScaling(spec));
}
