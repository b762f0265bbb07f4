// Split-format complex FFT kernels of the SIMD variants: the same bits as
// the interleaved radix kernels of their variant for the same values, across
// members, alignments and the in-place case; the SSE3 and SSE2 members
// against the newest variants; the public entries' checks.
#include "dsp/fft_kernels.h"
#include "simd7_test_util.h"
#include "simd_periphery.h"

#include <cstring>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::RadixTables;
using simd7test::Rev;

// Feeds the same random points to a split kernel and to its interleaved counterpart and compares
// the raw bytes of the two results. Points start interleaved; ToSplit hands them to the split
// kernel, Interleave puts its output back, and SameFloats does a memcmp, so even a differing sign
// of zero fails. The first three tests call the kernels directly, with twiddles and index list
// from a RadixTables built for that variant. The last two go through the public entries: there the
// variant is selected first, then a record is created, and its tables are used before the record
// is destroyed.
bool SameFloats(const float *a, const float *b, size_t count) { return std::memcmp(a, b, count * 4) == 0; }

using PermuteSplitFn = void (*)(const float *, const float *, float *, float *, int, const float *, const int32_t *,
                                float *);
using RadixSplitFn = void (*)(float *, float *, int, const float *, float *);
using PermuteFn = void (*)(const float *, float *, int, const float *, const int32_t *, float *);
using PassesFn = void (*)(float *, int, const float *, float *, int);

// One variant's split members beside its interleaved kernels and table.
struct SplitMembers {
  const char *name;
  // Has to write the twiddle layout that the kernels in the same row read. The SSE2 set has a
  // layout of its own, so builders can't be swapped freely between rows.
  RadixTables::TwiddleBuilder table;
  // Take points in natural order, so they need the index list; source and destination may be the
  // same arrays.
  PermuteSplitFn permuteFwd, permuteInv;
  // Have no list parameter: they work in place and expect the points already in bit-reversed
  // order.
  RadixSplitFn radixFwd, radixInv;
  PermuteFn interleavedFwd, interleavedInv;
  // The last int selects the output layout. The tests here pass 1, which leaves the result
  // interleaved as the comparison needs.
  PassesFn passesFwd, passesInv;
};

// Pastes the suffix into eight kernel names. The initializers are positional, so their order must
// follow the fields of SplitMembers; swapping two of the same type would still compile and compare
// the wrong kernels. The table is a separate argument because the Avx row uses the Sse41 builder.
#define MEMBERS(Suffix, Table)                                                                                 \
  SplitMembers {                                                                                               \
    #Suffix, DspFftBuildTwiddleTable_##Table, DspCplxFftSplitPermuteRadixFwd_##Suffix,                         \
        DspCplxFftSplitPermuteRadixInv_##Suffix, DspCplxFftSplitRadixFwd_##Suffix,                             \
        DspCplxFftSplitRadixInv_##Suffix, DspFftPermuteRadixFwd_##Suffix, DspFftPermuteRadixInv_##Suffix,      \
        DspFftRadixPassesFwd_##Suffix, DspFftRadixPassesInv_##Suffix                                           \
  }
const SplitMembers kMembers[] = {MEMBERS(Avx, Sse41), MEMBERS(Sse41, Sse41), MEMBERS(Ssse3, Ssse3),
                                 MEMBERS(Sse3, Sse3), MEMBERS(Sse2, Sse2)};
#undef MEMBERS

// Interleaved points as split arrays (and back).
void ToSplit(const float *z, size_t n, float *re, float *im) {
  // n counts points, so z holds 2n floats: with n = 2, {a, b, c, d} becomes re = {a, c} and im =
  // {b, d}.
  for (size_t j = 0; j < n; ++j) {
    re[j] = z[2 * j];
    im[j] = z[2 * j + 1];
  }
}
// Returns a temporary. The expectations take its data() inside the same full expression, which
// keeps the vector alive until the comparison is done.
std::vector<float> Interleave(const float *re, const float *im, size_t n) {
  std::vector<float> z(2 * n);
  for (size_t j = 0; j < n; ++j) {
    z[2 * j] = re[j];
    z[2 * j + 1] = im[j];
  }
  return z;
}

