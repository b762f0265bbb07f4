// Multiply, copy, zero fill and scaling: every variant gives the same bits as
// the scalar reference at every length and alignment, writes nothing outside
// its destination, and reports bad arguments before touching memory.
#include "dsp_test_util.h"
#include "fake_cpu.h"

#include <limits>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using dsptest::VariantScope;

// Runs each operation on guarded buffers at many lengths and offsets, compares the result with a
// plain scalar loop or the source bytes, then checks the guard zones. Multiply goes through the
// public entry after scope.Use selects a variant; copy, zero and scale are called straight from
// that variant's row in g_dspHelpers. Two tests change global state: one swaps the allocation
// hooks and puts them back, the other installs a fake processor to reach the streaming stores. The
// lengths here cluster around multiples of 4, 8 and 16, where vector loops hand over to their
// tails.
const int kLengths[] = {1, 2, 3, 7, 8, 9, 10, 11, 12, 15, 16, 17, 19, 31, 33, 64, 100, 1000, 4097};

TEST(Multiply, BitIdenticalToScalarProductsInEveryVariant) {
  VariantScope scope;
  // Values with awkward products: subnormal results, overflow, NaN and signed zeros.
  std::vector<float> a = RandomFloats(4200, 1, -1e20f, 1e20f), b = RandomFloats(4200, 2, -1e-20f, 1e-20f);
  a[3] = std::numeric_limits<float>::quiet_NaN();
  a[5] = -0.0f;
  b[7] = std::numeric_limits<float>::infinity();
  // 3e38 times 10 exceeds the float range, so element 9 must become infinity. Lengths of 10 and
  // more reach it.
  a[9] = 3e38f;
  b[9] = 10.0f;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    for (int len : kLengths) {
      for (size_t offA = 0; offA < 4; ++offA) {
        for (size_t offDst = 0; offDst < 4; ++offDst) {
          // Derives the third offset from the other two, so 16 combinations run instead of 64
          // while y still takes all four offsets: offA = 1 and offDst = 2 give 3.
          const size_t offB = (offA + offDst) % 4;
          GuardedFloats x(size_t(len), offA), y(size_t(len), offB), d(size_t(len), offDst);
          for (int i = 0; i < len; ++i) {
            x[i] = a[i];
            y[i] = b[i];
          }
          ASSERT_EQ(DspMultiply(x.Data(), y.Data(), d.Data(), len), DSP_OK);
          for (int i = 0; i < len; ++i)
            ASSERT_TRUE(SameBits(d[i], a[i] * b[i])) << "variant " << v << " len " << len << " i " << i;
          ASSERT_TRUE(d.Intact() && x.Intact() && y.Intact()) << "variant " << v << " len " << len;
        }
      }
    }
  }
}

TEST(Multiply, InPlaceAndArgumentChecks) {
  VariantScope scope;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    std::vector<float> x = RandomFloats(37, 3), w = RandomFloats(37, 4), want(37);
    // Must be computed before the call, which overwrites x. The length 37 leaves one element over
    // after groups of four.
    for (int i = 0; i < 37; ++i) want[i] = x[i] * w[i];
    ASSERT_EQ(DspMultiply(x.data(), w.data(), x.data(), 37), DSP_OK);
    for (int i = 0; i < 37; ++i) EXPECT_TRUE(SameBits(x[i], want[i]));

    float buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(DspMultiply(nullptr, buf, buf, 4), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspMultiply(buf, nullptr, buf, 4), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspMultiply(buf, buf, nullptr, 0), DSP_ERR_NULL_POINTER);  // null is tested first
    EXPECT_EQ(DspMultiply(buf, buf, buf, 0), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(DspMultiply(buf, buf, buf, -3), DSP_ERR_BAD_LENGTH);
    // Every rejected call above had buf as an argument, mostly as the destination; the last
    // element shows it wasn't written.
    EXPECT_EQ(buf[3], 4.0f);
  }
}

TEST(AlignedMemory, AlignmentLimitsAndFailure) {
  for (int size : {1, 3, 32, 33, 4096, 1 << 20}) {
    void *p = DspAlloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    std::memset(p, 0xAB, size_t(size));  // the whole block is ours (ASan checks)
    DspFree(p);
  }
  // Sizes of zero or less give null, not a minimal block, and freeing null is allowed.
  EXPECT_EQ(DspAlloc(0), nullptr);
  EXPECT_EQ(DspAlloc(-1), nullptr);
  DspFree(nullptr);

  // The hooks are global, so the saved copy must go back before anything else allocates.
  const DspMemoryHooks saved = g_dspMemoryHooks;
  g_dspMemoryHooks.allocate = [](size_t) -> void * { return nullptr; };
  // A failed allocation has to come out as null, not as a pointer already adjusted for alignment.
  EXPECT_EQ(DspAlloc(64), nullptr);
  g_dspMemoryHooks = saved;
}

