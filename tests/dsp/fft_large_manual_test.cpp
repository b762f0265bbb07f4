// The largest orders (2^24 to 2^27 points) against FFTW and the impulse rule.
// Several GiB of memory and minutes under the sanitizers: run by hand
// (ctest -L manual), not in CI.
#include "dsp_test_util.h"

#include <fftw3.h>

#include <algorithm>

namespace {

TEST(RealFftForwardLarge, LargestOrdersMatchFftw) {
  for (int order = 24; order <= kDspMaxFftOrder; ++order) {
    SCOPED_TRACE(order);
    const size_t n = size_t(1) << order;
    std::vector<float> x = dsptest::RandomFloats(n, uint32_t(order));
    float *in = fftwf_alloc_real(n);
    fftwf_complex *out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
    std::copy(x.begin(), x.end(), in);
    fftwf_execute(plan);

    DspRealFftSpec *spec = nullptr;
    ASSERT_EQ(DspRealFftCreate(&spec, order, DSP_FFT_SCALE_FWD_BY_N, 1), DSP_OK);
    x.resize(n + 2);
    ASSERT_EQ(DspRealFftForward(x.data(), spec, nullptr), DSP_OK);
    double peak = 0, err = 0;
    for (size_t k = 0; k <= n / 2; ++k) {
      const std::complex<double> ref(out[k][0] / double(n), out[k][1] / double(n));
      peak = std::max(peak, std::abs(ref));
      err = std::max(err, std::abs(std::complex<double>(x[2 * k], x[2 * k + 1]) - ref));
    }
    EXPECT_LE(err / peak, 1e-7 * (0.5 * order + 3.0));
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(x[n + 1], 0.0f);

    // An impulse at position 1: bin k = exp(-2 pi i k / N) (times 1/N).
    std::fill(x.begin(), x.end(), 0.0f);
    x[1] = 1.0f;
    ASSERT_EQ(DspRealFftForward(x.data(), spec, nullptr), DSP_OK);
    double ierr = 0;
    for (size_t k = 0; k <= n / 2; k += 997) {
      const double a = -2.0 * M_PI * double(k) / double(n);
      ierr = std::max(ierr, std::abs(std::complex<double>(x[2 * k], x[2 * k + 1]) * double(n) -
                                     std::complex<double>(std::cos(a), std::sin(a))));
    }
    EXPECT_LE(ierr, 1e-7 * (0.5 * order + 3.0));

    DspRealFftDestroy(spec);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
}

}  // namespace