// Every member and direction, every order the kernels take: the permuting
// kernel gives the interleaved fused kernel's bits (aligned arrays, arrays 4
// bytes off, destination equal to source), the in-place kernel the bits of
// the interleaved passes on bit-reversed data, with guard zones intact.
TEST(SimdSplitCplx, SameBitsAsTheInterleavedKernels) {
  for (const SplitMembers &v : kMembers) {
    // From 8 points up to 131072.
    for (int m = 3; m <= 17; ++m) {
      const size_t n = size_t(1) << m;
      // One table and one list serve both directions; forward and inverse differ only in the
      // kernel called.
      RadixTables t(m, v.table);
      // The seed depends on the order alone, so every member sees the same points at a given order
      // and a failure can be repeated.
      const std::vector<float> x = RandomFloats(2 * n, uint32_t(300 + m));
      for (int inv = 0; inv < 2; ++inv) {
        const auto permute = inv ? v.permuteInv : v.permuteFwd;
        GuardedFloats want(2 * n), work(2 * n);
        (inv ? v.interleavedInv : v.interleavedFwd)(x.data(), want.Data(), int(n), t.Twiddles(), t.List(),
                                                    work.Data());

        // The second argument shifts the data by that many floats: dre starts 4 bytes off and dim
        // 12, sre 4 and sim 8. The two halves of a pair thus differ in alignment too. sre and sim
        // are separate copies because the in-place call overwrites them.
        GuardedFloats re(n), im(n), dre(n, 1), dim(n, 3), sre(n, 1), sim(n, 2);
        ToSplit(x.data(), n, re.Data(), im.Data());
        ToSplit(x.data(), n, sre.Data(), sim.Data());
        permute(re.Data(), im.Data(), dre.Data(), dim.Data(), int(n), t.Twiddles(), t.List(), work.Data());
        EXPECT_TRUE(SameFloats(Interleave(dre.Data(), dim.Data(), n).data(), want.Data(), 2 * n))
            << v.name << " inv " << inv << " m " << m;
        permute(sre.Data(), sim.Data(), sre.Data(), sim.Data(), int(n), t.Twiddles(), t.List(), work.Data());
        EXPECT_TRUE(SameFloats(Interleave(sre.Data(), sim.Data(), n).data(), want.Data(), 2 * n))
            << v.name << " in place, off by 4, inv " << inv << " m " << m;
        // The sources and the work buffer are checked as well, so a stray write beside any array
        // is caught, not just one beside the output.
        for (GuardedFloats *g : {&re, &im, &dre, &dim, &sre, &sim, &work}) EXPECT_TRUE(g->Intact()) << v.name << m;

        // The in-place kernels start at 32 points; the public entry rejects 16. The permuting
        // kernels go down to 8.
        if (m < 5) continue;
        // In place over bit-reversed data.
        GuardedFloats rev(2 * n), bre(n), bim(n), ure(n, 1), uim(n, 2);
        for (size_t j = 0; j < n; ++j) {
          // Rev mirrors the low m bits: for m = 5, j = 1 gives r = 16, so point 1 is taken from
          // x[32] and x[33].
          const size_t r = Rev(uint32_t(j), m);
          rev[2 * j] = x[2 * r];
          rev[2 * j + 1] = x[2 * r + 1];
        }
        // Both split copies must be taken before the interleaved passes run, since those overwrite
        // rev with the result that serves as the reference below.
        ToSplit(rev.Data(), n, bre.Data(), bim.Data());
        ToSplit(rev.Data(), n, ure.Data(), uim.Data());
        (inv ? v.passesInv : v.passesFwd)(rev.Data(), int(n), t.Twiddles(), work.Data(), 1);
        (inv ? v.radixInv : v.radixFwd)(bre.Data(), bim.Data(), int(n), t.Twiddles(), work.Data());
        (inv ? v.radixInv : v.radixFwd)(ure.Data(), uim.Data(), int(n), t.Twiddles(), work.Data());
        EXPECT_TRUE(SameFloats(Interleave(bre.Data(), bim.Data(), n).data(), rev.Data(), 2 * n))
            << v.name << " in-place kernel, inv " << inv << " m " << m;
        EXPECT_TRUE(SameFloats(Interleave(ure.Data(), uim.Data(), n).data(), rev.Data(), 2 * n))
            << v.name << " in-place kernel off by 4/8, inv " << inv << " m " << m;
        // The two kinds agree with each other too (the fused kernel's bits).
        EXPECT_TRUE(SameFloats(rev.Data(), want.Data(), 2 * n)) << v.name << " m " << m;
        for (GuardedFloats *g : {&bre, &bim, &ure, &uim, &work}) EXPECT_TRUE(g->Intact()) << v.name << m;
      }
    }
  }
}

