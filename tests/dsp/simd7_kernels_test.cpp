// Real split and small-order kernels of the SIMD variants.
#include "simd7_test_util.h"

#include <bit>
#include <cstring>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using simd7test::Aligned;
using simd7test::Cd;
using simd7test::RefDft;
using simd7test::RelError;

bool SameFloats(const float *a, const float *b, size_t count) { return std::memcmp(a, b, count * 4) == 0; }

// Forward and inverse split tables of a real order.
struct SplitTables {
  explicit SplitTables(int order)
      : sine(((size_t(1) << order) / 4 + 1) * 4 + 64), fwd((size_t(2) << order) + 64), inv((size_t(2) << order) + 64) {
    DspSineSource src{g_dspSineTable, 10};
    if (order > 10) {
      DspFftBuildSineTable_Generic(order, sine.As<float>());
      src = DspSineSource{sine.As<float>(), order};
    }
    DspRealFftBuildFwdSplitTable_Avx(order, src, fwd.As<float>());
    DspRealFftBuildInvSplitTable_Ssse3(order, src, inv.As<float>());
  }
  Aligned sine, fwd, inv;
};

// The split turns the DFT Z of the samples in pairs into the bins X[1..n-1]
// of the real DFT, conjugates Z[n/2] and leaves point 0 alone; the same bits
// on any alignment. The inverse split gives 2 Z back, in place or not.
TEST(Simd7Split, ForwardAndInverseSplit) {
  for (int order : {4, 5, 8, 11, 14}) {
    const size_t N = size_t(1) << order, n = N / 2;
    SplitTables t(order);
    const std::vector<float> x = RandomFloats(N, uint32_t(order));
    std::vector<Cd> real(N);
    for (size_t j = 0; j < N; ++j) real[j] = x[j];
    const auto X = RefDft(real);
    const auto Z = RefDft(simd7test::ToComplex(x.data(), n));
    std::vector<float> z(2 * n);
    for (size_t k = 0; k < n; ++k) {
      z[2 * k] = float(Z[k].real());
      z[2 * k + 1] = float(Z[k].imag());
    }
    GuardedFloats a(2 * n), b(2 * n, 2), c(2 * n, 1), d(2 * n), e(2 * n, 2), f(2 * n, 1);
    using Split = void (*)(float *, int, int, const float *);
    const std::pair<GuardedFloats *, Split> runs[] = {{&a, DspRealFftSplitFwd_Avx},  {&b, DspRealFftSplitFwd_Avx},
                                                      {&c, DspRealFftSplitFwd_Avx},  {&d, DspRealFftSplitFwd_Sse2},
                                                      {&e, DspRealFftSplitFwd_Sse3}, {&f, DspRealFftSplitFwd_Sse2}};
    for (const auto &[g, split] : runs) {
      std::copy(z.begin(), z.end(), g->Data());
      split(g->Data(), int(n), 1, t.fwd.As<float>());
      EXPECT_TRUE(g->Intact());
      EXPECT_TRUE(SameFloats(a.Data(), g->Data(), 2 * n)) << order;
    }
    EXPECT_TRUE(SameBits(a[0], z[0]) && SameBits(a[1], z[1]));
    EXPECT_TRUE(SameBits(a[n], z[n]) && SameBits(a[n + 1], -z[n + 1]));
    double peak = 0, err = 0;
    for (size_t k = 1; k < n; ++k) {
      peak = std::max(peak, std::abs(X[k]));
      if (k != n / 2) err = std::max(err, std::abs(Cd(a[2 * k], a[2 * k + 1]) - X[k]));
    }
    EXPECT_LE(err / peak, 1e-6) << order;

    // Inverse split: 2 Z at points 1..n-1, identical in place.
    GuardedFloats inv(2 * n), self(2 * n, 2);
    std::copy(a.Data(), a.Data() + 2 * n, self.Data());
    DspRealFftSplitInv_Sse41(a.Data(), inv.Data(), int(n), -1, t.inv.As<float>());
    DspRealFftSplitInv_Ssse3(self.Data(), self.Data(), int(n), -1, t.inv.As<float>());
    EXPECT_TRUE(SameFloats(inv.Data() + 2, self.Data() + 2, 2 * n - 2)) << order;
    for (auto splitInv : {DspRealFftSplitInv_Sse2, DspRealFftSplitInv_Sse3}) {
      GuardedFloats other(2 * n, 1);
      splitInv(a.Data(), other.Data(), int(n), -1, t.inv.As<float>());
      EXPECT_TRUE(SameFloats(inv.Data() + 2, other.Data() + 2, 2 * n - 2)) << order;
      EXPECT_TRUE(other.Intact());
    }
    err = 0;
    for (size_t k = 1; k < n; ++k) err = std::max(err, std::abs(Cd(inv[2 * k], inv[2 * k + 1]) - 2.0 * Z[k]));
    EXPECT_LE(err / peak, 2e-6) << order;
    EXPECT_TRUE(inv.Intact() && self.Intact());
  }
}

using Kernel = void (*)(const float *, float *);
using Scaled = void (*)(const float *, float *, float);