// ---- copy, zero, scale -------------------------------------------------------

// Byte buffer with guards, data at a chosen offset from a 64-byte boundary.
struct GuardedBytes {
  // The 256 spare bytes cover rounding up (at most 63) and the 64-byte front guard, so at least
  // 129 guard bytes remain behind the data.
  explicit GuardedBytes(size_t n, size_t offset) : n(n), storage(n + offset + 256, 0xEE) {
    // Rounds up to a multiple of 64: address 100 becomes 163, and clearing the low six bits gives
    // 128.
    base = reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63));
    data = base + 64 + offset;
    std::fill(storage.begin(), storage.end(), 0xEE);
  }
  // Scans from the start of the storage, so the gap made by the offset counts as guard too.
  bool Intact() const {
    for (const unsigned char *p = storage.data(); p < data; ++p)
      if (*p != 0xEE) return false;
    for (const unsigned char *p = data + n; p < storage.data() + storage.size(); ++p)
      if (*p != 0xEE) return false;
    return true;
  }
  size_t n;
  std::vector<unsigned char> storage;
  unsigned char *base;
  // Points into storage, as base does. A copied object would still point at the original's bytes,
  // so use these buffers where they are built.
  unsigned char *data;
};

void FillPattern(unsigned char *p, size_t n, uint32_t seed) {
  // i * 131 modulo 256 repeats every 256 bytes; adding i >> 8 makes the next block differ. Byte
  // 256 is thus one more than byte 0, and a copy displaced by a whole block is noticed.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>((i * 131u + seed * 7u + (i >> 8)) & 0xFF);
}