// The SSE3 members give the newest variants' bits at every order, blocked or
// not; the SSE2 members at even orders, and a correct transform of their own
// rounding at odd ones.
TEST(SimdSplitCplx, OlderMembersAgainstTheNewest) {
  for (int m = 3; m <= 16; ++m) {
    const size_t n = size_t(1) << m;
    // Each set gets the table from its own builder; the default one suits the newest variants.
    RadixTables newest(m), sse3(m, DspFftBuildTwiddleTable_Sse3), sse2(m, DspFftBuildTwiddleTable_Sse2);
    const std::vector<float> x = RandomFloats(2 * n, uint32_t(400 + m));
    std::vector<float> re(n), im(n);
    ToSplit(x.data(), n, re.data(), im.data());
    GuardedFloats work(2 * n);
    std::vector<float> a(2 * n), b(2 * n), c(2 * n);
    // Real parts go to the first n floats of the output and imaginary parts to the next n, so one
    // comparison over 2n floats covers both.
    DspCplxFftSplitPermuteRadixFwd_Avx(re.data(), im.data(), a.data(), a.data() + n, int(n), newest.Twiddles(),
                                       newest.List(), work.Data());
    DspCplxFftSplitPermuteRadixFwd_Sse3(re.data(), im.data(), b.data(), b.data() + n, int(n), sse3.Twiddles(),
                                        sse3.List(), work.Data());
    DspCplxFftSplitPermuteRadixFwd_Sse2(re.data(), im.data(), c.data(), c.data() + n, int(n), sse2.Twiddles(),
                                        sse2.List(), work.Data());
    EXPECT_TRUE(SameFloats(a.data(), b.data(), 2 * n)) << "sse3 m " << m;
    if (m % 2 == 0) {
      EXPECT_TRUE(SameFloats(a.data(), c.data(), 2 * n)) << "sse2 m " << m;
    } else {
      const auto ref = simd7test::RefDft(simd7test::ToComplex(x.data(), n));
      // RelError reads interleaved points, so the two halves of c are merged first. The reference
      // is computed from x, independently of the other kernels.
      const std::vector<float> z = Interleave(c.data(), c.data() + n, n);
      EXPECT_LE(simd7test::RelError(z.data(), ref), simd7test::Tolerance(m)) << "sse2 m " << m;
    }
  }
}

