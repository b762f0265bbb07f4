// Window values at the points the analyses rely on, and the Bessel function
// behind the Kaiser window.
#include "dsp/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// I0 by its power series, summed until the terms vanish.
double SeriesI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 500 && term > 1e-18 * sum; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

TEST(BesselI0, MatchesItsSeriesAndJoinsAtTheSwitch) {
  EXPECT_EQ(BesselI0(0.0), 1.0);
  for (double x = -20.0; x <= 30.0; x += 0.37) {
    EXPECT_NEAR(BesselI0(x) / SeriesI0(std::fabs(x)), 1.0, 2.5e-7) << x;
  }
  // The two approximations meet at 3.75 without a visible step.
  const double below = BesselI0(std::nextafter(3.75, 0.0)), at = BesselI0(3.75);
  EXPECT_NEAR(at / below, 1.0, 1e-7);
}

TEST(FillWindow, PeriodicWindowsAtTheirKeyPoints) {
  std::vector<float> w(2048);
  FillWindow(WINDOW_HAMMING, 2048, w.data(), 1.0f);
  EXPECT_EQ(w[0], 0.08f);
  EXPECT_EQ(w[1024], 1.0f);
  EXPECT_NEAR(w[2047], w[1], 1e-7f);  // periodic: not symmetric about its ends
  EXPECT_NE(w[2047], w[0]);

  float hann[4];
  FillWindow(WINDOW_HANN, 4, hann, 0.0f);
  EXPECT_EQ(hann[0], 0.0f);
  EXPECT_EQ(hann[1], 0.5f);
  EXPECT_EQ(hann[2], 1.0f);
  EXPECT_EQ(hann[3], 0.5f);

  // Every periodic type against its formula in double precision.
  const struct {
    short type;
    double a0, a1, a2, a3;
  } types[] = {{WINDOW_HAMMING, 0.54, 0.46, 0, 0},
               {WINDOW_HANN, 0.5, 0.5, 0, 0},
               {WINDOW_BLACKMAN, 0.42, 0.5, 0.08, 0},
               {WINDOW_BLACKMAN_HARRIS, 0.35875, 0.48829, 0.14128, 0.01168}};
  for (const auto &t : types) {
    for (int n : {8, 100, 1000, 4096}) {
      std::vector<float> v(static_cast<size_t>(n));
      FillWindow(t.type, n, v.data(), 0.0f);
      for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double want = t.a0 - t.a1 * std::cos(a) + t.a2 * std::cos(2 * a) - t.a3 * std::cos(3 * a);
        ASSERT_NEAR(v[size_t(i)], want, 2e-6) << "type " << t.type << " n " << n << " i " << i;
      }
    }
  }
}

TEST(FillWindow, KaiserIsSymmetricWithItsEdgeAtOneOverI0Beta) {
  std::vector<float> w(2048);
  FillWindow(WINDOW_KAISER, 2048, w.data(), 8.0f);
  EXPECT_NEAR(w[0], 1.0 / BesselI0(8.0), 1e-9);
  EXPECT_NEAR(w[0], 0.0023388, 1e-6);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(w[i], w[2047 - i]) << i;
  EXPECT_LT(w[1023], 1.0f);
  EXPECT_NEAR(w[1023], 0.9999991, 2e-7);
  for (size_t i = 1; i < 1024; ++i) ASSERT_GE(w[i], w[i - 1]) << i;  // rises to the middle

  float one = 0.0f;
  FillWindow(WINDOW_KAISER, 1, &one, 8.0f);
  EXPECT_EQ(one, 1.0f);
}

TEST(FillWindow, UnknownTypeOrEmptyWritesNothing) {
  float v[4] = {7, 7, 7, 7};
  FillWindow(0, 4, v, 1.0f);
  FillWindow(6, 4, v, 1.0f);
  FillWindow(WINDOW_HANN, 0, v, 1.0f);
  FillWindow(WINDOW_HANN, -4, v, 1.0f);
  for (float x : v) EXPECT_EQ(x, 7.0f);
}

}  // namespace
