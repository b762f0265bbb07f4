// CFftSetup on its own and with the window and magnitude: the analyses'
// road from a block of samples to a spectrum.
#include "dsp/fft_setup.h"
#include "dsp/window.h"
#include "dsp_test_util.h"

namespace {

using dsptest::VariantScope;

TEST(CFftSetup, OrderFromSizeAndOwnedBuffers) {
  CFftSetup setup;
  EXPECT_FALSE(setup.IsReady());
  EXPECT_EQ(setup.Forward(), DSP_ERR_NULL_POINTER);
  const struct {
    int size, points;
  } cases[] = {{2048, 2048}, {3000, 2048}, {1, 1}, {0, 1}, {-5, 1}, {1024, 1024}, {65537, 65536}};
  for (const auto &c : cases) {
    ASSERT_EQ(setup.Create(c.size), DSP_OK) << c.size;  // each Create releases the previous set-up
    EXPECT_TRUE(setup.IsReady());
    EXPECT_EQ(setup.Size(), c.size);
    EXPECT_EQ(setup.Points(), c.points);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(setup.Buffer()) % 32, 0u);
    // The whole N + 2 floats are the caller's to use (the leak and bounds checker watches).
    std::fill(setup.Buffer(), setup.Buffer() + setup.Points() + 2, 0.5f);
    ASSERT_EQ(setup.Forward(), DSP_OK);
    EXPECT_NEAR(setup.Buffer()[0], 0.5 * std::sqrt(double(setup.Points())), 1e-3);
  }
}

TEST(CFftSetup, FailureLeavesItEmpty) {
  CFftSetup setup;
  ASSERT_EQ(setup.Create(4096), DSP_OK);
  EXPECT_EQ(setup.Create(1 << 30), DSP_ERR_BAD_ORDER);
  EXPECT_FALSE(setup.IsReady());
  EXPECT_EQ(setup.Spec(), nullptr);
  EXPECT_EQ(setup.Buffer(), nullptr);

  // Out of memory at each of its allocations (record, work buffer, transform buffer).
  static int failAt, calls;
  const DspMemoryHooks saved = g_dspMemoryHooks;
  g_dspMemoryHooks.allocate = [](size_t n) -> void * { return ++calls == failAt ? nullptr : std::malloc(n); };
  for (failAt = 1; failAt <= 4; ++failAt) {
    calls = 0;
    ASSERT_EQ(setup.Create(1 << 16), DSP_ERR_NO_MEMORY) << failAt;
    EXPECT_FALSE(setup.IsReady());
    EXPECT_EQ(setup.Work(), nullptr);
  }
  g_dspMemoryHooks = saved;
  ASSERT_EQ(setup.Create(1 << 16), DSP_OK);  // and it recovers

  CFftSetup moved(std::move(setup));
  EXPECT_TRUE(moved.IsReady());
  EXPECT_FALSE(setup.IsReady());
}

// A Kaiser-windowed sine of amplitude A exactly at bin k0 shows its peak at
// k0 with magnitude A * sum(window) / 2, times the 1/sqrt(N) of the set-up.
TEST(CFftSetup, WindowedSineSpectrumPeaksAtItsBin) {
  VariantScope scope;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    for (int n : {2048, 16384}) {
      CFftSetup setup;
      ASSERT_EQ(setup.Create(n), DSP_OK);
      std::vector<float> window(static_cast<size_t>(n)), ones(static_cast<size_t>(n));
      FillWindow(WINDOW_KAISER, n, window.data(), 8.0f);
      const int k0 = n / 8 + 3;
      const double amplitude = 0.7;
      for (int i = 0; i < n; ++i)
        setup.Buffer()[i] = float(amplitude * std::sin(2.0 * M_PI * double(k0) * i / n + 0.3));
      ASSERT_EQ(DspMultiply(setup.Buffer(), window.data(), setup.Buffer(), n), DSP_OK);
      ASSERT_EQ(setup.Forward(), DSP_OK);
      std::vector<float> mags(static_cast<size_t>(setup.Bins()));
      ASSERT_EQ(DspMagnitude(setup.Buffer(), mags.data(), setup.Bins()), DSP_OK);
      const auto peak = std::max_element(mags.begin(), mags.end()) - mags.begin();
      EXPECT_EQ(peak, k0) << "variant " << v;
      double sum = 0;
      for (float w : window) sum += w;
      EXPECT_NEAR(mags[size_t(k0)], amplitude * sum / 2 / std::sqrt(double(n)), 1e-4 * mags[size_t(k0)]);
      // Far from the peak the Kaiser window (beta 8) leaves nothing above -60 dB.
      for (int k = 0; k < setup.Bins(); ++k)
        if (std::abs(k - k0) > 12) {
          ASSERT_LT(mags[size_t(k)], mags[size_t(k0)] * 1e-3) << k;
        }
    }
  }
}

}  // namespace
