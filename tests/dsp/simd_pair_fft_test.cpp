// Pair, split-input and twiddle-pass kernels of variants 3 to 5: two pair
// calls and one twiddle pass give the DFT of 4n points while the points a
// pair call must not read are poisoned; every buffer case and member gives
// the same bits; the twiddle pass's count and its use of the source when the
// destination is misaligned.
#include "dsp/fft_kernels.h"
#include "simd7_test_util.h"
#include "simd_periphery.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::RadixTables;
using simd7test::RefDft;
using simd7test::RelError;
using simd7test::Tolerance;

bool SameFloats(const float *a, const float *b, size_t count) { return std::memcmp(a, b, count * 4) == 0; }

constexpr float kPoison = std::numeric_limits<float>::quiet_NaN();

// Blocked split (groups of four real then four imaginary parts) to
// interleaved points.
std::vector<float> FromBlocked(const float *p, size_t points) {
  std::vector<float> z(2 * points);
  for (size_t j = 0; j < points; ++j) {
    z[2 * j] = p[8 * (j / 4) + j % 4];
    z[2 * j + 1] = p[8 * (j / 4) + 4 + j % 4];
  }
  return z;
}

// The radix-4 twiddle block of span L: per four k, cos and -sin of t, 2t, 3t,
// t = 2 pi k / 4L.
class TwiddleBlock {
 public:
  explicit TwiddleBlock(size_t L) : store_(6 * L + 16) {
    float *b = Data();
    for (size_t g = 0; g < L / 4; ++g)
      for (size_t r = 1; r <= 3; ++r)
        for (size_t l = 0; l < 4; ++l) {
          const double t = 2.0 * M_PI * double(r * (4 * g + l)) / double(4 * L);
          b[24 * g + 8 * (r - 1) + l] = float(std::cos(t));
          b[24 * g + 8 * (r - 1) + 4 + l] = float(-std::sin(t));
        }
  }
  float *Data() { return DspAlignUp32(store_.data()); }

 private:
  std::vector<float> store_;
};

using PairsFn = void (*)(const float *, float *, int, const float *, const int32_t *, float *);
using SplitInFn = void (*)(const float *, const float *, float *, int, const float *, const int32_t *);
using TwiddleFn = void (*)(float *, float *, int, int, const float *);
using TwiddleCopyFn = void (*)(const float *, float *, float *, int, int, const float *);
using PermuteFn = void (*)(const float *, float *, int, const float *, const int32_t *, float *);

// One member set; index 0 forward, 1 inverse.
struct PairMembers {
  const char *name;
  RadixTables::TwiddleBuilder table;
  PairsFn pairs[2];
  SplitInFn splitIn[2];
  TwiddleFn twiddle[2];
  TwiddleCopyFn twiddleCopy[2];
  PermuteFn permute[2];
};