TEST(CopyBytes, ExactAtEveryLengthAndOffset) {
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const auto copy = g_dspHelpers[v].copyBytes;
    if (!copy) continue;  // the generic variant has no copy
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 200; ++n) lengths.push_back(n);
    for (size_t n : {255, 256, 511, 512, 513, 4095, 4096, 4099, 70000}) lengths.push_back(n);
    for (size_t n : lengths) {
      // Short lengths try all 256 offset pairs; longer ones use four offsets, 4 bytes apart, to
      // limit the run time.
      const size_t offsets = n <= 200 ? 16 : 4;
      for (size_t so = 0; so < offsets; ++so) {
        for (size_t dof = 0; dof < offsets; ++dof) {
          // n % 3 moves the destination off the 4-byte grid for some lengths: 4096 leaves 1, so
          // its offsets are 1, 5, 9 and 13.
          GuardedBytes src(n, so * (16 / offsets)), dst(n, dof * (16 / offsets) + (n % 3));
          FillPattern(src.data, n, uint32_t(n + so));
          ASSERT_EQ(copy(src.data, dst.data, int(n)), DSP_OK);
          ASSERT_EQ(std::memcmp(src.data, dst.data, n), 0) << "variant " << v << " n " << n;
          ASSERT_TRUE(dst.Intact()) << "variant " << v << " n " << n << " offsets " << so << "," << dof;
        }
      }
    }
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {};
    EXPECT_EQ(copy(a, b, 0), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(copy(a, b, -1), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(copy(nullptr, b, 8), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(copy(a, nullptr, 8), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(b[0], 0);
  }
}

TEST(ZeroBytes, ExactAtEveryLengthAndOffset) {
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    // No null test as for copy: every variant, the generic one included, must supply this
    // function.
    const auto zero = g_dspHelpers[v].zeroBytes;
    for (size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 1000, 4097}) {
      for (size_t off = 0; off < 16; ++off) {
        GuardedBytes b(n, off);
        // A nonzero fill, so the zeros found afterwards can only come from the call.
        std::memset(b.data, 0x5A, n);
        ASSERT_EQ(zero(b.data, int(n)), DSP_OK);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(b.data[i], 0) << "variant " << v << " n " << n;
        ASSERT_TRUE(b.Intact()) << "variant " << v << " n " << n << " off " << off;
      }
    }
    float f[3] = {1, 2, 3};
    // zeroFloats counts floats, whereas zeroBytes counts bytes.
    EXPECT_EQ(g_dspHelpers[v].zeroFloats(f, 1), DSP_OK);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 2.0f);  // len 1 writes exactly 4 bytes
    EXPECT_EQ(zero(nullptr, 4), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(zero(f, 0), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(g_dspHelpers[v].zeroFloats(nullptr, 1), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(g_dspHelpers[v].zeroFloats(f, -1), DSP_ERR_BAD_LENGTH);
  }
}

// Long copies and fills on a processor of the reference maker that reports a
// 1 MiB cache take the streaming stores; the result must not change.
TEST(CopyAndZero, StreamingPathGivesTheSameBytes) {
  VariantScope scope;
  dsptest::FakeCpu cpu;
  cpu.leaf1[3] = 1u << 26;
  cpu.leaf2[0] = 0x00000001u | (0x7Cu << 8);  // 1 MiB
  cpu.Install();
  // Confirms that the fake processor took effect; without it the lengths below might not reach the
  // streaming stores.
  ASSERT_EQ(DspStreamingCacheBytes(), 1 << 20);
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    // Exactly the reported cache size, and a longer length with an odd tail of 77 bytes.
    for (size_t n : {size_t(1) << 20, (size_t(3) << 19) + 77}) {
      for (size_t off : {0, 4, 7}) {
        if (const auto copy = g_dspHelpers[v].copyBytes) {
          // Offsets 0, 4 and 7 become 0, 12 and 5, so source and destination are also misaligned
          // relative to each other.
          GuardedBytes src(n, off), dst(n, (off * 3) % 16);
          FillPattern(src.data, n, uint32_t(off));
          ASSERT_EQ(copy(src.data, dst.data, int(n)), DSP_OK);
          ASSERT_EQ(std::memcmp(src.data, dst.data, n), 0) << "variant " << v << " n " << n;
          ASSERT_TRUE(dst.Intact());
        }
        GuardedBytes z(n, off);
        std::memset(z.data, 0x33, n);
        ASSERT_EQ(g_dspHelpers[v].zeroBytes(z.data, int(n)), DSP_OK);
        ASSERT_EQ(std::count(z.data, z.data + n, 0), std::ptrdiff_t(n)) << "variant " << v;
        ASSERT_TRUE(z.Intact());
      }
    }
  }
}

TEST(Scale, BitIdenticalProductsAndSpecialFactors) {
  std::vector<float> src = RandomFloats(300000, 5, -1e30f, 1e30f);
  src[1] = std::numeric_limits<float>::quiet_NaN();
  src[2] = -0.0f;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const auto scale = g_dspHelpers[v].scale;
    // 262200 floats are 1048800 bytes, slightly more than 1 MiB.
    for (int len : {1, 3, 10, 11, 12, 19, 64, 1001, 262200}) {
      for (size_t off = 0; off < 4; ++off) {
        // 0.3 isn't exact in binary and forces rounding; -7.5e8 overflows to infinity for inputs
        // beyond about 4.5e29 in magnitude.
        for (float factor : {0.3f, -7.5e8f, 1e-30f}) {
          GuardedFloats b(size_t(len), off);
          std::copy(src.begin(), src.begin() + len, b.Data());
          ASSERT_EQ(scale(factor, b.Data(), len), DSP_OK);
          for (int i = 0; i < len; ++i)
            ASSERT_TRUE(SameBits(b[i], src[size_t(i)] * factor)) << "variant " << v << " len " << len;
          ASSERT_TRUE(b.Intact());
        }
      }
    }
    // Factor 1 leaves the bits alone (a NaN stays the same NaN); factor 0 writes +0 over everything.
    std::vector<float> b(src.begin(), src.begin() + 20);
    ASSERT_EQ(scale(1.0f, b.data(), 20), DSP_OK);
    EXPECT_EQ(std::memcmp(b.data(), src.data(), 80), 0);
    // A plain product wouldn't pass here: NaN times 0 stays NaN and a negative value times 0 gives
    // -0.
    ASSERT_EQ(scale(0.0f, b.data(), 20), DSP_OK);
    for (float x : b) EXPECT_TRUE(SameBits(x, 0.0f));
    // Sets a finite value first, so the NaN found afterwards comes from the factor.
    b[0] = 2.0f;
    ASSERT_EQ(scale(std::numeric_limits<float>::quiet_NaN(), b.data(), 1), DSP_OK);
    EXPECT_TRUE(std::isnan(b[0]));
    EXPECT_EQ(scale(2.0f, nullptr, 1), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(scale(2.0f, b.data(), 0), DSP_ERR_BAD_LENGTH);
  }
}

}  // namespace