// The eight-point case reads no table, list or work; the transform of 1..8.
TEST(SimdSplitCplx, EightPoints) {
  const float re[8] = {1, 2, 3, 4, 5, 6, 7, 8}, im[8] = {};
  const double r2 = std::sqrt(2.0);
  // For the ramp 1..8, bin k is -4 + 4i cot(pi k / 8), and bin 0 is the sum 36. With k = 1 the
  // cotangent is 1 + sqrt(2), giving 4 + 4 sqrt(2), about 9.66; bin 8 - k has the opposite sign.
  const double wantIm[8] = {0, 4 + 4 * r2, 4, 4 * r2 - 4, 0, 4 - 4 * r2, -4, -4 - 4 * r2};
  for (const SplitMembers &v : kMembers)
    for (int inv = 0; inv < 2; ++inv) {
      float dre[8], dim[8];
      (inv ? v.permuteInv : v.permuteFwd)(re, im, dre, dim, 8, nullptr, nullptr, nullptr);
      for (int k = 0; k < 8; ++k) {
        // The input is real, so the inverse yields the conjugate: the same real parts and negated
        // imaginary parts. Neither direction scales, hence 36 for both.
        EXPECT_NEAR(dre[k], k == 0 ? 36.0 : -4.0, 1e-5) << v.name << k;
        EXPECT_NEAR(dim[k], inv ? -wantIm[k] : wantIm[k], 1e-5) << v.name << k;
      }
    }
}

