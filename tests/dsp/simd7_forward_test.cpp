// The forward real FFT of the SIMD variants end to end, each variant's record
// and driver in turn: against FFTW (single precision) and a double-precision
// DFT at every order 0..23, every scaling flag, in place and out of place with
// guard zones; bit-identical to the SSSE3 variant wherever the variants take
// the same road; errors and work buffers.
#include "simd7_test_util.h"

#include <fftw3.h>

#include <cstring>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using simd7test::Cd;
using simd7test::Variant;
using simd7test::Variants;

std::vector<Cd> DoubleDft(const std::vector<float> &x) {
  std::vector<Cd> in(x.begin(), x.end());
  auto all = simd7test::RefDft(in);
  all.resize(x.size() / 2 + 1);
  return all;
}

// Relative error of the packed spectrum; checks the promised zeros.
double PackedError(const float *got, const std::vector<Cd> &ref, double factor) {
  const size_t N = (ref.size() - 1) * 2;
  // Squared magnitudes: the largest ones decide, and no square root per bin.
  double peak = 1e-60, err = 0;
  for (const Cd &b : ref) peak = std::max(peak, std::norm(b * factor));
  for (size_t k = 0; k < ref.size(); ++k)
    err = std::max(err, std::norm(Cd(got[2 * k], got[2 * k + 1]) - ref[k] * factor));
  EXPECT_TRUE(SameBits(got[1], 0.0f));
  if (N > 0) {
    EXPECT_TRUE(SameBits(got[N + 1], 0.0f));
  }
  return std::sqrt(err / peak);
}

struct Record {
  DspRealFftSpec *spec = nullptr;
  Record(const Variant &v, int order, int flag) { EXPECT_EQ(v.create(&spec, order, flag, 1), DSP_OK); }
  ~Record() { DspRealFftDestroy_AnyCpu(spec); }
};

TEST(Simd7Forward, EveryOrderAgainstReferencesAndAcrossVariants) {
  for (int order = 0; order <= 23; ++order) {
    const size_t N = size_t(1) << order;
    const std::vector<float> x = RandomFloats(N, uint32_t(order + 7));
    const auto fftw = dsptest::FftwForward(x), exact = DoubleDft(x);
    const double tol = simd7test::Tolerance(order);
    for (int flag : dsptest::kScaleFlags) {
      // Every flag where the scaling takes each of its roads in every variant
      // (small kernels, radix output, separate passes at 2^15 .. 2^17 complex
      // points, blocked path).
      const bool everyFlag = order <= 14 || (order >= 16 && order <= 19);
      if (!everyFlag && flag != (order % 2 ? DSP_FFT_SCALE_BY_SQRT_N : DSP_FFT_NO_SCALE)) continue;
      std::vector<float> first;
      for (const Variant &v : Variants()) {
        Record r(v, order, flag);
        GuardedFloats buf(N + 2, 1);
        std::copy(x.begin(), x.end(), buf.Data());
        buf[N] = buf[N + 1] = 77.0f;
        ASSERT_EQ(v.forward(buf.Data(), buf.Data(), r.spec, nullptr), DSP_OK);
        EXPECT_TRUE(buf.Intact()) << v.name << " order " << order;
        const double factor = dsptest::ForwardFactor(order, flag);
        EXPECT_LE(PackedError(buf.Data(), fftw, factor), tol) << v.name << " order " << order << " flag " << flag;
        EXPECT_LE(PackedError(buf.Data(), exact, factor), tol) << v.name << " order " << order << " flag " << flag;
        {  // out of place: the source stays as it was
          GuardedFloats src(N, 3), dst(N + 2, 2);
          std::copy(x.begin(), x.end(), src.Data());
          ASSERT_EQ(v.forward(src.Data(), dst.Data(), r.spec, nullptr), DSP_OK);
          EXPECT_TRUE(src.Intact() && dst.Intact());
          EXPECT_TRUE(std::equal(x.begin(), x.end(), src.Data())) << "source changed, order " << order;
          const size_t defined = N == 1 ? 2 : N + 2;  // one point: bin 0 only
          EXPECT_EQ(std::memcmp(dst.Data(), buf.Data(), defined * 4), 0) << v.name << " order " << order;
        }
        if (first.empty()) {
          first.assign(buf.Data(), buf.Data() + N + 2);
        } else {
          const bool same = std::memcmp(first.data(), buf.Data(), (N + 2) * 4) == 0;
          if (v.sameBitsAsSsse3(order)) {
            EXPECT_TRUE(same) << v.name << " differs from ssse3 at order " << order << " flag " << flag;
          }
        }
      }
    }
  }
}

