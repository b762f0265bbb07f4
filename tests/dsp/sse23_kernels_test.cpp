// Radix passes, permutations and scaling of the SSE3 (2) and SSE2 (1)
// variants, called directly: the SSE3 passes against the newest variants' bit
// for bit; the SSE2 passes equal to them for even orders and an equally
// accurate transform for odd orders; each variant's fused and separate kernel
// agreeing on the same data in every buffer case.
#include "simd7_test_util.h"

#include <cstring>
#include <limits>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using simd7test::RadixTables;
using simd7test::RefDft;
using simd7test::RelError;
using simd7test::Rev;
using simd7test::Tolerance;

using Fused = void (*)(const float *, float *, int, const float *, const int32_t *, float *);
using Separate = void (*)(float *, int, const float *, float *, int);

bool SameFloats(const float *a, const float *b, size_t count) { return std::memcmp(a, b, count * 4) == 0; }

std::vector<float> BitReversed(const std::vector<float> &x, int m) {
  const size_t n = size_t(1) << m;
  std::vector<float> rev(2 * n);
  for (size_t j = 0; j < n; ++j) {
    rev[2 * j] = x[2 * Rev(uint32_t(j), m)];
    rev[2 * j + 1] = x[2 * Rev(uint32_t(j), m) + 1];
  }
  return rev;
}

// Blocked split layout (four real parts, four imaginary parts) to interleaved.
std::vector<float> Interleave(const float *p, size_t n) {
  std::vector<float> out(2 * n);
  for (size_t g = 0; g < n; g += 4)
    for (size_t l = 0; l < 4; ++l) {
      out[2 * (g + l)] = p[2 * g + l];
      out[2 * (g + l) + 1] = p[2 * g + 4 + l];
    }
  return out;
}

// The results of one direction of one variant's kernels on one input, in
// every buffer case: the fused kernel out of place (aligned), in place,
// destination off by 8 bytes, source off by 4 bytes; the separate kernel on
// the bit-reversed input with flag 1 and flag 0, aligned and off by 4 or 8
// bytes. Every case must give the bits of the first.
struct Cases {
  std::vector<float> fused;
  bool allSame = true;
  std::string firstMismatch;
};

Cases RunAll(Fused fused, Separate separate, const float *tw, const int32_t *list, const std::vector<float> &x,
             int m) {
  const size_t n = size_t(1) << m;
  Cases c;
  GuardedFloats src(2 * n), dst(2 * n), work(2 * n);
  std::copy(x.begin(), x.end(), src.Data());
  fused(src.Data(), dst.Data(), int(n), tw, list, work.Data());
  c.fused.assign(dst.Data(), dst.Data() + 2 * n);
  auto check = [&](const float *got, const char *what) {
    if (!SameFloats(got, c.fused.data(), 2 * n) && c.allSame) {
      c.allSame = false;
      c.firstMismatch = what;
    }
  };
  EXPECT_TRUE(SameFloats(src.Data(), x.data(), 2 * n)) << "source changed, m " << m;

  GuardedFloats inPlace(2 * n), shiftedDst(2 * n, 2), shiftedSrc(2 * n, 1), out2(2 * n);
  std::copy(x.begin(), x.end(), inPlace.Data());
  std::copy(x.begin(), x.end(), shiftedSrc.Data());
  fused(inPlace.Data(), inPlace.Data(), int(n), tw, list, work.Data());
  fused(src.Data(), shiftedDst.Data(), int(n), tw, list, work.Data());
  fused(shiftedSrc.Data(), out2.Data(), int(n), tw, list, work.Data());
  check(inPlace.Data(), "in place");
  check(shiftedDst.Data(), "dst off by 8");
  check(out2.Data(), "src off by 4");
  for (GuardedFloats *g : {&src, &dst, &work, &inPlace, &shiftedDst, &shiftedSrc, &out2})
    EXPECT_TRUE(g->Intact()) << "m " << m;

  if (n >= 32) {
    const std::vector<float> rev = BitReversed(x, m);
    for (size_t offset : {0, 1, 2})
      for (int flag : {1, 0, 2}) {
        GuardedFloats buf(2 * n, offset);
        std::copy(rev.begin(), rev.end(), buf.Data());
        separate(buf.Data(), int(n), tw, work.Data(), flag);
        const std::vector<float> got =
            flag == 1 ? std::vector<float>(buf.Data(), buf.Data() + 2 * n) : Interleave(buf.Data(), n);
        check(got.data(), flag == 1 ? "separate" : "separate, blocked split output");
        EXPECT_TRUE(buf.Intact()) << "m " << m;
      }
  }
  return c;
}