// The public entries: their checks (nothing written on failure) and the
// selected variant's member with a record's tables.
TEST(SimdSplitCplx, PublicEntries) {
  dsptest::VariantScope scope;
  for (DspCpuVariant variant : dsptest::RunnableVariants()) {
    // A generic record holds no radix tables, so the request for them below would fail.
    if (variant == DSP_VARIANT_GENERIC) continue;
    scope.Use(variant);
    DspRealFftSpec *spec = nullptr;
    // A real transform of order 11 has 2048 points and works on 1024 complex ones, which is the
    // length the record's radix tables fit.
    ASSERT_EQ(DspRealFftCreate(&spec, 11, DSP_FFT_NO_SCALE, 0), DSP_OK);
    const float *tw = nullptr;
    const int32_t *list = nullptr;
    ASSERT_EQ(DspRealFftGetRadixTables(spec, &tw, &list), DSP_OK);
    const int n = 1024;
    const std::vector<float> x = RandomFloats(2 * n, 77);
    // Here x isn't interleaved: its first half is the real part and its second half the imaginary
    // part. The 5.0 fill makes any write by a rejected call visible.
    std::vector<float> re(x.begin(), x.begin() + n), im(x.begin() + n, x.end()), dre(n, 5.0f), dim(n, 5.0f);
    // One float more than needed, so that work.Data() + 1 still has 2n floats behind it in the
    // misalignment check.
    GuardedFloats work(2 * n + 1);
    EXPECT_EQ(DspCplxFftSplitPermuteRadixFwd(nullptr, im.data(), dre.data(), dim.data(), n, tw, list, work.Data()),
              DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspCplxFftSplitPermuteRadixFwd(re.data(), im.data(), dre.data(), dim.data(), n, tw, list, nullptr),
              DSP_ERR_NULL_POINTER);
    // Zero, negative, below the minimum of 8, not a power of two, and a power of two above the
    // upper limit.
    for (int bad : {0, -8, 4, 1000, 1 << 27})
      EXPECT_EQ(DspCplxFftSplitPermuteRadixFwd(re.data(), im.data(), dre.data(), dim.data(), bad, tw, list,
                                               work.Data()),
                DSP_ERR_BAD_LENGTH)
          << bad;
    // The work buffer has an alignment requirement, unlike the data arrays, which the kernels
    // accept at 4-byte offsets.
    EXPECT_EQ(DspCplxFftSplitPermuteRadixInv(re.data(), im.data(), dre.data(), dim.data(), n, tw, list,
                                             work.Data() + 1),
              DSP_ERR_MISALIGNED);
    // A valid length for the permuting kernel, but under the 32-point minimum of the in-place one.
    EXPECT_EQ(DspCplxFftSplitRadixFwd(re.data(), im.data(), 16, tw, work.Data()), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(DspCplxFftSplitRadixInv(re.data(), nullptr, n, tw, work.Data()), DSP_ERR_NULL_POINTER);
    // Has to stand before the first successful call, which overwrites the fill value.
    EXPECT_TRUE(std::all_of(dre.begin(), dre.end(), [](float f) { return f == 5.0f; }));

    EXPECT_EQ(DspCplxFftSplitPermuteRadixFwd(re.data(), im.data(), dre.data(), dim.data(), n, tw, list, work.Data()),
              DSP_OK);
    EXPECT_LE(simd7test::RelError(Interleave(dre.data(), dim.data(), n).data(),
                                  simd7test::RefDft(simd7test::ToComplex(Interleave(re.data(), im.data(), n).data(),
                                                                         n))),
              simd7test::Tolerance(10))
        << variant;
    // Inverse in place over bit-reversed data brings back n times the input.
    std::vector<float> bre(n), bim(n);
    for (int j = 0; j < n; ++j) {
      // Ten bits because n = 1024: position 1 takes bin 512. The in-place entry gets no list, so
      // the caller does this reordering.
      bre[size_t(j)] = dre[Rev(uint32_t(j), 10)];
      bim[size_t(j)] = dim[Rev(uint32_t(j), 10)];
    }
    EXPECT_EQ(DspCplxFftSplitRadixInv(bre.data(), bim.data(), n, tw, work.Data()), DSP_OK);
    for (int j = 0; j < n; ++j) {
      // Forward and inverse are both unscaled, so the round trip multiplies by 1024 and the
      // division removes it.
      EXPECT_NEAR(bre[size_t(j)] / n, re[size_t(j)], 1e-5) << j;
      EXPECT_NEAR(bim[size_t(j)] / n, im[size_t(j)], 1e-5) << j;
    }
    EXPECT_TRUE(work.Intact());
    DspRealFftDestroy(spec);
  }
}

// The AVX cases sit on both sides of each limit: orders 7 and 18 have tables, 6 and 19 don't.
// Order 18 means 2^17 complex points, the largest size the direct kernel test runs. For SSE2 the
// upper limit is 16.
TEST(SimdSplitCplx, RadixTablesOnlyWhereTheRecordHoldsThem) {
  dsptest::VariantScope scope;
  const float *tw = nullptr;
  const int32_t *list = nullptr;
  EXPECT_EQ(DspRealFftGetRadixTables(nullptr, &tw, &list), DSP_ERR_NULL_POINTER);
  struct Case {
    DspCpuVariant variant;
    int order;
    DspStatus want;
  };
  const Case cases[] = {{DSP_VARIANT_AVX, 6, DSP_ERR_WRONG_SPEC},   {DSP_VARIANT_AVX, 7, DSP_OK},
                        {DSP_VARIANT_AVX, 18, DSP_OK},              {DSP_VARIANT_AVX, 19, DSP_ERR_WRONG_SPEC},
                        {DSP_VARIANT_SSE2, 16, DSP_OK},             {DSP_VARIANT_SSE2, 17, DSP_ERR_WRONG_SPEC},
                        {DSP_VARIANT_GENERIC, 10, DSP_ERR_WRONG_SPEC}};
  for (const Case &c : cases) {
    if (!dsptest::CanRun(c.variant)) continue;
    // The variant must be selected before the record is created, because what the record holds
    // depends on it.
    scope.Use(c.variant);
    DspRealFftSpec *spec = nullptr;
    // Creation has to succeed even for orders without radix tables; only the request for the
    // tables is refused.
    ASSERT_EQ(DspRealFftCreate(&spec, c.order, DSP_FFT_NO_SCALE, 0), DSP_OK);
    EXPECT_EQ(DspRealFftGetRadixTables(spec, &tw, &list), c.want) << c.variant << " " << c.order;
    DspRealFftDestroy(spec);
  }
}

}  // namespace
