// Complex magnitude and phase in every variant: values the kernels pin
// exactly, accuracy against double precision elsewhere, and the same answer
// wherever a value falls (head, blocks, tail) for the generic variant. The
// SIMD kernels start from the processor's reciprocal estimates, which differ
// between processor makers, so they are held to tolerances, never to bits.
#include "dsp_test_util.h"

#include <limits>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Entry = DspStatus (*)(const float *, float *, int);

// Null pointers are reported before a bad length, as the first call has both. A length of zero is
// an error and not an empty success, and a refused call leaves the output alone.
void CheckArgumentOrder(Entry entry) {
  float src[4] = {1, 2, 3, 4}, dst[2] = {9, 9};
  EXPECT_EQ(entry(nullptr, dst, 0), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(entry(src, nullptr, 1), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(entry(src, dst, 0), DSP_ERR_BAD_LENGTH);
  EXPECT_EQ(entry(src, dst, -2), DSP_ERR_BAD_LENGTH);
  EXPECT_EQ(dst[0], 9.0f);
}

TEST(Magnitude, AccurateAtEveryLengthAndAlignment) {
  const std::vector<float> src = RandomFloats(2 * 300, 11, -1e6f, 1e6f);
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const Entry mag = g_dspDispatch.magnitude[v];
    CheckArgumentOrder(mag);
    // The limits are relative errors. Correct rounding to a 24-bit float is off by at most 2^-24,
    // about 0.596e-7, so 0.6e-7 leaves the generic variant almost no slack.
    const double tol = v == DSP_VARIANT_GENERIC ? 0.6e-7 : 4e-7;  // generic: correctly rounded
    for (int len = 1; len <= 70; ++len) {
      for (size_t off = 0; off < 4; ++off) {
        // The input offsets run 0, 3, 2, 1 while the output offsets run 0, 1, 2, 3, so for two of
        // the four rounds the two sides are shifted differently.
        GuardedFloats in(size_t(2 * len), (off * 3) % 4), out(size_t(len), off);
        std::copy(src.begin(), src.begin() + 2 * len, in.Data());
        ASSERT_EQ(mag(in.Data(), out.Data(), len), DSP_OK);
        for (int i = 0; i < len; ++i) {
          const double want = std::hypot(double(src[2 * size_t(i)]), double(src[2 * size_t(i) + 1]));
          ASSERT_NEAR(out[size_t(i)] / want, 1.0, tol) << "variant " << v << " len " << len << " i " << i;
        }
        ASSERT_TRUE(in.Intact() && out.Intact());
      }
    }
  }
}

TEST(Magnitude, SpecialValues) {
  // The square is 2^-152, and the smallest subnormal float is 2^-149. The generic variant must
  // still return the true magnitude, while the SIMD kernels work with the vanished square and are
  // expected to give 0.
  const float tiny = std::ldexp(1.0f, -76);  // its square vanishes in single precision
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const Entry mag = g_dspDispatch.magnitude[v];
    // Each value alone (head or tail) and inside a block of eight.
    const struct {
      float re, im;
    } cases[] = {{0, 0}, {-0.0f, -0.0f}, {kNan, 1}, {1, kNan}, {3, 4}, {tiny, tiny}, {-kInf, 2}};
    for (const auto &c : cases) {
      std::vector<float> block(16, 1.5f), out(8);
      // Floats 6 and 7 are value 3 of the block, so its result is out[3]; the other seven values
      // stay (1.5, 1.5).
      block[6] = c.re;
      block[7] = c.im;
      ASSERT_EQ(mag(block.data(), out.data(), 8), DSP_OK);
      float single = -1;
      ASSERT_EQ(mag(block.data() + 6, &single, 1), DSP_OK);
      for (float got : {out[3], single}) {
        if (std::isnan(c.re) || std::isnan(c.im)) {
          EXPECT_TRUE(std::isnan(got)) << v;
        } else if (c.re == 0 && c.im == 0) {
          // Comparing bits tells +0 from -0: the magnitude of (-0, -0) has to be +0.
          EXPECT_TRUE(SameBits(got, 0.0f)) << v;
        } else if (c.re == tiny) {
          const float want = v == DSP_VARIANT_GENERIC ? float(std::hypot(double(tiny), double(tiny))) : 0.0f;
          EXPECT_EQ(got, want);
        } else if (std::isinf(c.re)) {
          // Only the generic variant is held to an infinite result; the SIMD kernels run this
          // input with their value left unchecked.
          if (v == DSP_VARIANT_GENERIC) {
            EXPECT_EQ(got, kInf);
          }
        } else {
          EXPECT_NEAR(got, 5.0f, 5.0f * 3e-7f) << v;
        }
      }
      // A value that forces the exact root takes its whole block along:
      // the seven neighbours come out correctly rounded.
      if (v != DSP_VARIANT_GENERIC && c.re == 0 && c.im == 0) {
        // The squares 2.25 and their sum 4.5 are exact in single precision, so the root is the
        // only rounding step and the neighbours can be compared bit for bit.
        const float exact = std::sqrt(1.5f * 1.5f + 1.5f * 1.5f);
        for (int i = 0; i < 8; ++i)
          if (i != 3) {
            EXPECT_TRUE(SameBits(out[size_t(i)], exact)) << i;
          }
      }
    }
  }
}