TEST(Simd7Small, WorkedExamples) {
  const float in2[4] = {1, 2, 3, 4};
  float out2[4];
  DspRealFftFwdOrder2_Ssse3(in2, out2);
  EXPECT_EQ(std::vector<float>(out2, out2 + 4), (std::vector<float>{10, -2, -2, 2}));

  const float in3[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float out3[8];
  DspRealFftFwdOrder3_Avx(in3, out3);
  const float expect3[8] = {36, -4, -4, 9.656854f, -4, 4, -4, 1.6568542f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(out3[i], expect3[i], 2e-6f) << i;

  const float z[8] = {0, 0, 1, 0, 0, 0, 0, 0};  // z1 = 1: Z = 1, -i, -1, i
  float Z[8];
  DspCplxFftFwdOrder2_Sse41(z, Z);
  const float expectZ[8] = {1, 0, 0, -1, -1, 0, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Z[i], expectZ[i]) << i;

  // Impulse and constant through the real kernels.
  float imp[8] = {1, 0, 0, 0, 0, 0, 0, 0}, out[8];
  DspRealFftFwdOrder3_Ssse3(imp, out);
  const float expectImp[8] = {1, 1, 1, 0, 1, 0, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expectImp[i]) << i;

  const uint32_t nanBits = 0x7FC01234u;  // order 0 kernels pass NaN payloads unchanged
  float nan = std::bit_cast<float>(nanBits), nanOut[2] = {0, 0};
  g_dspSimd7FwdSmallKernels[2].real[0](&nan, nanOut);
  EXPECT_EQ(std::bit_cast<uint32_t>(nanOut[0]), nanBits);
}

// Every slot of the SIMD rows (the forward small-kernel table's rows 1 to 5,
// of which rows 3 to 5 are the newest variants' own rows) against the double
// DFT, in place equal to out of place, misaligned equal to aligned, the five
// variants bit-identical, factor 1 equal to the unscaled twin and factor 0.5
// exactly half.
TEST(Simd7Small, EverySlotOfEveryRow) {
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(std::memcmp(&g_dspFftFwdSmallKernels[DSP_VARIANT_SSSE3 + row], &g_dspSimd7FwdSmallKernels[row],
                          sizeof(DspFftSmallKernelRow)),
              0)
        << "row " << row;
  // Not one generic kernel is left in a SIMD row, apart from the shared order-0 moves.
  for (int v = DSP_VARIANT_SSE2; v <= DSP_VARIANT_AVX; ++v)
    for (int order = 1; order <= 5; ++order)
      EXPECT_NE(g_dspFftFwdSmallKernels[v].complex[order], g_dspFftFwdSmallKernels[DSP_VARIANT_GENERIC].complex[order])
          << v << " " << order;
  for (int order = 0; order <= 5; ++order) {
    const size_t N = size_t(1) << order;
    const std::vector<float> x = RandomFloats(2 * N, uint32_t(300 + order), -4.0f, 4.0f);
    for (bool complexSlot : {false, true}) {
      const size_t floats = complexSlot ? 2 * N : N;
      std::vector<Cd> in(N);
      for (size_t j = 0; j < N; ++j) in[j] = complexSlot ? Cd(x[2 * j], x[2 * j + 1]) : Cd(x[j], 0);
      const auto ref = RefDft(in);
      std::vector<float> first;
      for (int row = DSP_VARIANT_SSE2; row <= DSP_VARIANT_AVX; ++row) {
        const DspFftSmallKernelRow &r = g_dspFftFwdSmallKernels[row];
        const Kernel k = complexSlot ? r.complex[order] : r.real[order];
        const Scaled ks = complexSlot ? r.complexScaled[order] : r.realScaled[order];
        GuardedFloats out(floats), shifted(floats, 2), self(floats, 1), one(floats), half(floats);
        k(x.data(), out.Data());
        k(x.data(), shifted.Data());
        std::copy(x.begin(), x.begin() + long(floats), self.Data());
        k(self.Data(), self.Data());
        ks(x.data(), one.Data(), 1.0f);
        ks(x.data(), half.Data(), 0.5f);
        EXPECT_TRUE(SameFloats(out.Data(), shifted.Data(), floats));
        EXPECT_TRUE(SameFloats(out.Data(), self.Data(), floats)) << "in place, order " << order;
        EXPECT_TRUE(SameFloats(out.Data(), one.Data(), floats)) << "factor 1, order " << order;
        for (size_t i = 0; i < floats; ++i) EXPECT_EQ(half[i], 0.5f * out[i]) << order << " " << i;
        for (GuardedFloats *g : {&out, &shifted, &self, &one, &half}) EXPECT_TRUE(g->Intact());
        if (row == DSP_VARIANT_SSE2)
          first.assign(out.Data(), out.Data() + floats);
        else
          EXPECT_TRUE(SameFloats(first.data(), out.Data(), floats)) << "row " << row << " order " << order;
        // Reference: real slots in the kernel half-spectrum layout.
        double peak = 1e-30, err = 0;
        for (const Cd &c : ref) peak = std::max(peak, std::abs(c));
        if (complexSlot) {
          err = RelError(out.Data(), ref) * peak;
        } else {
          err = std::abs(out[0] - ref[0].real());
          if (N > 1) err = std::max(err, std::abs(out[1] - ref[N / 2].real()));
          for (size_t b = 1; b < N / 2; ++b) err = std::max(err, std::abs(Cd(out[2 * b], out[2 * b + 1]) - ref[b]));
        }
        EXPECT_LE(err / peak, 4e-7) << (complexSlot ? "complex" : "real") << " order " << order;
      }
    }
  }
}

}  // namespace
