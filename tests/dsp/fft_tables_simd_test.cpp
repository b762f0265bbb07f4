// The SIMD variants' table layouts, entry by entry where the kernels will
// read them: bit-reversal index lists and block permutations, grouped radix
// twiddles, grouped split tables and the column twiddles of a large level.
#include <array>

#include "dsp_test_util.h"

namespace {

uint32_t Rev(uint32_t k, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
  return r;
}

const DspSineSource kSine{g_dspSineTable, 10};

double Cos(double num, double den) { return std::cos(2.0 * M_PI * num / den); }
double Sin(double num, double den) { return std::sin(2.0 * M_PI * num / den); }

TEST(FftTablesSimd, IndexListAndBlockPermutation) {
  for (int m : {6, 9, 12}) {
    std::vector<int32_t> list((size_t(1) << m) / 4 + 16, -1);
    DspFftBuildBitReverseIndex_Ssse3(m, list.data());
    const size_t quads = (size_t(1) << m) / 4;
    for (size_t k = 0; k < quads; ++k) ASSERT_EQ(list[k], int32_t(2 * Rev(uint32_t(k), m - 2))) << m << " " << k;
    EXPECT_EQ(list[quads], 0);
  }
  // 2^18 points in 64 x 64 tiles: 64 tile offsets, then the swap list of one tile.
  std::vector<int32_t> perm(64 + 1025 + 16, -1), pairs(1025 + 16, -1);
  DspFftBuildBlockPermutation_Sse2(18, 6, perm.data());
  DspFftBuildBitReversePairs_Generic(12, pairs.data());
  for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(perm[k], int32_t(Rev(k, 6) << 6)) << k;
  EXPECT_TRUE(std::equal(pairs.begin(), pairs.begin() + 1025, perm.begin() + 64));
}

TEST(FftTablesSimd, RadixTwiddleBlocks) {
  // 128 points (odd order): radix-4 blocks of span 4 at float 0 and span 16 at
  // float 24, then the radix-2 block at float 120; 2n - 8 floats in all.
  // The builder rounds the end it returns up to the next 32-byte boundary
  // (the next table of a record starts there), so the buffer must be aligned
  // as a record's memory is: a plain vector is 16-byte aligned and gives an
  // end 4 floats further whenever the heap happens to place it so.
  alignas(32) std::array<float, 300> t;
  t.fill(7.0f);
  float *end = DspFftBuildTwiddleTable_Sse41(7, kSine, t.data());
  EXPECT_EQ(end, t.data() + 256);
  const auto at = [&](size_t blockStart, size_t g, int q, int l, bool sine) {
    return t[blockStart + 24 * g + 8 * size_t(q - 1) + (sine ? 4 : 0) + size_t(l)];
  };
  EXPECT_NEAR(at(24, 1, 2, 3, false), Cos(2 * 7, 64), 1e-7);
  EXPECT_NEAR(at(24, 1, 2, 3, true), -Sin(2 * 7, 64), 1e-7);
  EXPECT_NEAR(at(0, 0, 3, 1, false), Cos(3, 16), 1e-7);
  for (size_t g = 0; g < 16; ++g)
    for (int l = 0; l < 4; ++l) {
      ASSERT_NEAR(t[120 + 8 * g + size_t(l)], Cos(double(4 * g + size_t(l)), 128), 1e-7);
      ASSERT_NEAR(t[124 + 8 * g + size_t(l)], -Sin(double(4 * g + size_t(l)), 128), 1e-7);
    }
  EXPECT_EQ(t[248], 7.0f);  // 2n - 8 floats written, nothing beyond
  EXPECT_TRUE(dsptest::SameBits(t[4], 0.0f));  // -sin 0 is +0

  // The SSE2 layout: radix-4 blocks only, h = 32 then 128, back to back.
  std::vector<float> u(300, 7.0f);
  DspFftBuildTwiddleTable_Sse2(7, kSine, u.data());
  EXPECT_NEAR(u[24 * 1 + 8 * 0 + 2], Cos(6, 32), 1e-7);        // h 32, group 1, q 1, k 6
  EXPECT_NEAR(u[48 + 24 * 5 + 8 * 2 + 4 + 1], -Sin(3 * 21, 128), 1e-7);  // h 128, group 5, q 3, k 21
  EXPECT_EQ(u[48 + 24 * 8], 7.0f);
}

TEST(FftTablesSimd, SplitTablesGroupedByFour) {
  std::vector<float> fwd(64, 7.0f), inv(64, 7.0f);
  DspRealFftBuildFwdSplitTable_Avx(7, kSine, fwd.data());  // N = 128: 8 groups of 8
  DspRealFftBuildInvSplitTable_Ssse3(7, kSine, inv.data());
  const int order[4] = {2, 1, 4, 3};
  for (int j = 0; j < 8; ++j) {
    for (int l = 0; l < 4; ++l) {
      const double k = 4 * j + order[l];
      ASSERT_NEAR(fwd[size_t(8 * j + l)], 0.5 * Cos(k, 128), 1e-7);
      ASSERT_NEAR(fwd[size_t(8 * j + 4 + l)], 0.5 - 0.5 * Sin(k, 128), 1e-7);
      ASSERT_NEAR(inv[size_t(8 * j + l)], Cos(k, 128), 1e-7);
      ASSERT_NEAR(inv[size_t(8 * j + 4 + l)], -Sin(k, 128), 1e-7);
    }
  }
}

TEST(FftTablesSimd, ColumnTwiddlesOfALevel) {
  // 2^18 points, L = 4, C = 10: b = 2^14 columns, groups of W = 64 columns.
  const int M = 18, L = 4, C = 10;
  const size_t b = size_t(1) << (M - L), W = 64;
  std::vector<float> sineTable((size_t(1) << 19) / 4 + 1);
  DspFftBuildSineTable_Generic(19, sineTable.data());
  const DspSineSource sine{sineTable.data(), 19};
  std::vector<float> t((size_t(2) << M) + 64, 7.0f);
  float *end = DspFftBuildColumnTwiddles_Simd(M, L, C, sine, t.data());
  EXPECT_LE(end, t.data() + (size_t(2) << M) + 8);
  // Group s = W, pass t = 1 (span b * 16), j = 2, quad c0 = 4, q = 3, lane 1.
  const size_t groupFloats = 2 * W * ((size_t(1) << L) - 1);
  const size_t offset = groupFloats + (W / 4) * 24 + 2 * (W / 4) * 24 + 24 + 16 + 1;
  const double e = double(W + 4 + 1 + 2 * b);
  EXPECT_NEAR(t[offset], Cos(3 * e, double(b * 16)), 2e-7);
  EXPECT_NEAR(t[offset + 4], -Sin(3 * e, double(b * 16)), 2e-7);
  EXPECT_EQ(t[(b / W) * groupFloats], 7.0f);  // nothing past the last group
}

// A SIMD-layout record is refused by the generic driver, so a record can
// never meet kernels that read another layout.
TEST(FftTablesSimd, RecordsCarryTheirLayout) {
  DspRealFftSpec *spec = nullptr;
  ASSERT_EQ(DspRealFftCreate_Sse2(&spec, 10, 4, 1), DSP_OK);
  EXPECT_EQ(spec->layout, DSP_LAYOUT_SSE2);
  int bytes = 0;
  ASSERT_EQ(DspRealFftGetBufferSize(spec, &bytes), DSP_OK);
  EXPECT_EQ(bytes, 512 * 8 + 32);  // n x 8 bytes of work for the radix path
  std::vector<float> buf(1026, 1.0f);
  EXPECT_EQ(DspRealFftForwardImpl_Generic(buf.data(), buf.data(), spec, nullptr), DSP_ERR_WRONG_SPEC);
  EXPECT_EQ(buf[0], 1.0f);
  EXPECT_EQ(DspRealFftDestroy(spec), DSP_OK);
}

}  // namespace