#define MEMBERS(Suffix, Table)                                                                                  \
  PairMembers {                                                                                                 \
    #Suffix, DspFftBuildTwiddleTable_##Table,                                                                   \
        {DspFftPermutePairsRadixFwd_##Suffix, DspFftPermutePairsRadixInv_##Suffix},                            \
        {DspFftSplitInPermuteRadixFwd_##Suffix, DspFftSplitInPermuteRadixInv_##Suffix},                        \
        {DspFftTwiddlePassFwd_##Suffix, DspFftTwiddlePassInv_##Suffix},                                         \
        {DspFftTwiddlePassCopyFwd_##Suffix, DspFftTwiddlePassCopyInv_##Suffix},                                 \
        {DspFftPermuteRadixFwd_##Suffix, DspFftPermuteRadixInv_##Suffix}                                        \
  }
const PairMembers kMembers[] = {MEMBERS(Avx, Sse41), MEMBERS(Sse41, Sse41), MEMBERS(Ssse3, Ssse3)};
#undef MEMBERS

// x with the points 4t + r for the listed r replaced by NaN.
std::vector<float> Poisoned(const std::vector<float> &x, std::initializer_list<size_t> residues) {
  std::vector<float> p = x;
  for (size_t j = 0; j < x.size() / 2; ++j)
    for (size_t r : residues)
      if (j % 4 == r) p[2 * j] = p[2 * j + 1] = kPoison;
  return p;
}

// Two pair calls and one twiddle pass give the DFT of 4n points, forward and
// inverse, from interleaved and from split data; E0 has the bits of the
// interleaved fused kernel on x(4t); the three members agree bit for bit.
TEST(SimdPairFft, CompositionIsTheDftOf4nPoints) {
  for (int m = 5; m <= 14; ++m) {
    const size_t n = size_t(1) << m;
    const std::vector<float> x = RandomFloats(8 * n, uint32_t(500 + m));
    // Each pair call sees NaN wherever it must not read; 2 spare points
    // after the end for the call that starts two points in.
    std::vector<float> xa = Poisoned(x, {2, 3}), xb = Poisoned(x, {0, 1});
    xb.resize(8 * n + 4, kPoison);
    std::vector<float> ra(4 * n), ia(4 * n), rb(4 * n + 2, kPoison), ib(4 * n + 2, kPoison);
    for (size_t j = 0; j < 4 * n; ++j) {
      ra[j] = xa[2 * j];
      ia[j] = xa[2 * j + 1];
      rb[j] = xb[2 * j];
      ib[j] = xb[2 * j + 1];
    }
    TwiddleBlock block(n);
    std::vector<float> e0(2 * n);
    for (size_t t = 0; t < n; ++t) {
      e0[2 * t] = x[8 * t];
      e0[2 * t + 1] = x[8 * t + 1];
    }
    std::vector<float> first[2];  // the Avx member's output, by direction
    for (const PairMembers &v : kMembers) {
      RadixTables t(m, v.table);
      for (int inv = 0; inv < 2; ++inv) {
        GuardedFloats w(8 * n), y(8 * n), work(4 * n), w2(8 * n), yre(4 * n), yim(4 * n);
        v.pairs[inv](xa.data(), w.Data(), int(n), t.Twiddles(), t.List(), work.Data());
        v.pairs[inv](xb.data() + 4, w.Data() + 4 * n, int(n), t.Twiddles(), t.List(), work.Data());
        v.splitIn[inv](ra.data(), ia.data(), w2.Data(), int(n), t.Twiddles(), t.List());
        v.splitIn[inv](rb.data() + 2, ib.data() + 2, w2.Data() + 4 * n, int(n), t.Twiddles(), t.List());
        EXPECT_TRUE(SameFloats(w.Data(), w2.Data(), 8 * n)) << v.name << " split input, inv " << inv << " m " << m;

        GuardedFloats want(2 * n);
        v.permute[inv](e0.data(), want.Data(), int(n), t.Twiddles(), t.List(), work.Data());
        EXPECT_TRUE(SameFloats(FromBlocked(w.Data(), n).data(), want.Data(), 2 * n))
            << v.name << " E0, inv " << inv << " m " << m;

        v.twiddle[inv](w.Data(), y.Data(), int(n), int(n), block.Data());
        EXPECT_LE(RelError(y.Data(), RefDft(simd7test::ToComplex(x.data(), 4 * n), inv == 1)), Tolerance(m + 2))
            << v.name << " inv " << inv << " m " << m;
        v.twiddleCopy[inv](w2.Data(), yre.Data(), yim.Data(), int(n), int(n), block.Data());
        std::vector<float> z(8 * n);
        for (size_t j = 0; j < 4 * n; ++j) {
          z[2 * j] = yre[j];
          z[2 * j + 1] = yim[j];
        }
        EXPECT_TRUE(SameFloats(z.data(), y.Data(), 8 * n)) << v.name << " split output, inv " << inv << " m " << m;

        if (first[inv].empty())
          first[inv].assign(y.Data(), y.Data() + 8 * n);
        else
          EXPECT_TRUE(SameFloats(first[inv].data(), y.Data(), 8 * n)) << v.name << " vs avx, m " << m;
        for (GuardedFloats *g : {&w, &y, &work, &w2, &yre, &yim}) EXPECT_TRUE(g->Intact()) << v.name << m;
      }
    }
  }
}

// Source 8 bytes off, destination 8 bytes off (through the work area), the
// destination equal to the source: the bits of an aligned call into a
// separate destination, which leaves the work area alone.
TEST(SimdPairFft, PairKernelBufferCases) {
  for (int m : {5, 6, 10, 11, 12, 13}) {
    const size_t n = size_t(1) << m;
    RadixTables t(m);
    const std::vector<float> x = RandomFloats(8 * n, uint32_t(600 + m));
    GuardedFloats src(8 * n), dst(4 * n), work(4 * n), srcOff(8 * n, 2), dstOff(4 * n, 2), same(8 * n);
    std::copy(x.begin(), x.end(), src.Data());
    std::copy(x.begin(), x.end(), srcOff.Data());
    std::copy(x.begin(), x.end(), same.Data());
    std::fill(work.Data(), work.Data() + 4 * n, 321.0f);
    DspFftPermutePairsRadixFwd_Avx(src.Data(), dst.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    EXPECT_TRUE(std::all_of(work.Data(), work.Data() + 4 * n, [](float f) { return f == 321.0f; })) << m;

    GuardedFloats a(4 * n), b(4 * n);
    DspFftPermutePairsRadixFwd_Sse41(srcOff.Data(), a.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    DspFftPermutePairsRadixFwd_Ssse3(src.Data(), dstOff.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    DspFftPermutePairsRadixFwd_Avx(same.Data(), same.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    EXPECT_TRUE(SameFloats(a.Data(), dst.Data(), 4 * n)) << "source off by 8, m " << m;
    EXPECT_TRUE(SameFloats(dstOff.Data(), dst.Data(), 4 * n)) << "destination off by 8, m " << m;
    EXPECT_TRUE(SameFloats(same.Data(), dst.Data(), 4 * n)) << "in place, m " << m;
    for (GuardedFloats *g : {&src, &dst, &work, &srcOff, &dstOff, &same, &a, &b}) EXPECT_TRUE(g->Intact()) << m;
  }
}

// The twiddle pass in place and into a misaligned destination gives the
// aligned call's output. With a misaligned destination the real parts of
// quarter 0's processed groups hold x0 - W^2k x2 afterwards (the kernel keeps
// them there; callers outside may rely on it); otherwise the source is left
// as it was. A count of 5 runs 8 butterflies, a count of 4 runs 4.
TEST(SimdPairFft, TwiddlePassBufferCasesAndCount) {
  const int L = 64;
  TwiddleBlock block(L);
  const float *tw = block.Data();
  const std::vector<float> x = RandomFloats(8 * L, 700);
  for (int inv = 0; inv < 2; ++inv) {
    const auto pass = inv ? DspFftTwiddlePassInv_Avx : DspFftTwiddlePassFwd_Avx;
    for (int count : {4, 5, 64}) {
      const int done = (count + 3) / 4 * 4;
      GuardedFloats src(8 * L), dst(8 * L), inPlace(8 * L), srcB(8 * L), dstOff(8 * L, 2);
      std::copy(x.begin(), x.end(), src.Data());
      std::copy(x.begin(), x.end(), inPlace.Data());
      std::copy(x.begin(), x.end(), srcB.Data());
      std::fill(dst.Data(), dst.Data() + 8 * L, 9.0f);
      std::fill(dstOff.Data(), dstOff.Data() + 8 * L, 9.0f);
      pass(src.Data(), dst.Data(), L, count, tw);
      EXPECT_TRUE(SameFloats(src.Data(), x.data(), 8 * L)) << "aligned destination leaves the source";
      for (int q = 0; q < 4; ++q)
        for (int k = 0; k < L; ++k) {
          const float *p = dst.Data() + 2 * (q * L + k);
          EXPECT_EQ(k < done, p[0] != 9.0f || p[1] != 9.0f) << "count " << count << " q " << q << " k " << k;
        }
      pass(inPlace.Data(), inPlace.Data(), L, count, tw);
      pass(srcB.Data(), dstOff.Data(), L, count, tw);
      for (int q = 0; q < 4; ++q) {
        const size_t at = size_t(2 * q * L), len = size_t(2 * done);
        EXPECT_TRUE(SameFloats(inPlace.Data() + at, dst.Data() + at, len)) << "in place, count " << count;
        EXPECT_TRUE(SameFloats(dstOff.Data() + at, dst.Data() + at, len)) << "misaligned, count " << count;
      }
      // The source after the misaligned call: B's real parts in quarter 0.
      std::vector<float> want = x;
      for (int k = 0; k < done; ++k) {
        const float x0 = x[size_t(8 * (k / 4) + k % 4)];
        const float *g2 = x.data() + 2 * (2 * L) + 8 * (k / 4);
        const float c2 = tw[24 * (k / 4) + 8 + k % 4], s2 = tw[24 * (k / 4) + 12 + k % 4];
        const float xr = g2[k % 4], xi = g2[4 + k % 4];
        const float t2 = inv ? xr * c2 + xi * s2 : xr * c2 - xi * s2;
        want[size_t(8 * (k / 4) + k % 4)] = x0 - t2;
      }
      EXPECT_TRUE(SameFloats(srcB.Data(), want.data(), 8 * L)) << "source after misaligned call, count " << count;
      for (GuardedFloats *g : {&src, &dst, &inPlace, &srcB, &dstOff}) EXPECT_TRUE(g->Intact());
    }
  }
}

// The public entries: checks (nothing written on failure) and the
// composition with a record's tables in every variant (variants 0 to 2 run
// the SSSE3 members).
TEST(SimdPairFft, PublicEntries) {
  dsptest::VariantScope scope;
  const int m = 6, n = 64;
  const std::vector<float> x = RandomFloats(8 * n + 4, 800);
  TwiddleBlock block(n);
  for (DspCpuVariant variant : dsptest::RunnableVariants()) {
    scope.Use(variant);
    // The layout of variants 3 to 5 serves every variant here.
    RadixTables t(m);
    GuardedFloats w(8 * n), y(8 * n, 2), work(4 * n);
    std::fill(w.Data(), w.Data() + 8 * n, 4.0f);
    EXPECT_EQ(DspFftPermutePairsRadixFwd(nullptr, w.Data(), n, t.Twiddles(), t.List(), work.Data()),
              DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspFftPermutePairsRadixFwd(x.data(), w.Data() + 2, n, t.Twiddles(),
                                         t.List(), nullptr),
              DSP_ERR_NULL_POINTER);  // a misaligned destination needs the work area
    for (int bad : {16, 48, 0, 1 << 25})
      EXPECT_EQ(DspFftPermutePairsRadixInv(x.data(), w.Data(), bad, t.Twiddles(), t.List(), work.Data()),
                DSP_ERR_BAD_LENGTH)
          << bad;
    EXPECT_EQ(DspFftSplitInPermuteRadixFwd(x.data(), x.data(), w.Data() + 2, n, t.Twiddles(), t.List()),
              DSP_ERR_MISALIGNED);
    EXPECT_EQ(DspFftTwiddlePassFwd(w.Data() + 2, y.Data(), n, n, block.Data()), DSP_ERR_MISALIGNED);
    for (int count : {0, n + 1})
      EXPECT_EQ(DspFftTwiddlePassInv(w.Data(), y.Data(), n, count, block.Data()), DSP_ERR_BAD_LENGTH) << count;
    EXPECT_EQ(DspFftTwiddlePassCopyFwd(w.Data(), y.Data(), nullptr, n, n, block.Data()), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspFftTwiddlePassCopyInv(w.Data(), y.Data(), y.Data(), 6, 4, block.Data()), DSP_ERR_BAD_LENGTH);
    EXPECT_TRUE(std::all_of(w.Data(), w.Data() + 8 * n, [](float f) { return f == 4.0f; }));

    ASSERT_EQ(DspFftPermutePairsRadixFwd(x.data(), w.Data(), n, t.Twiddles(), t.List(), nullptr), DSP_OK);
    ASSERT_EQ(DspFftPermutePairsRadixFwd(x.data() + 4, w.Data() + 4 * n, n, t.Twiddles(), t.List(), nullptr),
              DSP_OK);
    ASSERT_EQ(DspFftTwiddlePassFwd(w.Data(), w.Data(), n, n, block.Data()), DSP_OK);
    EXPECT_LE(RelError(w.Data(), RefDft(simd7test::ToComplex(x.data(), 4 * n))), Tolerance(m + 2)) << variant;
    for (GuardedFloats *g : {&w, &y, &work}) EXPECT_TRUE(g->Intact());
  }
}

}  // namespace
