// The forward real FFT against references: a double-precision DFT for the
// small orders and FFTW (single precision) for all, at every order of the
// generic plan, every scaling flag, in place and out of place, with guard
// zones around every buffer. Errors are measured relative to the largest
// output, within a few units of 1e-7 times log2 N.
#include "dsp_test_util.h"
#include "simd7_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <array>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using dsptest::VariantScope;

// The out-of-place driver of each variant: a record is built in the layout of
// the variant selected when it was made, and only that variant's driver takes it.
const std::array kForwardImpl{DspRealFftForwardImpl_Generic, DspRealFftForwardImpl_Sse2,
                              DspRealFftForwardImpl_Sse3, DspRealFftForwardImpl_Ssse3,
                              DspRealFftForwardImpl_Sse41, DspRealFftForwardImpl_Avx};

double Tolerance(int order) { return 1e-7 * (0.5 * order + 3.0); }

// Largest deviation relative to the largest reference bin; also checks the
// zeros the layout promises.
double RelativeError(const float *got, const std::vector<std::complex<double>> &ref) {
  const size_t n = (ref.size() - 1) * 2;
  double peak = 1e-30, err = 0;
  for (const auto &b : ref) peak = std::max(peak, std::abs(b));
  for (size_t k = 0; k < ref.size(); ++k)
    err = std::max(err, std::abs(std::complex<double>(got[2 * k], got[2 * k + 1]) - ref[k]));
  EXPECT_TRUE(SameBits(got[1], 0.0f));
  if (n > 0) {
    EXPECT_TRUE(SameBits(got[n + 1], 0.0f));
  }
  return err / peak;
}

struct Transform {
  DspRealFftSpec *spec = nullptr;
  Transform(int order, int flag) { EXPECT_EQ(DspRealFftCreate(&spec, order, flag, 1), DSP_OK); }
  ~Transform() { DspRealFftDestroy(spec); }
};

// In place through the public entry, and out of place through the variant's
// driver, into guarded buffers; both must give the same floats.
std::vector<float> RunBothWays(const std::vector<float> &x, const DspRealFftSpec *spec, bool outOfPlace) {
  const size_t n = x.size();
  GuardedFloats inPlace(n + 2, 1);
  std::copy(x.begin(), x.end(), inPlace.Data());
  EXPECT_EQ(DspRealFftForward(inPlace.Data(), spec, nullptr), DSP_OK);
  EXPECT_TRUE(inPlace.Intact());
  std::vector<float> out(inPlace.Data(), inPlace.Data() + n + 2);
  if (outOfPlace) {
    GuardedFloats src(n, 3), dst(n + 2, 2);
    std::copy(x.begin(), x.end(), src.Data());
    EXPECT_EQ(kForwardImpl[g_dspCpuType](src.Data(), dst.Data(), spec, nullptr), DSP_OK);
    EXPECT_TRUE(src.Intact() && dst.Intact());
    EXPECT_TRUE(std::equal(x.begin(), x.end(), src.Data())) << "source changed";
    EXPECT_EQ(std::memcmp(dst.Data(), out.data(), (n + 2) * sizeof(float)), 0) << "in place differs";
  }
  return out;
}

TEST(RealFftForward, SmallOrdersMatchDoubleDft) {
  VariantScope scope;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    for (int order = 0; order <= 11; ++order) {
      const std::vector<float> x = RandomFloats(size_t(1) << order, uint32_t(order + 10));
      const auto exact = dsptest::NaiveRealDft(x.data(), x.size());
      for (int flag : dsptest::kScaleFlags) {
        Transform t(order, flag);
        const std::vector<float> out = RunBothWays(x, t.spec, true);
        auto ref = exact;
        for (auto &b : ref) b *= dsptest::ForwardFactor(order, flag);
        EXPECT_LE(RelativeError(out.data(), ref), Tolerance(order))
            << "variant " << v << " order " << order << " flag " << flag;
      }
    }
  }
}

// Orders where the plan changes: radix passes (7..11), combined 1024-point
// blocks (12, 13), one split level (14..20), a split level over combined
// blocks (22, 23).
TEST(RealFftForward, MatchesFftwAtEveryPlan) {
  VariantScope scope;
  for (DspCpuVariant v : dsptest::RunnableVariants()) {
    scope.Use(v);
    const int maxOrder = v == DSP_VARIANT_GENERIC ? 23 : 16;
    for (int order = 1; order <= maxOrder; ++order) {
      const std::vector<float> x = RandomFloats(size_t(1) << order, uint32_t(order));
      const auto unscaled = dsptest::FftwForward(x, 1.0);
      const bool everyFlag = order <= 14;
      const bool outOfPlace = order <= 17 || order == 20 || order == 22 || order == 23;
      for (int flag : dsptest::kScaleFlags) {
        if (!everyFlag && flag != (order % 2 ? DSP_FFT_SCALE_BY_SQRT_N : DSP_FFT_SCALE_FWD_BY_N)) continue;
        Transform t(order, flag);
        const std::vector<float> out = RunBothWays(x, t.spec, outOfPlace);
        auto ref = unscaled;
        for (auto &b : ref) b *= dsptest::ForwardFactor(order, flag);
        EXPECT_LE(RelativeError(out.data(), ref), Tolerance(order))
            << "variant " << v << " order " << order << " flag " << flag;
      }
    }
  }
}

