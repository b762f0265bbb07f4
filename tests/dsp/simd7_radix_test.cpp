// Complex radix passes and bit-reversal permutations of variants 3 to 5,
// called directly: against a double-precision DFT and the reference
// permutation, and the bit identities between buffer cases, between the fused
// and the separate kernel, and between the forward and inverse twins.
#include "simd7_test_util.h"

#include <cstring>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::Cd;
using simd7test::RadixTables;
using simd7test::RefDft;
using simd7test::RelError;
using simd7test::Rev;
using simd7test::Tolerance;

// Compares bytes, not values: count is in floats of 4 bytes, +0 and -0 count as different, and
// NaNs match only with the same payload. That is what the bit-identity checks need, where a float
// comparison would be too lenient.
bool SameFloats(const float *a, const float *b, size_t count) { return std::memcmp(a, b, count * 4) == 0; }

// Flips the sign of the odd floats of points interleaved pairs, in place. A sign flip is exact, so
// using it around a transform adds no rounding and bitwise comparison stays possible.
void Conjugate(float *p, size_t points) {
  for (size_t k = 0; k < points; ++k) p[2 * k + 1] = -p[2 * k + 1];
}

// Every buffer case of the fused kernel gives the same bits, matching the
// DFT: distinct aligned buffers (work untouched), in place, destination off by
// 8 bytes, source off by 4 bytes. The inverse equals the conjugated forward
// transform of the conjugated input, bit for bit.
TEST(Simd7Radix, FusedKernelEveryBufferCase) {
  for (int m = 3; m <= 17; ++m) {
    const size_t n = size_t(1) << m;
    RadixTables t(m);
    const std::vector<float> x = RandomFloats(2 * n, uint32_t(100 + m));
    const auto ref = RefDft(simd7test::ToComplex(x.data(), n));

    GuardedFloats src(2 * n), dst(2 * n), work(2 * n);
    std::copy(x.begin(), x.end(), src.Data());
    // The sentinel shows that the aligned out-of-place case never writes to work. It has to be
    // checked before the later calls, which get the same buffer as scratch and may overwrite it.
    std::fill(work.Data(), work.Data() + 2 * n, 123.0f);
    DspFftPermuteRadixFwd_Avx(src.Data(), dst.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    EXPECT_LE(RelError(dst.Data(), ref), Tolerance(m)) << "m " << m;
    EXPECT_TRUE(std::all_of(work.Data(), work.Data() + 2 * n, [](float v) { return v == 123.0f; })) << m;
    EXPECT_TRUE(SameFloats(src.Data(), x.data(), 2 * n));

    // The second argument shifts the data by whole floats: 2 gives the destination off by 8 bytes,
    // 1 the source off by 4.
    GuardedFloats inPlace(2 * n), shiftedDst(2 * n, 2), shiftedSrc(2 * n, 1), out2(2 * n);
    std::copy(x.begin(), x.end(), inPlace.Data());
    std::copy(x.begin(), x.end(), shiftedSrc.Data());
    // Each buffer case runs through a different build where possible, so comparing with dst ties
    // the SSE4.1, SSSE3 and AVX entries together as well as the alignments.
    DspFftPermuteRadixFwd_Sse41(inPlace.Data(), inPlace.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    DspFftPermuteRadixFwd_Ssse3(src.Data(), shiftedDst.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    DspFftPermuteRadixFwd_Avx(shiftedSrc.Data(), out2.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    EXPECT_TRUE(SameFloats(inPlace.Data(), dst.Data(), 2 * n)) << "in place, m " << m;
    EXPECT_TRUE(SameFloats(shiftedDst.Data(), dst.Data(), 2 * n)) << "dst off by 8, m " << m;
    EXPECT_TRUE(SameFloats(out2.Data(), dst.Data(), 2 * n)) << "src off by 4, m " << m;

    // Inverse twin.
    GuardedFloats inv(2 * n), conj(2 * n);
    // Uses the identity inverse(x) = conj(forward(conj(x))), with no 1/n factor on either side.
    // The order matters: conjugate the input, transform, then conjugate the result. Running in
    // place is fine here, as that case was compared with dst above.
    std::copy(x.begin(), x.end(), conj.Data());
    Conjugate(conj.Data(), n);
    DspFftPermuteRadixInv_Avx(src.Data(), inv.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    DspFftPermuteRadixFwd_Avx(conj.Data(), conj.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    Conjugate(conj.Data(), n);
    EXPECT_TRUE(SameFloats(inv.Data(), conj.Data(), 2 * n)) << "inverse, m " << m;
    // The bit comparison only ties the inverse to the forward kernel; this one checks it
    // independently against a double-precision inverse DFT, selected by the true argument.
    EXPECT_LE(RelError(inv.Data(), RefDft(simd7test::ToComplex(x.data(), n), true)), Tolerance(m));

    // Guard zones are checked once, after all calls, so a stray write by any of them shows up
    // here.
    for (GuardedFloats *g : {&src, &dst, &work, &inPlace, &shiftedDst, &shiftedSrc, &out2, &inv, &conj})
      EXPECT_TRUE(g->Intact()) << "m " << m;
  }
}

// The separate kernel on bit-reversed data gives the fused kernel's bits;
// flag 0 leaves the same values in the blocked split layout; a buffer off by
// 4 or 8 bytes gives the same bits.
TEST(Simd7Radix, SeparateKernelEqualsFused) {
  for (int m = 5; m <= 17; ++m) {
    const size_t n = size_t(1) << m;
    RadixTables t(m);
    const std::vector<float> x = RandomFloats(2 * n, uint32_t(200 + m));
    GuardedFloats fused(2 * n), work(2 * n);
    DspFftPermuteRadixFwd_Avx(x.data(), fused.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    // The separate kernel expects its input already permuted, so the reversal is done by hand,
    // without the library's own permutation. For m = 5, point 1 comes from point 16: rev[2] and
    // rev[3] take x[32] and x[33].
    std::vector<float> rev(2 * n);
    for (size_t j = 0; j < n; ++j) {
      rev[2 * j] = x[2 * Rev(uint32_t(j), m)];
      rev[2 * j + 1] = x[2 * Rev(uint32_t(j), m) + 1];
    }
    for (size_t offset : {0, 1, 2}) {
      for (int flag : {1, 0}) {
        GuardedFloats buf(2 * n, offset);
        std::copy(rev.begin(), rev.end(), buf.Data());
        DspFftRadixPassesFwd_Sse41(buf.Data(), int(n), t.Twiddles(), work.Data(), flag);
        // A copy is needed because the regrouping below reads buf while it writes got. With flag 1
        // the output is already interleaved and got is compared as it is.
        std::vector<float> got(buf.Data(), buf.Data() + 2 * n);
        if (flag == 0)  // blocked split: four real parts, four imaginary parts
          for (size_t g = 0; g < n; g += 4)
            for (size_t l = 0; l < 4; ++l) {
              // Worked case g = 4, l = 1, which is point 5: the real part comes from buf[9], the
              // imaginary part from buf[13], and they go to got[10] and got[11].
              got[2 * (g + l)] = buf[2 * g + l];
              got[2 * (g + l) + 1] = buf[2 * g + 4 + l];
            }
        EXPECT_TRUE(SameFloats(got.data(), fused.Data(), 2 * n))
            << "m " << m << " offset " << offset << " flag " << flag;
        EXPECT_TRUE(buf.Intact());
      }
    }
    // Inverse separate kernel against the inverse fused one.
    GuardedFloats invFused(2 * n), invSep(2 * n);
    DspFftPermuteRadixInv_Ssse3(x.data(), invFused.Data(), int(n), t.Twiddles(), t.List(), work.Data());
    // The inverse passes take the same bit-reversed order as the forward ones, so rev serves both.
    std::copy(rev.begin(), rev.end(), invSep.Data());
    DspFftRadixPassesInv_Ssse3(invSep.Data(), int(n), t.Twiddles(), work.Data(), 1);
    EXPECT_TRUE(SameFloats(invSep.Data(), invFused.Data(), 2 * n)) << "inverse m " << m;
  }
}

// A unit impulse at point 0 has the value 1 in every bin. All other inputs are zero, so no
// rounding occurs and exact equality is fair; EXPECT_EQ still accepts a zero of either sign.
TEST(Simd7Radix, ImpulseAndSmallestSizes) {
  for (int m : {3, 4, 5, 6}) {
    const size_t n = size_t(1) << m;
    RadixTables t(m);
    // The 8 extra floats leave room to round the work pointer up to a 32-byte boundary, which
    // skips at most 7 floats.
    std::vector<float> x(2 * n, 0.0f), out(2 * n), work(2 * n + 8);
    x[0] = 1.0f;
    float *w = DspAlignUp32(work.data());
    DspFftPermuteRadixFwd_Avx(x.data(), out.data(), int(n), t.Twiddles(), t.List(), w);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(out[2 * k], 1.0f) << m << " " << k;
      EXPECT_EQ(out[2 * k + 1], 0.0f) << m << " " << k;
    }
  }
}

// Elements tagged with their index, so any permutation is visible.
std::vector<float> Tagged(size_t n) {
  std::vector<float> v(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // Real and imaginary parts get distinct values, so swapped or mixed halves show too: element 3
    // becomes 3 and -3.5. At the largest size, 2^17 points, these values are still exact in a
    // float.
    v[2 * i] = float(i);
    v[2 * i + 1] = -float(i) - 0.5f;
  }
  return v;
}

TEST(Simd7Permute, IndexListReversalIsTheBitReversal) {
  for (int m : {3, 4, 5, 6, 10, 15, 16, 17}) {
    const size_t n = size_t(1) << m;
    RadixTables t(m);
    const int32_t *list = m == 3 ? nullptr : t.List();  // 8 points read no list
    const std::vector<float> x = Tagged(n);
    std::vector<float> expect(2 * n);
    for (size_t i = 0; i < n; ++i) {
      // With m = 3, element 1 moves to place 4, so expect[8] takes x[2].
      expect[2 * Rev(uint32_t(i), m)] = x[2 * i];
      expect[2 * Rev(uint32_t(i), m) + 1] = x[2 * i + 1];
    }
    for (size_t offset : {0, 1, 2, 3}) {
      // Source and destination get different offsets in each round, from (1, 0) to (0, 3), so the
      // copy cannot rely on both sharing an alignment.
      GuardedFloats a(2 * n, offset), src(2 * n, (offset + 1) % 4), b(2 * n, offset);
      std::copy(x.begin(), x.end(), a.Data());
      std::copy(x.begin(), x.end(), src.Data());
      DspFftBitReverseInPlace_Avx(a.Data(), int(n), list);
      DspFftBitReverseCopy_Sse41(src.Data(), b.Data(), int(n), list);
      EXPECT_TRUE(SameFloats(a.Data(), expect.data(), 2 * n)) << "in place m " << m << " offset " << offset;
      EXPECT_TRUE(SameFloats(b.Data(), expect.data(), 2 * n)) << "copy m " << m << " offset " << offset;
      EXPECT_TRUE(SameFloats(src.Data(), x.data(), 2 * n));
      // Bit reversal is its own inverse. This call works on the already permuted a and must bring
      // back x, here with another build than the first pass.
      DspFftBitReverseInPlace_Ssse3(a.Data(), int(n), list);
      EXPECT_TRUE(SameFloats(a.Data(), x.data(), 2 * n)) << "twice, m " << m;
      EXPECT_TRUE(a.Intact() && b.Intact() && src.Intact());
    }
  }
}

TEST(Simd7Permute, SwapPairsIsTheBitReversal) {
  for (int m : {0, 1, 2, 3, 4, 6, 9, 12}) {
    const size_t n = size_t(1) << m;
    // Room for n / 4 + 1 entries plus 16 spare ones, of which aligning to 32 bytes uses at most 7.
    std::vector<int32_t> store(n / 4 + 1 + 16);
    int32_t *list = DspAlignUp32(store.data());
    DspFftBuildBitReversePairs_Ssse3(m, list);
    const std::vector<float> x = Tagged(n);
    // For 1 and 2 points reversal moves nothing, so the expectation stays a plain copy of x. The
    // call below passes a null list for these sizes, which checks that none is needed.
    std::vector<float> expect(x);
    if (m >= 2)
      for (size_t i = 0; i < n; ++i) {
        expect[2 * Rev(uint32_t(i), m)] = x[2 * i];
        expect[2 * Rev(uint32_t(i), m) + 1] = x[2 * i + 1];
      }
    for (size_t offset : {0, 1, 2}) {
      GuardedFloats a(2 * n, offset);
      std::copy(x.begin(), x.end(), a.Data());
      DspFftSwapPairsInPlace_Avx(a.Data(), int(n), m >= 2 ? list : nullptr);
      EXPECT_TRUE(SameFloats(a.Data(), expect.data(), 2 * n)) << "m " << m << " offset " << offset;
      EXPECT_TRUE(a.Intact());
    }
  }
}

// The members for 4-, 8- and 16-byte elements, in place and out of place,
// by both methods: each is the bit-reversal permutation of whole elements.
TEST(Simd7Permute, EveryElementSizeAndForm) {
  using InPlace = void (*)(void *, int, const int32_t *);
  using Copy = void (*)(const void *, void *, int, const int32_t *);
  // One permutation routine with its element size and list kind. pairs selects the builder of the
  // list, and the two kinds are not interchangeable; copy is null where the table has no
  // out-of-place form.
  struct Member {
    const char *name;
    size_t bytes;
    bool pairs;
    InPlace inPlace;
    Copy copy;
  };
  const Member members[] = {
      {"index 8d", 8, false, DspFftBitReverseInPlace8d_Avx, DspFftBitReverseCopy8d_Avx},
      {"index 4", 4, false, DspFftBitReverseInPlace4_Sse41, DspFftBitReverseCopy4_Sse41},
      {"index 16", 16, false, DspFftBitReverseInPlace16_Ssse3, DspFftBitReverseCopy16_Ssse3},
      {"pairs 8 mmx", 8, true, DspFftSwapPairsInPlace8Mmx_Avx, DspFftSwapPairsCopy8_Avx},
      {"pairs 8 alt", 8, true, DspFftSwapPairsInPlace8Alt_Sse41, nullptr},
      {"pairs 4", 4, true, DspFftSwapPairsInPlace4_Ssse3, DspFftSwapPairsCopy4_Ssse3},
      {"pairs 4 alt", 4, true, DspFftSwapPairsInPlace4Alt_Avx, nullptr},
      {"pairs 16", 16, true, DspFftSwapPairsInPlace16_Sse41, nullptr},
  };
  for (const Member &mem : members) {
    // The swap-pair members are run from a single point up, the index-list ones from 8 points.
    for (int m = mem.pairs ? 0 : 3; m <= 12; ++m) {
      const size_t n = size_t(1) << m;
      std::vector<int32_t> store(n / 4 + 1 + 16);
      int32_t *list = DspAlignUp32(store.data());
      if (mem.pairs)
        DspFftBuildBitReversePairs_Ssse3(m, list);
      else
        DspFftBuildBitReverseIndex_Ssse3(m, list);
      const size_t words = mem.bytes / 4;  // element i: words of value i * 16 + w
      std::vector<uint32_t> x(n * words), expect(n * words);
      for (size_t i = 0; i < n; ++i)
        for (size_t w = 0; w < words; ++w) {
          // The factor 16 keeps every word unique, as an element has at most 4 words: 16-byte
          // element 2 holds 32 to 35. Read as floats these patterns are denormals, so the data is
          // moved with memcpy and compared as bytes.
          x[i * words + w] = uint32_t(i * 16 + w);
          // Below 4 points the permutation is the identity, so Rev is not called for 0 or 1 bits.
          const size_t r = (mem.pairs && n < 4) ? i : Rev(uint32_t(i), m);
          expect[r * words + w] = uint32_t(i * 16 + w);
        }
      for (size_t offset : {0, 1}) {  // whole floats off the 16-byte boundary
        // The buffers are sized in floats, one per 4-byte word. The destination of the copy sits 2
        // floats further along than the in-place buffer, at 8 or 12 bytes.
        GuardedFloats a(n * words, offset), b(n * words, offset + 2);
        std::memcpy(a.Data(), x.data(), n * mem.bytes);
        mem.inPlace(a.Data(), int(n), list);
        EXPECT_EQ(std::memcmp(a.Data(), expect.data(), n * mem.bytes), 0) << mem.name << " in place, m " << m;
        if (mem.copy) {
          mem.copy(x.data(), b.Data(), int(n), list);
          EXPECT_EQ(std::memcmp(b.Data(), expect.data(), n * mem.bytes), 0) << mem.name << " copy, m " << m;
        }
        // For members without a copy form b was never written, and its check passes trivially.
        EXPECT_TRUE(a.Intact() && b.Intact()) << mem.name;
      }
    }
  }
}

}  // namespace