TEST(Phase, AccurateAndPositionIndependent) {
  const std::vector<float> src = RandomFloats(2 * 200, 12, -100.0f, 100.0f);
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const Entry phase = g_dspDispatch.phase[v];
    CheckArgumentOrder(phase);
    for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 33, 200}) {
      for (size_t off = 0; off < 4; ++off) {
        GuardedFloats in(size_t(2 * len), off), out(size_t(len), off);
        std::copy(src.begin(), src.begin() + 2 * len, in.Data());
        ASSERT_EQ(phase(in.Data(), out.Data(), len), DSP_OK);
        for (int i = 0; i < len; ++i) {
          const double want = std::atan2(double(src[2 * size_t(i) + 1]), double(src[2 * size_t(i)]));
          // The tolerance is absolute because angles stay within pi of zero. Floats near pi are
          // about 2.4e-7 apart, so the generic limit of 2.5e-7 is roughly one step there.
          ASSERT_NEAR(out[size_t(i)], want, v == DSP_VARIANT_GENERIC ? 2.5e-7 : 1e-6)
              << "variant " << v << " len " << len << " i " << i;
        }
        ASSERT_TRUE(in.Intact() && out.Intact());
      }
    }
    // One value repeated over head, blocks and tail gives one angle.
    std::vector<float> same(2 * 29 + 1);
    for (size_t i = 0; i < 29; ++i) {
      // The pairs begin at float 1, which takes the input off its natural alignment. A negative
      // real part also brings in the quadrant correction, so that step has to agree between head,
      // blocks and tail too.
      same[2 * i + 1] = -0.73f;
      same[2 * i + 2] = 0.2f;
    }
    std::vector<float> angles(30);
    ASSERT_EQ(phase(same.data() + 1, angles.data() + 1, 29), DSP_OK);
    // Output begins at angles[1], which serves as the reference; angles[0] is not written by the
    // call.
    for (size_t i = 2; i < 30; ++i) EXPECT_TRUE(SameBits(angles[i], angles[1])) << "variant " << v << " " << i;
  }
}

TEST(Phase, SpecialValuesOfTheSimdKernels) {
  // These are the floats nearest to pi and pi/2, since the results are compared bit for bit.
  const float pi = 3.14159274f, halfPi = 1.57079637f;
  const struct {
    // The zeros follow the atan2 convention: the sign of a zero imaginary part is kept, and a
    // negative or -0 real part turns it into pi with that sign. So (0, -0) gives -0, but (-0, -0)
    // gives -pi.
    float re, im, want;
  } cases[] = {
      {0.0f, 0.0f, 0.0f},    {0.0f, -0.0f, -0.0f},   {-0.0f, 0.0f, pi},    {-0.0f, -0.0f, -pi},
      {-5.0f, 0.0f, pi},     {-5.0f, -0.0f, -pi},    {0.0f, 2.0f, halfPi}, {-0.0f, 2.0f, halfPi},
      {0.0f, -2.0f, -halfPi}, {-1.0f, 0.0f, pi},     {0.0f, 1.0f, halfPi},
  };
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    const Entry phase = g_dspDispatch.phase[v];
    for (const auto &c : cases) {
      std::vector<float> block(16, 0.5f), out(8);
      // Floats 10 and 11 are value 5, in the second group of four, so the special case is met
      // inside a vector next to ordinary values.
      block[10] = c.re;
      block[11] = c.im;
      ASSERT_EQ(phase(block.data(), out.data(), 8), DSP_OK);
      EXPECT_TRUE(SameBits(out[5], c.want)) << "variant " << v << " (" << c.re << ", " << c.im << ") gave " << out[5];
    }
    for (float re : {kNan, 1.0f}) {
      // The first round has NaN as the real part and 1 as the imaginary part; the second has them
      // the other way round.
      float z[2] = {re, re == 1.0f ? kNan : 1.0f}, out = 0;
      ASSERT_EQ(phase(z, &out, 1), DSP_OK);
      EXPECT_TRUE(std::isnan(out)) << v;
    }
    const float quarter[6] = {1, 1, -1, 1, -1, -1};
    float q[3];
    ASSERT_EQ(phase(quarter, q, 3), DSP_OK);
    EXPECT_NEAR(q[0], M_PI / 4, 4e-7);
    EXPECT_NEAR(q[1], 3 * M_PI / 4, 8e-7);
    EXPECT_NEAR(q[2], -3 * M_PI / 4, 8e-7);
  }
}

}  // namespace