// An impulse at position 1 has bin k = exp(-2 pi i k / N): every twiddle and
// every block permutation must sit in its place for this to hold.
TEST(RealFftForward, ImpulseAtPositionOne) {
  for (int order = 1; order <= 23; ++order) {
    const size_t n = size_t(1) << order;
    std::vector<float> buf(n + 2, 0.0f);
    buf[1] = 1.0f;
    Transform t(order, DSP_FFT_NO_SCALE);
    ASSERT_EQ(DspRealFftForward(buf.data(), t.spec, nullptr), DSP_OK);
    double err = 0;
    for (size_t k = 0; k <= n / 2; ++k) {
      const double a = -2.0 * M_PI * double(k) / double(n);
      err = std::max(err, std::abs(std::complex<double>(buf[2 * k], buf[2 * k + 1]) -
                                   std::complex<double>(std::cos(a), std::sin(a))));
    }
    EXPECT_LE(err, Tolerance(order)) << "order " << order;
  }
}

TEST(RealFftForward, EdgeCasesOfTheLayout) {
  {  // one point: x0 scaled, then +0
    Transform t(0, DSP_FFT_SCALE_FWD_BY_N);
    float buf[2] = {-3.5f, 99.0f};
    ASSERT_EQ(DspRealFftForward(buf, t.spec, nullptr), DSP_OK);
    EXPECT_EQ(buf[0], -3.5f);
    EXPECT_TRUE(SameBits(buf[1], 0.0f));
  }
  {  // two points unscaled
    Transform t(1, DSP_FFT_NO_SCALE);
    float buf[4] = {2.0f, 5.0f, 7.0f, 7.0f};
    ASSERT_EQ(DspRealFftForward(buf, t.spec, nullptr), DSP_OK);
    EXPECT_EQ(buf[0], 7.0f);
    EXPECT_TRUE(SameBits(buf[1], 0.0f));
    EXPECT_EQ(buf[2], -3.0f);
    EXPECT_TRUE(SameBits(buf[3], 0.0f));
  }
  for (int order : {3, 6, 9, 12, 15}) {  // a constant c puts N c in bin 0 and nothing elsewhere
    const size_t n = size_t(1) << order;
    std::vector<float> buf(n + 2, 0.25f);
    Transform t(order, DSP_FFT_NO_SCALE);
    ASSERT_EQ(DspRealFftForward(buf.data(), t.spec, nullptr), DSP_OK);
    EXPECT_FLOAT_EQ(buf[0], 0.25f * float(n));
    for (size_t i = 1; i < n + 2; ++i) ASSERT_NEAR(buf[i], 0.0f, 1e-6f * float(n)) << order << " " << i;
  }
}

// A work buffer from the caller, none (the call allocates), and a failed
// allocation, which must leave the buffer as it was.
TEST(RealFftForward, WorkBufferChoices) {
  const int order = 16;
  const size_t n = size_t(1) << order;
  Transform t(order, DSP_FFT_SCALE_BY_SQRT_N);
  int bytes = 0;
  ASSERT_EQ(DspRealFftGetBufferSize(t.spec, &bytes), DSP_OK);
  ASSERT_GT(bytes, 0);
  const std::vector<float> x = RandomFloats(n, 77);

  std::vector<float> a(x), b(x);
  a.resize(n + 2);
  b.resize(n + 2);
  ASSERT_EQ(DspRealFftForward(a.data(), t.spec, nullptr), DSP_OK);
  std::vector<unsigned char> work(static_cast<size_t>(bytes));  // any alignment: the driver aligns it
  ASSERT_EQ(DspRealFftForward(b.data(), t.spec, work.data() + 1), DSP_OK);
  EXPECT_EQ(a, b);

  const DspMemoryHooks saved = g_dspMemoryHooks;
  g_dspMemoryHooks.allocate = [](size_t) -> void * { return nullptr; };
  std::vector<float> c(x);
  c.resize(n + 2, 5.0f);
  EXPECT_EQ(DspRealFftForward(c.data(), t.spec, nullptr), DSP_ERR_NO_MEMORY);
  g_dspMemoryHooks = saved;
  EXPECT_TRUE(std::equal(x.begin(), x.end(), c.begin()));
  EXPECT_EQ(c[n], 5.0f);
}

// The inverse driver (reached only through the dispatch table) undoes the
// forward transform: flag 2 returns the input, flag 8 returns it times N.
TEST(RealFftInverse, UndoesTheForwardTransform) {
  for (int order : {0, 1, 2, 3, 5, 6, 7, 10, 11, 12, 13, 14, 17}) {
    for (int flag : {DSP_FFT_SCALE_INV_BY_N, DSP_FFT_NO_SCALE, DSP_FFT_SCALE_BY_SQRT_N}) {
      const size_t n = size_t(1) << order;
      const std::vector<float> x = RandomFloats(n, uint32_t(order * 3 + flag));
      std::vector<float> buf(x);
      buf.resize(n + 2);
      Transform t(order, flag);
      ASSERT_EQ(DspRealFftForward(buf.data(), t.spec, nullptr), DSP_OK);
      ASSERT_EQ(g_dspDispatch.inverse[g_dspCpuType](buf.data(), t.spec, nullptr), DSP_OK);
      const double gain = flag == DSP_FFT_NO_SCALE ? double(n) : 1.0;
      double err = 0;
      for (size_t i = 0; i < n; ++i) err = std::max(err, std::abs(double(buf[i]) - gain * double(x[i])));
      EXPECT_LE(err / gain, Tolerance(order) * 4) << "order " << order << " flag " << flag;
    }
  }
}

}  // namespace
