// Generic blocked complex FFT for 2048 points and more.
//
// The whole array is bit-reversed once. After that, block j of length a (a
// power of two) holds, in bit-reversed order, the subsequence
// x[rev(j) + (n/a) u], so every block can be transformed on its own with no
// further reordering. Two ways join the blocks:
//
// - Combination passes (2048 and 4096 points): 1024-point blocks are
//   transformed with the radix passes, then radix-2 passes join neighbouring
//   blocks, L = 1024, 2048, ... until n. Each doubling runs in strips of 128
//   points so that a strip's twiddles serve every pair of blocks.
// - Split levels (8192 points and more): 2^m points are 2^s blocks of 2^c
//   points (c = m - s, s from a fixed table by m). The blocks are transformed
//   first (radix passes, a nested split level, or the combination passes);
//   then, four columns at a time, element i of every block is multiplied by
//   its column twiddle exp(-2 pi i rev_s(j) i / 2^m) and gathered into the
//   work buffer, each column is transformed with the radix passes over 2^s
//   points, and the results go back to rows q (bin i + 2^c q).
//
// The column twiddles of a level are laid out in the order the column stage
// reads them: [group of four columns][block][column]. Forward scaling, when
// the record asks for it, is applied once, in the first stage.
#include "dsp_internal.h"

#include <algorithm>

namespace {

struct Scaling {
  bool on;
  float factor;
};

void CombinePath(const DspRealFftSpec *spec, float *buf, int bits, Scaling scale) {
  const int n = 1 << bits;
  for (int b = n / 1024 - 1; b >= 0; --b) {
    float *block = buf + 2 * 1024 * b;
    DspFftRadixPassesFwd_Generic(block, 1024, spec->twiddles);
    if (scale.on) DspScale_Generic(scale.factor, block, 2048);
  }
  DspFftCombineBlocksFwd_Generic(buf, n, 1024, spec->combineTwiddles, 256);
}

void Level(const DspRealFftSpec *spec, float *buf, int m, int level, void *work, Scaling scale) {
  const int s = DspFftLargeSplitOrder_Generic(m);
  const int c = m - s, blocks = 1 << s, a = 1 << c;
  for (int j = 0; j < blocks; ++j) {
    float *block = buf + size_t(2) * size_t(j) * size_t(a);
    if (c <= 10) {
      DspFftRadixPassesFwd_Generic(block, a, spec->twiddles);
      if (scale.on) DspScale_Generic(scale.factor, block, 2 * a);
    } else if (DspFftLargeSplitOrder_Generic(c) > 0 && level < 2) {  // orders <= 27 nest two levels
      Level(spec, block, c, level + 1, work, scale);
    } else {
      CombinePath(spec, block, c, scale);
    }
  }

  float *cols[4];
  for (int k = 0; k < 4; ++k) cols[k] = static_cast<float *>(work) + size_t(2) * size_t(k) * size_t(blocks);
  const float *tw = spec->levelColumnTwiddles[level];
  const float *radix = spec->levelRadixTwiddles[level];
  for (int i = 0; i < a; i += 4) {
    for (int j = 0; j < blocks; ++j) {
      const float *row = buf + 2 * (size_t(j) * size_t(a) + size_t(i));
      for (int k = 0; k < 4; ++k, tw += 2) {
        const float re = row[2 * k], im = row[2 * k + 1];
        cols[k][2 * j] = re * tw[0] - im * tw[1];
        cols[k][2 * j + 1] = re * tw[1] + im * tw[0];
      }
    }
    for (int k = 0; k < 4; ++k) DspFftRadixPassesFwd_Generic(cols[k], blocks, radix);
    for (int q = 0; q < blocks; ++q) {
      float *row = buf + 2 * (size_t(q) * size_t(a) + size_t(i));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = cols[k][2 * q];
        row[2 * k + 1] = cols[k][2 * q + 1];
      }
    }
  }
}

}  // namespace

void DspFftCombineBlocksFwd_Generic(float *buf, int n, int blockLen, const float *ctw, int stripFloats) {
  const int strip = std::max(1, stripFloats / 2);
  for (int L = blockLen; n / L >= 2; L *= 2) {
    const int half = L / 2;
    const size_t stride = size_t(n) / (2 * size_t(L));
    for (int e0 = 0; e0 < half; e0 += strip) {
      const int e1 = std::min(half, e0 + strip);
      for (int base = 0; base < n; base += 2 * L) {
        float *A = buf + 2 * size_t(base);
        float *B = A + 2 * size_t(L);
        for (int e = e0; e < e1; ++e) {
          const float wr = ctw[2 * (e * stride)], wi = ctw[2 * (e * stride) + 1];
          {
            const float br = B[2 * e], bi = B[2 * e + 1];
            const float tr = br * wr - bi * wi, ti = br * wi + bi * wr;
            const float ar = A[2 * e], ai = A[2 * e + 1];
            A[2 * e] = ar + tr;
            A[2 * e + 1] = ai + ti;
            B[2 * e] = ar - tr;
            B[2 * e + 1] = ai - ti;
          }
          {
            const int f = e + half;
            const float br = B[2 * f], bi = B[2 * f + 1];
            const float ur = br * wr - bi * wi, ui = br * wi + bi * wr;
            const float tr = ui, ti = 0.0f - ur;  // -i (w b)
            const float ar = A[2 * f], ai = A[2 * f + 1];
            A[2 * f] = ar + tr;
            A[2 * f + 1] = ai + ti;
            B[2 * f] = ar - tr;
            B[2 * f + 1] = ai - ti;
          }
        }
      }
    }
  }
}

void DspFftLargeFwdLevel_Generic(const DspRealFftSpec *spec, float *buf, int m, int level, void *work) {
  Level(spec, buf, m, level, work, Scaling{spec->scaleForward == 1, spec->scaleFactor});
}

// The blocked transform with an explicit scaling choice.
void DspFftLargeRun_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
                            bool scaleOn) {
  const int n = 1 << m;
  if (src == dst)
    DspFftBitReverseInPlace_Generic(dst, n, spec->bitReverseTable);
  else
    DspFftBitReverseCopy_Generic(src, dst, n, spec->bitReverseTable);
  const Scaling scale{scaleOn, spec->scaleFactor};
  if (DspFftLargeSplitOrder_Generic(m) > 0)
    Level(spec, dst, m, 0, work, scale);
  else
    CombinePath(spec, dst, m, scale);
}

void DspFftLargeFwd_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) {
  DspFftLargeRun_Generic(spec, src, dst, m, work, spec->scaleForward == 1);
}