namespace {

// Kernels for other data layouts. They return no status, so a caller gets no report of a bad
// argument. In the scaled pair the length comes before the scale, and both are int, so swapping
// them would compile.
struct MoreKernels {
  DspCpuVariant variant;
  void (*splitFloat)(const float *, const float *, float *, int);
  void (*int16ToFloat)(const int16_t *, float *, int);
  void (*int16Scaled)(const int16_t *, int16_t *, int, int);
  void (*int32Scaled)(const int32_t *, int32_t *, int, int);
  void (*phaseSplit)(const float *, const float *, float *, int);
};

// The order must match the fields: the split magnitude and the split phase have the same type, and
// the compiler would not notice if they changed places.
#define DSP_MORE(Suffix, v)                                                                                \
  MoreKernels {                                                                                            \
    v, DspMagnitudeSplitKernel_##Suffix, DspMagnitudeInt16ToFloatKernel_##Suffix,                         \
        DspMagnitudeInt16ScaledKernel_##Suffix, DspMagnitudeInt32ScaledKernel_##Suffix,                   \
        DspPhaseSplitKernel_##Suffix                                                                       \
  }
const MoreKernels kMore[] = {DSP_MORE(Sse2, 1), DSP_MORE(Sse3, 2), DSP_MORE(Ssse3, 3), DSP_MORE(Sse41, 4),
                             DSP_MORE(Avx, 5)};
#undef DSP_MORE

TEST(MagnitudeOtherLayouts, ScaledIntegerKernelsRoundExactly) {
  for (const MoreKernels &k : kMore) {
    if (!dsptest::CanRun(k.variant)) continue;
    const struct {
      int16_t re, im;
      // The result is the magnitude times 2^-scale, rounded to the nearest integer with ties to
      // even and capped at 32767. With scale 1, 3 becomes 1.5 and gives 2, 5 becomes 2.5 and also
      // gives 2, and 7 becomes 3.5 and gives 4. A negative scale multiplies: (3, 4) with -2 gives
      // 5 * 4 = 20.
      int scale;
      int16_t want;
    } cases[] = {{3, 4, 0, 5},  {-32768, -32768, 0, 32767}, {3, 0, 1, 2},     {5, 0, 1, 2},  {7, 0, 1, 4},
                 {1, 0, 1, 0},  {-32768, 0, 17, 0},          {1000, 1000, 17, 0}, {3, 4, -2, 20}, {0, 0, -40, 0},
                 {1, 0, -20, 32767}, {-5, 12, 0, 13}};
    for (const auto &c : cases) {
      const int16_t src[2] = {c.re, c.im};
      int16_t out = -1;
      k.int16Scaled(src, &out, 1, c.scale);
      EXPECT_EQ(out, c.want) << "variant " << k.variant << " (" << c.re << ", " << c.im << ") scale " << c.scale;
    }
    // Against exact rounding over a sweep of values and scales, in blocks.
    std::vector<int16_t> src(2 * 1000), out(1000);
    std::mt19937 rng(5);
    for (auto &x : src) x = int16_t(int(rng() % 65536) - 32768);
    for (int scale : {0, 1, 3, 8, -1, -3}) {
      k.int16Scaled(src.data(), out.data(), 1000, scale);
      for (size_t i = 0; i < 1000; ++i) {
        const double exact = std::sqrt(double(src[2 * i]) * src[2 * i] + double(src[2 * i + 1]) * src[2 * i + 1]);
        // In the default rounding mode nearbyint sends ties to even, as the kernels must. The cap
        // matters for negative scales: at -3 a magnitude of 5000 becomes 40000 and is held at
        // 32767.
        const double want = std::min(32767.0, std::nearbyint(std::ldexp(exact, -scale)));
        ASSERT_EQ(out[i], int16_t(want)) << "variant " << k.variant << " scale " << scale << " i " << i;
      }
    }
    // With scale -1 the first pair comes to about 3.04e9, beyond the int32 range, and is capped;
    // the second has magnitude 25 and gives 50.
    const int32_t big[4] = {1 << 30, 1 << 30, -7, 24};
    int32_t got[2];
    k.int32Scaled(big, got, 2, -1);
    EXPECT_EQ(got[0], 2147483647);
    EXPECT_EQ(got[1], 50);
    k.int32Scaled(big + 2, got, 1, 1);
    EXPECT_EQ(got[0], 12);  // 12.5 goes to the even 12
  }
}

TEST(MagnitudeOtherLayouts, FloatKernelsMatchTheirReferences) {
  // A length of 37 is no multiple of 4 or 8, so values are left over after whole groups of either
  // size.
  const std::vector<float> re = RandomFloats(37, 21, -50.0f, 50.0f), im = RandomFloats(37, 22, -50.0f, 50.0f);
  for (const MoreKernels &k : kMore) {
    if (!dsptest::CanRun(k.variant)) continue;
    std::vector<float> mags(37), angles(37);
    k.splitFloat(re.data(), im.data(), mags.data(), 37);
    k.phaseSplit(re.data(), im.data(), angles.data(), 37);
    std::vector<float> pairs(74), interleaved(37);
    for (size_t i = 0; i < 37; ++i) {
      pairs[2 * i] = re[i];
      pairs[2 * i + 1] = im[i];
      ASSERT_NEAR(mags[i] / std::hypot(double(re[i]), double(im[i])), 1.0, 4e-7) << k.variant;
    }
    ASSERT_EQ(g_dspDispatch.phase[k.variant](pairs.data(), interleaved.data(), 37), DSP_OK);
    // Split and interleaved input must lead to identical bits within a variant, so a change to the
    // phase arithmetic has to reach both kernels.
    for (size_t i = 0; i < 37; ++i) EXPECT_TRUE(SameBits(angles[i], interleaved[i])) << k.variant << " " << i;

    // Zero, a square that underflows, and a subnormal square (its exact root).
    const float small[3] = {0.0f, std::ldexp(1.0f, -76), std::ldexp(1.0f, -70)}, imz[3] = {0.0f, 0.0f, 0.0f};
    float z[3];
    k.splitFloat(small, imz, z, 3);
    EXPECT_TRUE(SameBits(z[0], 0.0f));
    EXPECT_EQ(z[1], 0.0f);
    // The square 2^-140 is a subnormal that a float holds exactly, so its root is exact. This
    // holds only while subnormals are kept; flushing them to zero would give 0.
    EXPECT_EQ(z[2], std::ldexp(1.0f, -70));

    // The squares of the last pair add up to 2^31, one more than a signed 32-bit integer can hold.
    // The float result is not capped as in the scaled kernel, so about 46340.95 is expected.
    const int16_t ints[6] = {0, 0, 3, 4, -32768, -32768};
    float f[3];
    k.int16ToFloat(ints, f, 3);
    EXPECT_TRUE(SameBits(f[0], 0.0f));
    EXPECT_NEAR(f[1], 5.0f, 5e-6f);
    EXPECT_NEAR(f[2], 46340.95f, 0.02f);
  }
  const double dre[3] = {3, -1e200, 0}, dim[3] = {4, 1e200, -0.0};
  // The same three values as in dre and dim, interleaved. For the second one the squares reach
  // 1e400, far above the double limit of about 1.8e308, although the true magnitude of 1.4e200
  // would fit.
  const double dpairs[6] = {3, 4, -1e200, 1e200, 0, -0.0};
  for (auto kernel : {DspMagnitudeDoubleKernel_Sse2, DspMagnitudeDoubleKernel_Ssse3, DspMagnitudeDoubleKernel_Avx}) {
    double out[3];
    kernel(dpairs, out, 3);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_TRUE(std::isinf(out[1]));  // no special cases: the square overflows
    EXPECT_EQ(out[2], 0.0);
  }
  double out[3];
  DspMagnitudeSplitDoubleKernel_Sse41(dre, dim, out, 3);
  EXPECT_EQ(out[0], 5.0);
}

}  // namespace
