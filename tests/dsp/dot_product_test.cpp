// Dot product: every variant agrees with a long-double reference at every
// length and alignment (to the rounding of its double-precision sum), reads
// nothing outside its inputs, and refuses bad arguments without writing.
#include "dsp_test_util.h"
#include "fake_cpu.h"

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::VariantScope;

// Compares DspDotProduct with a long-double sum in each variant this processor can run, then
// checks that refused calls leave the output alone.
TEST(DotProduct, MatchesLongDoubleReferenceInEveryVariant) {
  VariantScope scope;
  const std::vector<float> a = RandomFloats(9000, 11, -1.0f, 1.0f), b = RandomFloats(9000, 12, -1.0f, 1.0f);
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    for (int len : {1, 2, 3, 4, 5, 7, 8, 9, 17, 100, 1023, 8820}) {
      // The two inputs start at different offsets within 16 bytes, so at most one of them is
      // aligned.
      for (size_t off = 0; off < 4; ++off) {
        GuardedFloats x(size_t(len), off), y(size_t(len), (off + 1) % 4);
        long double want = 0;
        for (int i = 0; i < len; ++i) {
          x[i] = a[i];
          y[i] = b[i];
          // Widening before the multiplication keeps the product from being rounded to float.
          want += static_cast<long double>(a[i]) * b[i];
        }
        float got = -7.0f;
        ASSERT_EQ(DspDotProduct(x.Data(), y.Data(), len, &got), DSP_OK);
        // The tolerance is absolute up to a sum of 1 and relative above it: a sum of 30 allows
        // 3e-5. The guard zones hold NaNs, so an outside value added to the sum fails here.
        EXPECT_NEAR(got, static_cast<double>(want), 1e-6 * std::max(1.0, std::fabs(double(want))))
            << "variant " << v << " len " << len;
        EXPECT_TRUE(x.Intact() && y.Intact());
      }
    }
  }
}

TEST(DotProduct, ArgumentChecksWriteNothing) {
  VariantScope scope;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    float buf[4] = {1, 2, 3, 4};
    float out = 42.0f;
    EXPECT_EQ(DspDotProduct(nullptr, buf, 4, &out), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspDotProduct(buf, nullptr, 4, &out), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspDotProduct(buf, buf, 4, nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspDotProduct(nullptr, buf, 0, &out), DSP_ERR_NULL_POINTER);  // null is tested first
    EXPECT_EQ(DspDotProduct(buf, buf, 0, &out), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(DspDotProduct(buf, buf, -3, &out), DSP_ERR_BAD_LENGTH);
    EXPECT_EQ(out, 42.0f);
    ASSERT_EQ(DspDotProduct(buf, buf, 4, &out), DSP_OK);
    // 1 + 4 + 9 + 16 = 30, which a float holds exactly, so no tolerance is needed.
    EXPECT_EQ(out, 30.0f);
  }
}

}  // namespace
