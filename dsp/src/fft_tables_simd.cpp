// Table builders of the SIMD variants' real FFT. The SIMD kernels work on
// four values at a time, so their tables group values by four: four real
// parts, then the four imaginary parts (or cosines, then negated sines).
//
// - Index list (radix path): entry 0 = 0, entry k = 2 rev(k) over log2 n - 2
//   bits for k < n/4, and a closing 0: the kernels fetch a quad's partner.
// - Block permutation (large path, from one order above the radix path):
//   2^(a - 2b) entries rev(k) << b (the first element of the partner tile of
//   2^b x 2^b points), followed by the swap list of one tile.
// - Radix twiddles, variants 2 to 5: one block per radix-4 pass of length
//   L = 16, 64, ... <= n; the block of span s = L/4 starts at float 2s - 8 and
//   holds s/4 groups of 24 floats: for k = 4g..4g+3 the cosines of 2 pi k/L,
//   the negated sines, then the same for 2k and 3k. An odd log2 n adds a
//   radix-2 block at float n - 8: cos and -sin of 2 pi k/n, k in groups of four.
//   Variant 1 keeps radix-4 blocks only, for L = 2^e, e = 4 or 5, +2, ... <= log2 n.
// - Split tables: per four bins k = 4j+1..4j+4 eight floats, first members in
//   the bin order 4j+2, 4j+1, 4j+4, 4j+3, then the second members: forward
//   (0.5 cos, 0.5 - 0.5 sin), inverse (cos, -sin) of 2 pi k/N.
// - Column twiddles of a large-path level of 2^M points with L final radix-2
//   stages done as column passes (b = 2^(M-L) columns) and column groups of
//   W = 2^(C-L) columns: for each group start s, for each radix-4 pass t of
//   span h = b 4^(t+1), for j < 4^t, for each quad of columns c0, for q = 1..3
//   the four cos(2 pi q e/h) and the four -sin(2 pi q e/h), e = s + c0 + l + j b;
//   for an odd L a radix-2 part follows with cos and -sin of 2 pi e / 2^M.
#include "dsp_internal.h"

namespace {

uint32_t Reverse(uint32_t k, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
  return r;
}

float *FourTwiddles(float *p, const DspSineSource &sine, uint64_t k0, uint64_t mult, uint64_t period) {
  for (uint64_t l = 0; l < 4; ++l) *p++ = sine.Cos(((k0 + l) * mult) % period, period);
  for (uint64_t l = 0; l < 4; ++l) *p++ = 0.0f - sine.Sin(((k0 + l) * mult) % period, period);
  return p;
}

// One radix-4 block of span s (length h = 4s): s/4 groups of 24 floats.
float *Radix4Block(float *p, const DspSineSource &sine, uint64_t s) {
  const uint64_t h = 4 * s;
  for (uint64_t g = 0; g < s / 4; ++g)
    for (uint64_t q = 1; q <= 3; ++q) p = FourTwiddles(p, sine, 4 * g, q, h);
  return p;
}

int32_t *BuildIndex(int m, int32_t *list) {
  if (m < 2) return list;
  const int32_t quads = int32_t(1) << (m - 2);
  list[0] = 0;
  for (int32_t k = 1; k < quads; ++k) list[k] = 2 * int32_t(Reverse(uint32_t(k), m - 2));
  list[quads] = 0;
  return DspAlignUp32(list + quads + 1);
}

int32_t *BuildBlockPermutation(int a, int b, int32_t *list) {
  const int bits = a - 2 * b;
  const int32_t count = int32_t(1) << bits;
  for (int32_t k = 0; k < count; ++k) list[k] = int32_t(Reverse(uint32_t(k), bits)) << b;
  return DspFftBuildBitReversePairs_Generic(2 * b, list + count);
}

float *BuildTwiddles(int m, const DspSineSource &sine, float *out) {
  const uint64_t n = uint64_t(1) << m;
  if (n <= 8) return out;
  const uint64_t top = (m % 2 == 0) ? n / 4 : n / 8;
  for (uint64_t s = 4; s <= top; s *= 4) Radix4Block(out + (2 * s - 8), sine, s);
  if (m % 2 == 1) {
    float *p = out + (n - 8);
    for (uint64_t g = 0; g < n / 8; ++g) p = FourTwiddles(p, sine, 4 * g, 1, n);
  }
  return DspAlignUp32(out + 2 * n);
}

float *BuildTwiddlesSse2(int m, const DspSineSource &sine, float *out) {
  float *p = out;
  for (int e = 4 + (m % 2); e <= m; e += 2) p = Radix4Block(p, sine, (uint64_t(1) << e) / 4);
  return DspAlignUp32(out + (size_t(2) << m));
}

// Grouped split table; fwd selects (0.5 cos, 0.5 - 0.5 sin) over (cos, -sin).
float *BuildSplit(int order, const DspSineSource &sine, float *out, bool fwd) {
  const uint64_t n = uint64_t(1) << order;
  auto first = [&](uint64_t k) { return fwd ? 0.5f * sine.Cos(k, n) : sine.Cos(k, n); };
  auto second = [&](uint64_t k) { return fwd ? 0.5f - 0.5f * sine.Sin(k, n) : 0.0f - sine.Sin(k, n); };
  float *p = out;
  if (n < 16) {
    for (uint64_t k = 0; k < n / 4; ++k) {
      *p++ = first(k);
      *p++ = second(k);
    }
    return DspAlignUp32(p);
  }
  static constexpr uint64_t kLaneBin[4] = {2, 1, 4, 3};
  for (uint64_t j = 0; j < n / 16; ++j) {
    for (uint64_t lane : kLaneBin) *p++ = first(4 * j + lane);
    for (uint64_t lane : kLaneBin) *p++ = second(4 * j + lane);
  }
  return DspAlignUp32(p);
}

}  // namespace