struct Direction {
  const char *name;
  bool inverse;
  Fused newestFused, sse3Fused, sse2Fused;
  Separate newestSeparate, sse3Separate, sse2Separate;
};

const Direction kDirections[] = {
    {"forward", false, DspFftPermuteRadixFwd_Avx, DspFftPermuteRadixFwd_Sse3, DspFftPermuteRadixFwd_Sse2,
     DspFftRadixPassesFwd_Ssse3, DspFftRadixPassesFwd_Sse3, DspFftRadixPassesFwd_Sse2},
    {"inverse", true, DspFftPermuteRadixInv_Sse41, DspFftPermuteRadixInv_Sse3, DspFftPermuteRadixInv_Sse2,
     DspFftRadixPassesInv_Avx, DspFftRadixPassesInv_Sse3, DspFftRadixPassesInv_Sse2},
};

// SSE3: the newest variants' bits at every order and in every buffer case
// (1024-point blocks from 2048 points on, pair traversal only). SSE2, with
// its own twiddle layout: the same bits for even orders; for odd orders an
// accurate transform whose last bits differ (radix-8 first stage).
TEST(Sse23Radix, AgainstTheNewestVariantsAndTheDft) {
  for (int m = 3; m <= 17; ++m) {
    const size_t n = size_t(1) << m;
    RadixTables newest(m), sse2(m, DspFftBuildTwiddleTable_Sse2);
    const std::vector<float> x = RandomFloats(2 * n, uint32_t(400 + m));
    for (const Direction &d : kDirections) {
      const auto ref = RefDft(simd7test::ToComplex(x.data(), n), d.inverse);
      const Cases base = RunAll(d.newestFused, d.newestSeparate, newest.Twiddles(), newest.List(), x, m);
      const Cases s3 = RunAll(d.sse3Fused, d.sse3Separate, newest.Twiddles(), newest.List(), x, m);
      const Cases s2 = RunAll(d.sse2Fused, d.sse2Separate, sse2.Twiddles(), sse2.List(), x, m);
      EXPECT_TRUE(base.allSame) << d.name << " newest m " << m << ": " << base.firstMismatch;
      EXPECT_TRUE(s3.allSame) << d.name << " sse3 m " << m << ": " << s3.firstMismatch;
      EXPECT_TRUE(s2.allSame) << d.name << " sse2 m " << m << ": " << s2.firstMismatch;
      EXPECT_TRUE(SameFloats(s3.fused.data(), base.fused.data(), 2 * n)) << d.name << " sse3 m " << m;
      EXPECT_LE(RelError(s2.fused.data(), ref), Tolerance(m)) << d.name << " sse2 m " << m;
      const bool same2 = SameFloats(s2.fused.data(), base.fused.data(), 2 * n);
      if (m % 2 == 0 || m == 3) {
        EXPECT_TRUE(same2) << d.name << " sse2 m " << m;
      } else {  // the radix-8 first stage rounds otherwise than the radix-2 last pass
        EXPECT_FALSE(same2) << d.name << " sse2 m " << m << " runs the newest schedule";
      }
    }
  }
}

// The SSE2 inverse is the conjugated forward transform of the conjugated
// input, bit for bit; at 16 points it equals the SSE3 inverse.
TEST(Sse23Radix, Sse2InverseTwin) {
  for (int m : {3, 4, 5, 6, 7, 9, 14, 15}) {
    const size_t n = size_t(1) << m;
    RadixTables t(m, DspFftBuildTwiddleTable_Sse2), newest(m);
    const std::vector<float> x = RandomFloats(2 * n, uint32_t(500 + m));
    std::vector<float> conj(x), inv(2 * n), work(2 * n + 8);
    float *w = DspAlignUp32(work.data());
    for (size_t k = 0; k < n; ++k) conj[2 * k + 1] = -conj[2 * k + 1];
    DspFftPermuteRadixInv_Sse2(x.data(), inv.data(), int(n), t.Twiddles(), t.List(), w);
    DspFftPermuteRadixFwd_Sse2(conj.data(), conj.data(), int(n), t.Twiddles(), t.List(), w);
    for (size_t k = 0; k < n; ++k) conj[2 * k + 1] = -conj[2 * k + 1];
    EXPECT_TRUE(SameFloats(inv.data(), conj.data(), 2 * n)) << "m " << m;
    if (m == 4) {
      std::vector<float> other(2 * n);
      DspFftPermuteRadixInv_Sse3(x.data(), other.data(), int(n), newest.Twiddles(), newest.List(), w);
      EXPECT_TRUE(SameFloats(inv.data(), other.data(), 2 * n));
    }
  }
}

