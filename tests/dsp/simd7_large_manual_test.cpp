// The largest forward transforms of the SIMD variants (2^24 .. 2^27 samples:
// the blocked path with an inner level from 2^25 or 2^27 on), against FFTW
// and a double-precision DFT, in place and out of place; the variants that
// run the same butterflies give the same bits. Long: run by hand.
#include "simd7_test_util.h"

#include <fftw3.h>

#include <cstring>

namespace {

using simd7test::Cd;

TEST(Simd7LargeManual, LargestOrdersMatchReferences) {
  for (int order = 24; order <= kDspMaxFftOrder; ++order) {
    const size_t N = size_t(1) << order;
    const std::vector<float> x = dsptest::RandomFloats(N, uint32_t(order));
    std::vector<Cd> ref;
    {
      float *in = fftwf_alloc_real(N);
      fftwf_complex *out = fftwf_alloc_complex(N / 2 + 1);
      fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(N), in, out, FFTW_ESTIMATE);
      std::copy(x.begin(), x.end(), in);
      fftwf_execute(plan);
      ref.resize(N / 2 + 1);
      for (size_t k = 0; k <= N / 2; ++k) ref[k] = Cd(out[k][0], out[k][1]);
      fftwf_destroy_plan(plan);
      fftwf_free(in);
      fftwf_free(out);
    }
    std::vector<Cd> exact(x.begin(), x.end());
    exact = simd7test::RefDft(std::move(exact));
    std::vector<float> first, ssse3;
    for (const simd7test::Variant &v : simd7test::Variants()) {
      DspRealFftSpec *spec = nullptr;
      ASSERT_EQ(v.create(&spec, order, DSP_FFT_NO_SCALE, 1), DSP_OK);
      std::vector<float> buf(x);
      buf.resize(N + 2);
      ASSERT_EQ(v.forward(buf.data(), buf.data(), spec, nullptr), DSP_OK);
      double peak = 1e-30, errFftw = 0, errExact = 0;
      for (size_t k = 0; k <= N / 2; ++k) {
        peak = std::max(peak, std::abs(exact[k]));
        const Cd got(buf[2 * k], buf[2 * k + 1]);
        errFftw = std::max(errFftw, std::abs(got - ref[k]));
        errExact = std::max(errExact, std::abs(got - exact[k]));
      }
      EXPECT_LE(errFftw / peak, simd7test::Tolerance(order)) << v.name << " order " << order;
      EXPECT_LE(errExact / peak, simd7test::Tolerance(order)) << v.name << " order " << order;
      std::vector<float> dst(N + 2);
      ASSERT_EQ(v.forward(x.data(), dst.data(), spec, nullptr), DSP_OK);
      EXPECT_EQ(std::memcmp(dst.data(), buf.data(), (N + 2) * 4), 0) << v.name << " order " << order;
      // The SSE4.1 and AVX-class plans are one plan.
      if (v.id == DSP_VARIANT_SSSE3) ssse3 = buf;
      if (v.id != DSP_VARIANT_SSSE3 && v.sameBitsAsSsse3(order)) {
        EXPECT_EQ(std::memcmp(ssse3.data(), buf.data(), (N + 2) * 4), 0) << v.name << " order " << order;
      }
      if (v.id == DSP_VARIANT_SSE41) first = buf;
      if (v.id == DSP_VARIANT_AVX) {
        EXPECT_EQ(std::memcmp(first.data(), buf.data(), (N + 2) * 4), 0) << order;
      }
      DspRealFftDestroy_AnyCpu(spec);
    }
  }
}

}  // namespace