int32_t *DspFftBuildBitReverseIndex_Ssse3(int m, int32_t *list) { return BuildIndex(m, list); }
int32_t *DspFftBuildBitReverseIndex_Sse2(int m, int32_t *list) { return BuildIndex(m, list); }
int32_t *DspFftBuildBitReversePairs_Ssse3(int bits, int32_t *list) {
  return DspFftBuildBitReversePairs_Generic(bits, list);
}
int32_t *DspFftBuildBitReversePairs_Sse2(int bits, int32_t *list) {
  return DspFftBuildBitReversePairs_Generic(bits, list);
}
int32_t *DspFftBuildBlockPermutation_Ssse3(int a, int b, int32_t *list) { return BuildBlockPermutation(a, b, list); }
int32_t *DspFftBuildBlockPermutation_Sse2(int a, int b, int32_t *list) { return BuildBlockPermutation(a, b, list); }

float *DspFftBuildTwiddleTable_Sse41(int m, const DspSineSource &sine, float *out) { return BuildTwiddles(m, sine, out); }
float *DspFftBuildTwiddleTable_Ssse3(int m, const DspSineSource &sine, float *out) { return BuildTwiddles(m, sine, out); }
float *DspFftBuildTwiddleTable_Sse3(int m, const DspSineSource &sine, float *out) { return BuildTwiddles(m, sine, out); }
float *DspFftBuildTwiddleTable_Sse2(int m, const DspSineSource &sine, float *out) {
  return BuildTwiddlesSse2(m, sine, out);
}

#define DSP_SPLIT_BUILDERS(Suffix)                                                                     \
  float *DspRealFftBuildFwdSplitTable_##Suffix(int order, const DspSineSource &sine, float *out) {     \
    return BuildSplit(order, sine, out, true);                                                          \
  }
DSP_SPLIT_BUILDERS(Sse2)
DSP_SPLIT_BUILDERS(Sse3)
DSP_SPLIT_BUILDERS(Ssse3)
DSP_SPLIT_BUILDERS(Sse41)
DSP_SPLIT_BUILDERS(Avx)
#undef DSP_SPLIT_BUILDERS

float *DspRealFftBuildInvSplitTable_Sse2(int order, const DspSineSource &sine, float *out) {
  return BuildSplit(order, sine, out, false);
}
float *DspRealFftBuildInvSplitTable_Sse3(int order, const DspSineSource &sine, float *out) {
  return BuildSplit(order, sine, out, false);
}
float *DspRealFftBuildInvSplitTable_Ssse3(int order, const DspSineSource &sine, float *out) {
  return BuildSplit(order, sine, out, false);
}

float *DspFftBuildColumnTwiddles_Simd(int M, int L, int C, const DspSineSource &sine, float *out) {
  const uint64_t b = uint64_t(1) << (M - L), W = uint64_t(1) << (C - L), full = uint64_t(1) << M;
  float *p = out;
  for (uint64_t s = 0; s < b; s += W) {
    for (int t = 0; t < L / 2; ++t) {
      const uint64_t h = b << (2 * (t + 1));
      for (uint64_t j = 0; j < (uint64_t(1) << (2 * t)); ++j)
        for (uint64_t c0 = 0; c0 < W; c0 += 4)
          for (uint64_t q = 1; q <= 3; ++q) p = FourTwiddles(p, sine, s + c0 + j * b, q, h);
    }
    if (L % 2 == 1) {
      for (uint64_t j = 0; j < (uint64_t(1) << (L - 1)); ++j)
        for (uint64_t c0 = 0; c0 < W; c0 += 4) p = FourTwiddles(p, sine, s + c0 + j * b, 1, full);
    }
  }
  return DspAlignUp32(p);
}
