// The inverse real FFT at the largest orders (2^24 to 2^27 points) in every
// variant: forward then inverse gives the input back. Several GiB of memory
// and minutes under the sanitizers: run by hand (ctest -L manual), not in CI.
#include "dsp_test_util.h"
#include "simd7_fft.h"

#include <algorithm>

namespace {

struct Driver {
  const char *name;
  DspStatus (*create)(DspRealFftSpec **, int, int, int);
  DspStatus (*forward)(const float *, float *, const DspRealFftSpec *, void *);
  DspStatus (*inverse)(const float *, float *, const DspRealFftSpec *, void *);
};

const Driver kDrivers[] = {
    {"generic", DspRealFftCreate_Generic, DspRealFftForwardImpl_Generic, DspRealFftInverseImpl_Generic},
    {"sse2", DspRealFftCreate_Sse2, DspRealFftForwardImpl_Sse2, DspRealFftInverseImpl_Sse2},
    {"sse3", DspRealFftCreate_Sse3, DspRealFftForwardImpl_Sse3, DspRealFftInverseImpl_Sse3},
    {"ssse3", DspRealFftCreate_Ssse3, DspRealFftForwardImpl_Ssse3, DspRealFftInverseImpl_Ssse3},
    {"sse41", DspRealFftCreate_Sse41, DspRealFftForwardImpl_Sse41, DspRealFftInverseImpl_Sse41},
    {"avx", DspRealFftCreate_Avx, DspRealFftForwardImpl_Avx, DspRealFftInverseImpl_Avx},
};

TEST(RealFftInverseLarge, LargestOrdersRoundTrip) {
  for (int order = 24; order <= kDspMaxFftOrder; ++order) {
    const size_t N = size_t(1) << order;
    const std::vector<float> x = dsptest::RandomFloats(N, uint32_t(order));
    for (const Driver &d : kDrivers) {
      // Unscaled on even orders, 1/sqrt(N) each way on odd ones.
      const int flag = order % 2 ? DSP_FFT_SCALE_BY_SQRT_N : DSP_FFT_NO_SCALE;
      SCOPED_TRACE(testing::Message() << d.name << " order " << order);
      DspRealFftSpec *spec = nullptr;
      ASSERT_EQ(d.create(&spec, order, flag, 1), DSP_OK);
      std::vector<float> buf(x);
      buf.resize(N + 2);
      ASSERT_EQ(d.forward(buf.data(), buf.data(), spec, nullptr), DSP_OK);
      ASSERT_EQ(d.inverse(buf.data(), buf.data(), spec, nullptr), DSP_OK);
      const double gain = flag == DSP_FFT_NO_SCALE ? double(N) : 1.0;
      double err = 0;
      for (size_t i = 0; i < N; ++i) err = std::max(err, std::abs(double(buf[i]) - gain * double(x[i])));
      EXPECT_LE(err / gain, 4e-7 * (0.5 * order + 3.0));
      DspRealFftDestroy_AnyCpu(spec);
    }
  }
}

}  // namespace