TEST(Simd7Forward, ErrorsAndWorkBuffers) {
  const Variant &avx = Variants()[2];
  float buf[8] = {};
  EXPECT_EQ(avx.forward(buf, buf, nullptr, nullptr), DSP_ERR_NULL_POINTER);
  {
    DspRealFftSpec *generic = nullptr;
    ASSERT_EQ(DspRealFftCreate_Generic(&generic, 2, DSP_FFT_NO_SCALE, 1), DSP_OK);
    EXPECT_EQ(avx.forward(buf, buf, generic, nullptr), DSP_ERR_WRONG_SPEC);
    DspRealFftDestroy_AnyCpu(generic);
    Record other(Variants()[0], 2, DSP_FFT_NO_SCALE);  // another variant's record
    EXPECT_EQ(avx.forward(buf, buf, other.spec, nullptr), DSP_ERR_WRONG_SPEC);
    Record mine(avx, 2, DSP_FFT_NO_SCALE);
    EXPECT_EQ(avx.forward(nullptr, buf, mine.spec, nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(avx.forward(buf, nullptr, mine.spec, nullptr), DSP_ERR_NULL_POINTER);
  }
  for (int order : {12, 18, 20}) {
    const size_t N = size_t(1) << order;
    Record r(avx, order, DSP_FFT_SCALE_BY_SQRT_N);
    int bytes = 0;
    ASSERT_EQ(DspRealFftGetBufferSize_AnyCpu(r.spec, &bytes), DSP_OK);
    ASSERT_GT(bytes, 0);
    const std::vector<float> x = RandomFloats(N, 5);
    std::vector<float> a(x), b(x), c(x);
    a.resize(N + 2);
    b.resize(N + 2);
    c.resize(N + 2, 5.0f);
    ASSERT_EQ(avx.forward(a.data(), a.data(), r.spec, nullptr), DSP_OK);
    std::vector<unsigned char> work(size_t(bytes) + 1);  // the driver aligns it
    ASSERT_EQ(avx.forward(b.data(), b.data(), r.spec, work.data() + 1), DSP_OK);
    EXPECT_EQ(a, b) << order;
    const DspMemoryHooks saved = g_dspMemoryHooks;
    g_dspMemoryHooks.allocate = [](size_t) -> void * { return nullptr; };
    EXPECT_EQ(avx.forward(c.data(), c.data(), r.spec, nullptr), DSP_ERR_NO_MEMORY);
    g_dspMemoryHooks = saved;
    EXPECT_TRUE(std::equal(x.begin(), x.end(), c.begin()));
    EXPECT_EQ(c[N], 5.0f);
  }
}

// A single cosine at bin k0 puts N/2 times the factor there and nothing else.
TEST(Simd7Forward, CosineLandsInItsBin) {
  for (int order : {7, 11, 17, 19}) {
    const size_t N = size_t(1) << order, k0 = N / 8 + 3;
    std::vector<float> buf(N + 2);
    for (size_t t = 0; t < N; ++t) buf[t] = float(std::cos(2.0 * M_PI * double((k0 * t) % N) / double(N)));
    Record r(Variants()[1], order, DSP_FFT_SCALE_BY_SQRT_N);
    ASSERT_EQ(Variants()[1].forward(buf.data(), buf.data(), r.spec, nullptr), DSP_OK);
    const double expect = double(N) / 2 / std::sqrt(double(N));
    for (size_t k = 0; k <= N / 2; ++k) {
      const double mag = std::abs(Cd(buf[2 * k], buf[2 * k + 1]));
      ASSERT_NEAR(mag, k == k0 ? expect : 0.0, 1e-4 * expect) << order << " bin " << k;
    }
  }
}

// With variants 3 to 5 selected, the public entries build these variants'
// records and run their drivers.
TEST(Simd7Forward, PublicEntriesRunTheseDrivers) {
  dsptest::VariantScope scope;
  for (const Variant &v : Variants()) {
    scope.Use(v.id);
    for (int order : {3, 6, 11, 18}) {
      const size_t N = size_t(1) << order;
      DspRealFftSpec *spec = nullptr;
      ASSERT_EQ(DspRealFftCreate(&spec, order, DSP_FFT_SCALE_BY_SQRT_N, 1), DSP_OK);
      const std::vector<float> x = RandomFloats(N, 9);
      std::vector<float> a(x), b(x);
      a.resize(N + 2);
      b.resize(N + 2);
      ASSERT_EQ(DspRealFftForward(a.data(), spec, nullptr), DSP_OK);
      ASSERT_EQ(v.forward(b.data(), b.data(), spec, nullptr), DSP_OK) << v.name << " record expected";
      EXPECT_EQ(a, b) << v.name << " order " << order;
      DspRealFftDestroy(spec);
    }
  }
}

// The inverse driver undoes the forward one: flag 2 returns the input, flag 8
// returns it times N.
TEST(Simd7Inverse, UndoesTheForwardTransform) {
  for (const Variant &v : Variants())
    for (int order : {0, 1, 2, 3, 4, 5, 6, 7, 12, 17, 18, 19, 20}) {
      for (int flag : {DSP_FFT_SCALE_INV_BY_N, DSP_FFT_NO_SCALE, DSP_FFT_SCALE_BY_SQRT_N}) {
        const size_t n = size_t(1) << order;
        const std::vector<float> x = RandomFloats(n, uint32_t(order * 3 + flag));
        std::vector<float> buf(x);
        buf.resize(n + 2);
        Record r(v, order, flag);
        ASSERT_EQ(v.forward(buf.data(), buf.data(), r.spec, nullptr), DSP_OK);
        ASSERT_EQ(v.inverse(buf.data(), r.spec, nullptr), DSP_OK);
        const double gain = flag == DSP_FFT_NO_SCALE ? double(n) : 1.0;
        double err = 0;
        for (size_t i = 0; i < n; ++i) err = std::max(err, std::abs(double(buf[i]) - gain * double(x[i])));
        EXPECT_LE(err / gain, simd7test::Tolerance(order) * 4) << v.name << " order " << order << " flag " << flag;
      }
    }
}

}  // namespace