// The out-of-place index-list reversal at and around the sizes where the
// walking order changes (SSE3 at twice the SSE2 size): always the permutation.
TEST(Sse23Permute, CopyAtTheSwitchSizes) {
  using Copy = void (*)(const void *, void *, int, const int32_t *);
  struct Member {
    const char *name;
    size_t bytes;
    Copy copy;
    std::vector<int> orders;
  };
  const Member members[] = {
      {"sse3 8", 8, DspFftBitReverseCopy_Sse3, {15, 16, 17}},
      {"sse2 8", 8, DspFftBitReverseCopy_Sse2, {15, 16}},
      {"sse3 8d", 8, DspFftBitReverseCopy8d_Sse3, {16, 17}},
      {"sse2 16", 16, DspFftBitReverseCopy16_Sse2, {15, 16}},
      {"sse3 4", 4, DspFftBitReverseCopy4_Sse3, {17, 18}},
      {"sse2 4", 4, DspFftBitReverseCopy4_Sse2, {16, 17}},
  };
  for (const Member &mem : members)
    for (int m : mem.orders) {
      const size_t n = size_t(1) << m, words = mem.bytes / 4;
      std::vector<int32_t> store(n / 4 + 1 + 16);
      int32_t *list = DspAlignUp32(store.data());
      DspFftBuildBitReverseIndex_Sse2(m, list);
      std::vector<uint32_t> x(n * words), expect(n * words);
      for (size_t i = 0; i < n; ++i)
        for (size_t w = 0; w < words; ++w) {
          x[i * words + w] = uint32_t(i * 4 + w);
          expect[Rev(uint32_t(i), m) * words + w] = uint32_t(i * 4 + w);
        }
      GuardedFloats out(n * words, 1);
      mem.copy(x.data(), out.Data(), int(n), list);
      EXPECT_EQ(std::memcmp(out.Data(), expect.data(), n * mem.bytes), 0) << mem.name << " m " << m;
      EXPECT_TRUE(out.Intact()) << mem.name;
    }
}

// The in-place reversal and the swap-pair kernel of both sets.
TEST(Sse23Permute, InPlaceAndSwapPairs) {
  for (int m : {3, 6, 12, 16}) {
    const size_t n = size_t(1) << m;
    std::vector<int32_t> store(n / 4 + 1 + 16), pairStore(n / 4 + 1 + 16);
    int32_t *list = DspAlignUp32(store.data()), *pairs = DspAlignUp32(pairStore.data());
    DspFftBuildBitReverseIndex_Sse2(m, list);
    DspFftBuildBitReversePairs_Sse2(m, pairs);
    std::vector<float> x(2 * n), expect(2 * n);
    for (size_t i = 0; i < n; ++i) {
      x[2 * i] = float(i);
      x[2 * i + 1] = -float(i);
      expect[2 * Rev(uint32_t(i), m)] = x[2 * i];
      expect[2 * Rev(uint32_t(i), m) + 1] = x[2 * i + 1];
    }
    for (auto inPlace : {DspFftBitReverseInPlace_Sse3, DspFftBitReverseInPlace_Sse2}) {
      std::vector<float> a(x);
      inPlace(a.data(), int(n), list);
      EXPECT_EQ(a, expect) << "m " << m;
    }
    for (auto swap : {DspFftSwapPairsInPlace_Sse3, DspFftSwapPairsInPlace_Sse2}) {
      std::vector<float> a(x);
      swap(a.data(), int(n), pairs);
      EXPECT_EQ(a, expect) << "m " << m;
    }
  }
}

// DspScale_Sse2 and DspScale_Sse3 take the branches of DspScale_Avx for the
// special factors (1 leaves NaN and infinities, +-0 writes +0, NaN spreads).
TEST(Sse23Scale, SpecialFactorsAsTheNewestVariant) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> x = {1.5f, -inf, nan, -0.0f, 3e38f, 1e-45f, 7.0f};
  for (float factor : {1.0f, 0.0f, -0.0f, nan, -2.0f, 0.25f}) {
    std::vector<float> want(x);
    ASSERT_EQ(DspScale_Avx(factor, want.data(), int(want.size())), DSP_OK);
    for (auto scale : {DspScale_Sse2, DspScale_Sse3}) {
      std::vector<float> got(x);
      ASSERT_EQ(scale(factor, got.data(), int(got.size())), DSP_OK);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), 4 * x.size()), 0) << "factor " << factor;
      if (factor == 0.0f) {
        for (float v : got) EXPECT_TRUE(SameBits(v, 0.0f));
      }
    }
  }
  float one = 1.0f;
  EXPECT_EQ(DspScale_Sse2(2.0f, nullptr, 0), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(DspScale_Sse2(2.0f, &one, 0), DSP_ERR_BAD_LENGTH);
  EXPECT_EQ(one, 1.0f);
}

}  // namespace
