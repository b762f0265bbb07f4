// Generic blocked complex FFT for 2048 points and more, both directions: the
// inverse runs the same decomposition on the inverse radix passes with every
// twiddle conjugated, on the same record tables.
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
// reads them: [group of four columns][block][column]. Scaling, when the
// record asks for it in the direction run, is applied once, to every
// first-stage block right after its radix passes.
#include "fft_inverse.h"

#include <algorithm>

namespace {

struct Scaling {
  bool on;
  float factor;
};

template <bool Inverse>
void RadixPasses(float *buf, int n, const float *twiddles) {
  if constexpr (Inverse)
    DspFftRadixPassesInv_Generic(buf, n, twiddles);
  else
    DspFftRadixPassesFwd_Generic(buf, n, twiddles);
}

// (re, im) times the stored twiddle (c, s') (s' = -sin), or times its
// conjugate for the inverse.
template <bool Inverse>
inline void Turn(float re, float im, float c, float s, float &outRe, float &outIm) {
  if constexpr (Inverse) {
    outRe = c * re + im * s;
    outIm = c * im - re * s;
  } else {
    outRe = re * c - im * s;
    outIm = re * s + im * c;
  }
}

template <bool Inverse>
void CombineBlocks(float *buf, int n, int blockLen, const float *ctw, int stripFloats) {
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
            float tr, ti;
            Turn<Inverse>(B[2 * e], B[2 * e + 1], wr, wi, tr, ti);
            const float ar = A[2 * e], ai = A[2 * e + 1];
            A[2 * e] = ar + tr;
            A[2 * e + 1] = ai + ti;
            B[2 * e] = ar - tr;
            B[2 * e + 1] = ai - ti;
          }
          {
            // Position e + L/2: the twiddle is -i w (forward), i conj(w) (inverse).
            const int f = e + half;
            float ur, ui;
            Turn<Inverse>(B[2 * f], B[2 * f + 1], wr, wi, ur, ui);
            const float tr = Inverse ? 0.0f - ui : ui, ti = Inverse ? ur : 0.0f - ur;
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

template <bool Inverse>
void CombinePath(const DspRealFftSpec *spec, float *buf, int bits, Scaling scale) {
  const int n = 1 << bits;
  for (int b = n / 1024 - 1; b >= 0; --b) {
    float *block = buf + 2 * 1024 * b;
    RadixPasses<Inverse>(block, 1024, spec->twiddles);
    if (scale.on) DspScale_Generic(scale.factor, block, 2048);
  }
  CombineBlocks<Inverse>(buf, n, 1024, spec->combineTwiddles, 256);
}

template <bool Inverse>
void Level(const DspRealFftSpec *spec, float *buf, int m, int level, void *work, Scaling scale) {
  const int s = DspFftLargeSplitOrder_Generic(m);
  const int c = m - s, blocks = 1 << s, a = 1 << c;
  for (int j = 0; j < blocks; ++j) {
    float *block = buf + size_t(2) * size_t(j) * size_t(a);
    if (c <= 10) {
      RadixPasses<Inverse>(block, a, spec->twiddles);
      if (scale.on) DspScale_Generic(scale.factor, block, 2 * a);
    } else if (DspFftLargeSplitOrder_Generic(c) > 0 && level < 2) {  // orders <= 27 nest two levels
      Level<Inverse>(spec, block, c, level + 1, work, scale);
    } else {
      CombinePath<Inverse>(spec, block, c, scale);
    }
  }

  float *cols[4];
  for (int k = 0; k < 4; ++k) cols[k] = static_cast<float *>(work) + size_t(2) * size_t(k) * size_t(blocks);
  const float *tw = spec->levelColumnTwiddles[level];
  const float *radix = spec->levelRadixTwiddles[level];
  for (int i = 0; i < a; i += 4) {
    for (int j = 0; j < blocks; ++j) {
      const float *row = buf + 2 * (size_t(j) * size_t(a) + size_t(i));
      for (int k = 0; k < 4; ++k, tw += 2)
        Turn<Inverse>(row[2 * k], row[2 * k + 1], tw[0], tw[1], cols[k][2 * j], cols[k][2 * j + 1]);
    }
    for (int k = 0; k < 4; ++k) RadixPasses<Inverse>(cols[k], blocks, radix);
    for (int q = 0; q < blocks; ++q) {
      float *row = buf + 2 * (size_t(q) * size_t(a) + size_t(i));
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = cols[k][2 * q];
        row[2 * k + 1] = cols[k][2 * q + 1];
      }
    }
  }
}

template <bool Inverse>
void Run(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work, Scaling scale) {
  const int n = 1 << m;
  if (src == dst)
    DspFftBitReverseInPlace_Generic(dst, n, spec->bitReverseTable);
  else
    DspFftBitReverseCopy_Generic(src, dst, n, spec->bitReverseTable);
  if (DspFftLargeSplitOrder_Generic(m) > 0)
    Level<Inverse>(spec, dst, m, 0, work, scale);
  else
    CombinePath<Inverse>(spec, dst, m, scale);
}

Scaling ForwardScaling(const DspRealFftSpec *spec) { return {spec->scaleForward == 1, spec->scaleFactor}; }
Scaling InverseScaling(const DspRealFftSpec *spec) { return {spec->scaleInverse != 0, spec->scaleFactor}; }

}  // namespace

void DspFftCombineBlocksFwd_Generic(float *buf, int n, int blockLen, const float *ctw, int stripFloats) {
  CombineBlocks<false>(buf, n, blockLen, ctw, stripFloats);
}

void DspFftCombineBlocksInv_Generic(float *buf, int total, int blockLen, const float *tw, int flag, int step) {
  (void)flag;
  CombineBlocks<true>(buf, total, blockLen, tw, step);
}

void DspFftLargeFwdLevel_Generic(const DspRealFftSpec *spec, float *buf, int m, int level, void *work) {
  Level<false>(spec, buf, m, level, work, ForwardScaling(spec));
}

void DspFftLargeInvLevel_Generic(const DspRealFftSpec *spec, float *buf, int M, int level, void *work) {
  Level<true>(spec, buf, M, level, work, InverseScaling(spec));
}

// The blocked transform with an explicit scaling choice.
void DspFftLargeRun_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work,
                            bool scaleOn) {
  Run<false>(spec, src, dst, m, work, Scaling{scaleOn, spec->scaleFactor});
}

void DspFftLargeFwd_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) {
  Run<false>(spec, src, dst, m, work, ForwardScaling(spec));
}

void DspFftLargeInv_Generic(const DspRealFftSpec *spec, const float *src, float *dst, int m, void *work) {
  Run<true>(spec, src, dst, m, work, InverseScaling(spec));
}
