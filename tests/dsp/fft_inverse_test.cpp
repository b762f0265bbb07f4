// The inverse real FFT in every variant: forward then inverse at every order
// and scaling flag, in place and out of place with guard zones; the inverse
// alone against FFTW's c2r and a double-precision inverse DFT; the variants'
// results against each other; the small inverse kernels (bin impulses, bit
// identities between the SIMD members, the forward-twin rule); the generic
// inverse radix passes and inverse split.
#include "fft_inverse.h"
#include "simd7_test_util.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using dsptest::SameBits;
using simd7test::Cd;

using dsptest::kScaleFlags;

// Every variant's record builder and drivers, generic first.
struct Driver {
  const char *name;
  DspCpuVariant id;
  DspStatus (*create)(DspRealFftSpec **, int, int, int);
  DspStatus (*forward)(const float *, float *, const DspRealFftSpec *, void *);
  DspStatus (*inverse)(const float *, float *, const DspRealFftSpec *, void *);
};

const Driver kDrivers[] = {
    {"generic", DSP_VARIANT_GENERIC, DspRealFftCreate_Generic, DspRealFftForwardImpl_Generic,
     DspRealFftInverseImpl_Generic},
    {"sse2", DSP_VARIANT_SSE2, DspRealFftCreate_Sse2, DspRealFftForwardImpl_Sse2, DspRealFftInverseImpl_Sse2},
    {"sse3", DSP_VARIANT_SSE3, DspRealFftCreate_Sse3, DspRealFftForwardImpl_Sse3, DspRealFftInverseImpl_Sse3},
    {"ssse3", DSP_VARIANT_SSSE3, DspRealFftCreate_Ssse3, DspRealFftForwardImpl_Ssse3, DspRealFftInverseImpl_Ssse3},
    {"sse41", DSP_VARIANT_SSE41, DspRealFftCreate_Sse41, DspRealFftForwardImpl_Sse41, DspRealFftInverseImpl_Sse41},
    {"avx", DSP_VARIANT_AVX, DspRealFftCreate_Avx, DspRealFftForwardImpl_Avx, DspRealFftInverseImpl_Avx},
};

struct Record {
  DspRealFftSpec *spec = nullptr;
  Record(const Driver &d, int order, int flag) { EXPECT_EQ(d.create(&spec, order, flag, 1), DSP_OK); }
  ~Record() { DspRealFftDestroy_AnyCpu(spec); }
};

// Whether the inverse of this real order takes the SSSE3 variant's road
// (the same butterflies on the same sub-blocks) in a SIMD variant.
bool SameRoadAsSsse3(DspCpuVariant v, int order) {
  switch (v) {
    case DSP_VARIANT_SSE2: return simd7test::Sse2SameBits(order);
    case DSP_VARIANT_SSE3: return simd7test::Sse3SameBits(order);
    case DSP_VARIANT_SSE41:
    case DSP_VARIANT_AVX: return simd7test::NewestSameBits(order);
    default: return true;
  }
}

// A random packed spectrum of N real samples (bins 0 and N/2 real).
std::vector<float> RandomSpectrum(size_t N, uint32_t seed) {
  std::vector<float> s = RandomFloats(N + 2, seed);
  s[1] = 0.0f;
  s[N + 1] = 0.0f;
  return s;
}

// FFTW's c2r of the packed spectrum: the unnormalised inverse.
std::vector<double> FftwInverse(const std::vector<float> &spectrum, size_t N) {
  fftwf_complex *in = fftwf_alloc_complex(N / 2 + 1);
  float *out = fftwf_alloc_real(N);
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(int(N), in, out, FFTW_ESTIMATE);
  for (size_t k = 0; k <= N / 2; ++k) {
    in[k][0] = spectrum[2 * k];
    in[k][1] = spectrum[2 * k + 1];
  }
  fftwf_execute(plan);
  std::vector<double> x(out, out + N);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return x;
}

// The inverse DFT of the Hermitian extension in double precision: our own
// radix-2 transform up to 2^16 points, FFTW's double c2r above (the same
// sums, in a fraction of the time under the sanitizers).
std::vector<double> DoubleInverse(const std::vector<float> &spectrum, size_t N) {
  if (N > 65536) {
    fftw_complex *in = fftw_alloc_complex(N / 2 + 1);
    double *out = fftw_alloc_real(N);
    fftw_plan plan = fftw_plan_dft_c2r_1d(int(N), in, out, FFTW_ESTIMATE);
    for (size_t k = 0; k <= N / 2; ++k) {
      in[k][0] = spectrum[2 * k];
      in[k][1] = spectrum[2 * k + 1];
    }
    fftw_execute(plan);
    std::vector<double> x(out, out + N);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return x;
  }
  std::vector<Cd> full(N);
  for (size_t k = 0; k <= N / 2; ++k) full[k] = Cd(spectrum[2 * k], spectrum[2 * k + 1]);
  for (size_t k = 1; k < N / 2; ++k) full[N - k] = std::conj(full[k]);
  if (N == 1) full[0] = Cd(spectrum[0], 0.0);
  const auto x = simd7test::RefDft(full, true);
  std::vector<double> out(N);
  for (size_t t = 0; t < N; ++t) out[t] = x[t].real();
  return out;
}

double RelError(const float *got, const std::vector<double> &ref, double gain = 1.0) {
  double peak = 1e-30, err = 0;
  for (double r : ref) peak = std::max(peak, std::abs(r * gain));
  for (size_t t = 0; t < ref.size(); ++t) err = std::max(err, std::abs(double(got[t]) - ref[t] * gain));
  return err / peak;
}

double InverseGain(int order, int flag) {
  const double N = std::ldexp(1.0, order);
  if (flag == DSP_FFT_SCALE_INV_BY_N) return 1.0 / N;
  if (flag == DSP_FFT_SCALE_BY_SQRT_N) return 1.0 / std::sqrt(N);
  return 1.0;
}

// At every order 0..23 (every road and level plan of every variant starts at
// one of them), with each variant's record:
// - the inverse alone, on a random spectrum, against FFTW's c2r (single,
//   and double above 2^16 points) and the double inverse DFT, in place or out of place (alternating by order
//   above 2^16 points; both below, with the same bits);
// - forward then inverse gives the input back (times N unscaled): each
//   variant's own forward up to 2^19 points, the generic one above;
// - out of place the inverse reads only the spectrum and writes exactly N
//   floats; nothing is written outside the buffers;
// - the SIMD variants that take the SSSE3 variant's road give its bits.
TEST(RealFftInverse, EveryVariantOrderAndFlag) {
  for (int order = 0; order <= 23; ++order) {
    const size_t N = size_t(1) << order;
    const std::vector<float> x = RandomFloats(N, uint32_t(order + 101));
    // From 2^20 points (one flag) the spectrum is the generic forward
    // transform of x, so that the inverse alone is also the round trip.
    const bool shared = order >= 20;
    std::vector<float> spectrum = RandomSpectrum(N, uint32_t(order + 7));
    if (shared) {
      Record g(kDrivers[0], order, kScaleFlags[order % 4]);
      std::copy(x.begin(), x.end(), spectrum.begin());
      ASSERT_EQ(DspRealFftForwardImpl_Generic(spectrum.data(), spectrum.data(), g.spec, nullptr), DSP_OK);
    }
    // Above 2^16 points the double reference is FFTW's c2r itself.
    const auto fftw = order <= 16 ? FftwInverse(spectrum, N) : std::vector<double>();
    const auto exact = DoubleInverse(spectrum, N);
    const double tol = simd7test::Tolerance(order) * 2;
    // Every flag wherever a road or a plan starts; one flag (in turn) elsewhere.
    const bool everyFlag = order <= 14 || (order >= 16 && order <= 19);
    const bool bothPlaces = order <= 16;
    for (int flag : kScaleFlags) {
      if (!everyFlag && flag != kScaleFlags[order % 4]) continue;
      std::vector<std::pair<DspCpuVariant, std::vector<float>>> inv, trip;
      for (const Driver &d : kDrivers) {
        SCOPED_TRACE(testing::Message() << d.name << " order " << order << " flag " << flag);
        Record r(d, order, flag);
        const double gain = InverseGain(order, flag);

        // The inverse alone.
        GuardedFloats in(N + 2, 1), out(N, 2);
        std::copy(spectrum.begin(), spectrum.end(), in.Data());
        const bool inPlace = bothPlaces || order % 2 == 0;
        const bool outOfPlace = bothPlaces || order % 2 == 1;
        if (outOfPlace) {
          ASSERT_EQ(d.inverse(in.Data(), out.Data(), r.spec, nullptr), DSP_OK);
          EXPECT_TRUE(in.Intact() && out.Intact());
          EXPECT_TRUE(std::equal(spectrum.begin(), spectrum.end(), in.Data())) << "spectrum changed";
        }
        if (inPlace) {
          ASSERT_EQ(d.inverse(in.Data(), in.Data(), r.spec, nullptr), DSP_OK);
          EXPECT_TRUE(in.Intact());
        }
        const float *result = inPlace ? in.Data() : out.Data();
        if (inPlace && outOfPlace) {
          EXPECT_EQ(std::memcmp(in.Data(), out.Data(), N * 4), 0) << "out of place differs from in place";
        }
        EXPECT_LE(RelError(result, exact, gain), tol);
        if (!fftw.empty()) {
          EXPECT_LE(RelError(result, fftw, gain), tol);
        }
        inv.emplace_back(d.id, std::vector<float>(result, result + N));

        // Forward then inverse.
        const double back = flag == DSP_FFT_NO_SCALE ? double(N) : 1.0;
        auto tripError = [&](const float *got) {
          double err = 0;
          for (size_t i = 0; i < N; ++i) err = std::max(err, std::abs(double(got[i]) - back * double(x[i])));
          return err / back;
        };
        if (shared) {
          EXPECT_LE(tripError(result), simd7test::Tolerance(order) * 4);
          trip.emplace_back(d.id, std::vector<float>(result, result + N));
          continue;
        }
        GuardedFloats buf(N + 2, 3);
        std::copy(x.begin(), x.end(), buf.Data());
        ASSERT_EQ(d.forward(buf.Data(), buf.Data(), r.spec, nullptr), DSP_OK);
        ASSERT_EQ(d.inverse(buf.Data(), buf.Data(), r.spec, nullptr), DSP_OK);
        EXPECT_TRUE(buf.Intact());
        EXPECT_LE(tripError(buf.Data()), simd7test::Tolerance(order) * 4);
        trip.emplace_back(d.id, std::vector<float>(buf.Data(), buf.Data() + N));
      }
      // Same road, same bits.
      const auto &invRef = inv[DSP_VARIANT_SSSE3].second, &tripRef = trip[DSP_VARIANT_SSSE3].second;
      for (size_t i = 0; i < inv.size(); ++i) {
        const DspCpuVariant v = inv[i].first;
        if (v == DSP_VARIANT_GENERIC || !SameRoadAsSsse3(v, order)) continue;
        EXPECT_EQ(inv[i].second, invRef) << kDrivers[i].name << " order " << order << " flag " << flag;
        EXPECT_EQ(trip[i].second, tripRef) << kDrivers[i].name << " order " << order << " flag " << flag;
      }
    }
  }
}

// A unit bin 0 through an inverse scaled by 1/N gives 1/N in every sample;
// errors and work buffers as in the forward drivers.
TEST(RealFftInverse, ImpulseErrorsAndWorkBuffers) {
  for (const Driver &d : kDrivers) {
    SCOPED_TRACE(d.name);
    for (int order : {0, 3, 6, 7, 11, 12, 13, 17, 18, 19}) {
      const size_t N = size_t(1) << order;
      Record r(d, order, DSP_FFT_SCALE_INV_BY_N);
      std::vector<float> buf(N + 2, 0.0f);
      buf[0] = 1.0f;
      ASSERT_EQ(d.inverse(buf.data(), buf.data(), r.spec, nullptr), DSP_OK);
      for (size_t t = 0; t < N; ++t) ASSERT_NEAR(buf[t] * double(N), 1.0, 1e-6) << order << " sample " << t;
    }
    float buf[8] = {};
    EXPECT_EQ(d.inverse(buf, buf, nullptr, nullptr), DSP_ERR_NULL_POINTER);
    Record mine(d, 2, DSP_FFT_NO_SCALE);
    EXPECT_EQ(d.inverse(nullptr, buf, mine.spec, nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(d.inverse(buf, nullptr, mine.spec, nullptr), DSP_ERR_NULL_POINTER);
    Record other(kDrivers[d.id == DSP_VARIANT_AVX ? 0 : 5], 2, DSP_FFT_NO_SCALE);
    EXPECT_EQ(d.inverse(buf, buf, other.spec, nullptr), DSP_ERR_WRONG_SPEC);

    for (int order : {12, 19}) {
      const size_t N = size_t(1) << order;
      Record r(d, order, DSP_FFT_SCALE_BY_SQRT_N);
      int bytes = 0;
      ASSERT_EQ(DspRealFftGetBufferSize_AnyCpu(r.spec, &bytes), DSP_OK);
      const std::vector<float> spectrum = RandomSpectrum(N, 3);
      std::vector<float> a(spectrum), b(spectrum), c(spectrum);
      ASSERT_EQ(d.inverse(a.data(), a.data(), r.spec, nullptr), DSP_OK);
      std::vector<unsigned char> work(size_t(bytes) + 1);  // the driver aligns it
      ASSERT_EQ(d.inverse(b.data(), b.data(), r.spec, bytes ? work.data() + 1 : nullptr), DSP_OK);
      EXPECT_EQ(a, b) << order;
      if (bytes == 0) continue;
      const DspMemoryHooks saved = g_dspMemoryHooks;
      g_dspMemoryHooks.allocate = [](size_t) -> void * { return nullptr; };
      EXPECT_EQ(d.inverse(c.data(), c.data(), r.spec, nullptr), DSP_ERR_NO_MEMORY);
      g_dspMemoryHooks = saved;
      EXPECT_EQ(c, spectrum) << "written on failure";
    }
  }
}

// ---- small inverse kernels ----------------------------------------------------

using Plain = void (*)(const float *, float *);
using ScaledFn = void (*)(const float *, float *, float);

struct SmallMembers {
  const char *family;
  bool complex;
  int order;
  Plain plain[6];  // generic, sse2, sse3, ssse3, sse41, avx
  ScaledFn scaled[6];
};

#define DSP_REAL_MEMBERS(k, o2)                                                                                      \
  SmallMembers {                                                                                                     \
    "real " #k, false, k,                                                                                            \
        {DspRealFftInvOrder##k##_Generic, DspRealFftInvOrder##k##_Sse2, DspRealFftInvOrder##k##_Sse3,                \
         DspRealFftInvOrder##k##_Ssse3, DspRealFftInvOrder##k##_##o2, DspRealFftInvOrder##k##_##o2},                 \
        {DspRealFftInvOrder##k##Scaled_Generic, DspRealFftInvOrder##k##Scaled_Sse2,                                  \
         DspRealFftInvOrder##k##Scaled_Sse3, DspRealFftInvOrder##k##Scaled_Ssse3,                                    \
         DspRealFftInvOrder##k##Scaled_##o2, DspRealFftInvOrder##k##Scaled_##o2},                                    \
  }
#define DSP_REAL_MEMBERS_OWN(k)                                                                                      \
  SmallMembers {                                                                                                     \
    "real " #k, false, k,                                                                                            \
        {DspRealFftInvOrder##k##_Generic, DspRealFftInvOrder##k##_Sse2, DspRealFftInvOrder##k##_Sse3,                \
         DspRealFftInvOrder##k##_Ssse3, DspRealFftInvOrder##k##_Sse41, DspRealFftInvOrder##k##_Avx},                 \
        {DspRealFftInvOrder##k##Scaled_Generic, DspRealFftInvOrder##k##Scaled_Sse2,                                  \
         DspRealFftInvOrder##k##Scaled_Sse3, DspRealFftInvOrder##k##Scaled_Ssse3,                                    \
         DspRealFftInvOrder##k##Scaled_Sse41, DspRealFftInvOrder##k##Scaled_Avx},                                    \
  }
#define DSP_CPLX_MEMBERS(k)                                                                                          \
  SmallMembers {                                                                                                     \
    "complex " #k, true, k,                                                                                          \
        {DspCplxFftInvOrder##k##_Generic, DspCplxFftInvOrder##k##_Sse2, DspCplxFftInvOrder##k##_Sse3,                \
         DspCplxFftInvOrder##k##_Ssse3, DspCplxFftInvOrder##k##_Sse41, DspCplxFftInvOrder##k##_Avx},                 \
        {DspCplxFftInvOrder##k##Scaled_Generic, DspCplxFftInvOrder##k##Scaled_Sse2,                                  \
         DspCplxFftInvOrder##k##Scaled_Sse3, DspCplxFftInvOrder##k##Scaled_Ssse3,                                    \
         DspCplxFftInvOrder##k##Scaled_Sse41, DspCplxFftInvOrder##k##Scaled_Avx},                                    \
  }

const SmallMembers kSmall[] = {
    DSP_REAL_MEMBERS(2, Ssse3), DSP_REAL_MEMBERS_OWN(3), DSP_REAL_MEMBERS_OWN(4), DSP_REAL_MEMBERS_OWN(5),
    DSP_CPLX_MEMBERS(2),        DSP_CPLX_MEMBERS(3),     DSP_CPLX_MEMBERS(4),     DSP_CPLX_MEMBERS(5),
};

size_t Floats(const SmallMembers &s) { return s.complex ? size_t(2) << s.order : size_t(1) << s.order; }

// The table holds these members, and the forward table's kernels at orders
// 0 and 1.
TEST(SmallInverseKernels, TableRows) {
  for (int v = 0; v < kDspVariantCount; ++v) {
    const DspFftSmallKernelRow &inv = g_dspFftInvSmallKernels[v], &fwd = g_dspFftFwdSmallKernels[v];
    for (const SmallMembers &s : kSmall) {
      EXPECT_EQ(s.complex ? inv.complex[s.order] : inv.real[s.order], s.plain[v]) << s.family << " variant " << v;
      EXPECT_EQ(s.complex ? inv.complexScaled[s.order] : inv.realScaled[s.order], s.scaled[v]) << s.family;
    }
    for (int o = 0; o < 2; ++o) {
      if (v != DSP_VARIANT_GENERIC) {
        EXPECT_EQ(inv.real[o], fwd.real[o]);
        EXPECT_EQ(inv.realScaled[o], fwd.realScaled[o]);
        EXPECT_EQ(inv.complex[o], fwd.complex[o]);
        EXPECT_EQ(inv.complexScaled[o], fwd.complexScaled[o]);
      }
      // Same bits as the forward table's kernels in every row.
      const std::vector<float> in = RandomFloats(4, uint32_t(o + 3 * v));
      float a[4], b[4];
      for (int kind = 0; kind < 4; ++kind) {
        const size_t count = (kind >= 2 ? 2u : 1u) << o;
        std::fill(a, a + 4, 9.0f);
        std::fill(b, b + 4, 9.0f);
        switch (kind) {
          case 0: inv.real[o](in.data(), a), fwd.real[o](in.data(), b); break;
          case 1: inv.realScaled[o](in.data(), a, 0.3f), fwd.realScaled[o](in.data(), b, 0.3f); break;
          case 2: inv.complex[o](in.data(), a), fwd.complex[o](in.data(), b); break;
          default: inv.complexScaled[o](in.data(), a, 0.3f), fwd.complexScaled[o](in.data(), b, 0.3f); break;
        }
        EXPECT_EQ(std::memcmp(a, b, count * 4), 0) << "variant " << v << " order " << o << " kind " << kind;
      }
    }
  }
}

// The SIMD members of a family give the same bits, on any alignment and in
// place; each touches exactly its N (real) or 2n (complex) floats; factor 1
// gives the plain bits and factor 0 zeros; the SIMD complex kernels are
// exactly conj(forward(conj z)) of their variant's forward kernels; the
// generic members agree to rounding.
TEST(SmallInverseKernels, SimdMembersIdenticalAndForwardTwins) {
  for (const SmallMembers &s : kSmall) {
    SCOPED_TRACE(s.family);
    const size_t F = Floats(s);
    for (uint32_t seed = 0; seed < 8; ++seed) {
      const std::vector<float> in = RandomFloats(F, seed * 31 + uint32_t(s.order), -4.0f, 4.0f);
      const float factor = 0.37f;
      std::vector<float> ref, refScaled;
      for (int v = 1; v < kDspVariantCount; ++v) {
        for (size_t offset : {0, 1, 2, 3}) {
          GuardedFloats src(F, offset), dst(F, (offset + 1) % 4), dstS(F, offset);
          std::copy(in.begin(), in.end(), src.Data());
          s.plain[v](src.Data(), dst.Data());
          s.scaled[v](src.Data(), dstS.Data(), factor);
          ASSERT_TRUE(src.Intact() && dst.Intact() && dstS.Intact()) << "variant " << v;
          ASSERT_TRUE(std::equal(in.begin(), in.end(), src.Data()));
          if (ref.empty()) {
            ref.assign(dst.Data(), dst.Data() + F);
            refScaled.assign(dstS.Data(), dstS.Data() + F);
          }
          EXPECT_EQ(std::memcmp(dst.Data(), ref.data(), F * 4), 0) << "variant " << v << " offset " << offset;
          EXPECT_EQ(std::memcmp(dstS.Data(), refScaled.data(), F * 4), 0) << "variant " << v;
          // In place.
          s.plain[v](src.Data(), src.Data());
          EXPECT_EQ(std::memcmp(src.Data(), ref.data(), F * 4), 0) << "in place, variant " << v;
        }
        std::vector<float> one(F), zero(F, 5.0f);
        s.scaled[v](in.data(), one.data(), 1.0f);
        s.scaled[v](in.data(), zero.data(), 0.0f);
        EXPECT_EQ(std::memcmp(one.data(), ref.data(), F * 4), 0) << "factor 1, variant " << v;
        for (float z : zero) EXPECT_EQ(z, 0.0f);
        if (s.complex) {  // the forward twin
          const DspFftSmallKernelRow &fwd = g_dspFftFwdSmallKernels[v];
          std::vector<float> c(in), out(F), outS(F);
          for (size_t j = 1; j < F; j += 2) c[j] = -c[j];
          fwd.complex[s.order](c.data(), out.data());
          fwd.complexScaled[s.order](c.data(), outS.data(), factor);
          for (size_t j = 1; j < F; j += 2) out[j] = -out[j], outS[j] = -outS[j];
          EXPECT_EQ(std::memcmp(out.data(), ref.data(), F * 4), 0) << "twin, variant " << v;
          EXPECT_EQ(std::memcmp(outS.data(), refScaled.data(), F * 4), 0) << "scaled twin, variant " << v;
        }
      }
      std::vector<float> g(F), gs(F);
      s.plain[0](in.data(), g.data());
      s.scaled[0](in.data(), gs.data(), factor);
      for (size_t i = 0; i < F; ++i) {
        EXPECT_NEAR(g[i], ref[i], 2e-6 * 4 * double(F)) << i;
        EXPECT_NEAR(gs[i], refScaled[i], 2e-6 * 4 * double(F)) << i;
      }
    }
  }
}

// Bin impulses through every member: X0 = 1 gives ones, X[N/2] = 1 the
// alternation, Re X1 = 1 gives 2 cos(2 pi t/N) and Im X1 = 1 gives
// -2 sin(2 pi t/N); complex z0 = 1 gives ones and z1 = 1 exp(+2 pi i j/n).
TEST(SmallInverseKernels, BinImpulses) {
  for (const SmallMembers &s : kSmall) {
    const size_t F = Floats(s);
    for (int v = 0; v < kDspVariantCount; ++v) {
      SCOPED_TRACE(testing::Message() << s.family << " variant " << v);
      auto run = [&](size_t at, std::vector<double> expect) {
        std::vector<float> in(F, 0.0f), out(F);
        in[at] = 1.0f;
        s.plain[v](in.data(), out.data());
        for (size_t i = 0; i < F; ++i) EXPECT_NEAR(out[i], expect[i], 1e-6) << "impulse at " << at << ", " << i;
      };
      if (!s.complex) {
        const size_t N = F;
        std::vector<double> ones(N, 1.0), alt(N), cosine(N), sine(N);
        for (size_t t = 0; t < N; ++t) {
          alt[t] = t % 2 ? -1.0 : 1.0;
          cosine[t] = 2.0 * std::cos(2.0 * M_PI * double(t) / double(N));
          sine[t] = -2.0 * std::sin(2.0 * M_PI * double(t) / double(N));
        }
        run(0, ones);
        run(1, alt);
        run(2, cosine);
        run(3, sine);
      } else {
        const size_t n = F / 2;
        std::vector<double> ones(F), turn(F);
        for (size_t j = 0; j < n; ++j) {
          ones[2 * j] = 1.0;
          turn[2 * j] = std::cos(2.0 * M_PI * double(j) / double(n));
          turn[2 * j + 1] = std::sin(2.0 * M_PI * double(j) / double(n));
        }
        run(0, ones);
        run(2, turn);
      }
    }
  }
}

// The forward kernel of the same kind and order, then the inverse, gives N x
// (real) or n z (complex); both scaled by 1/sqrt, the input itself.
TEST(SmallInverseKernels, UndoTheForwardKernels) {
  for (const SmallMembers &s : kSmall) {
    const size_t F = Floats(s), n = s.complex ? F / 2 : F;
    for (int v = 0; v < kDspVariantCount; ++v) {
      SCOPED_TRACE(testing::Message() << s.family << " variant " << v);
      const DspFftSmallKernelRow &fwd = g_dspFftFwdSmallKernels[v];
      const std::vector<float> x = RandomFloats(F, uint32_t(v * 7 + s.order));
      std::vector<float> a(F), b(F);
      (s.complex ? fwd.complex : fwd.real)[s.order](x.data(), a.data());
      s.plain[v](a.data(), b.data());
      const float f = float(1.0 / std::sqrt(double(n)));
      (s.complex ? fwd.complexScaled : fwd.realScaled)[s.order](x.data(), a.data(), f);
      s.scaled[v](a.data(), a.data(), f);
      for (size_t i = 0; i < F; ++i) {
        EXPECT_NEAR(b[i], double(n) * x[i], 1e-6 * double(n) * 4) << i;
        EXPECT_NEAR(a[i], x[i], 1e-6 * 4) << i;
      }
    }
  }
}

// ---- generic inverse radix passes and inverse split ------------------------------

TEST(GenericInverseKernels, RadixPassesMatchTheInverseDft) {
  for (int m : {2, 3, 4, 5, 6, 7, 10, 11, 12}) {
    SCOPED_TRACE(m);
    const int n = 1 << m;
    const std::vector<float> x = RandomFloats(size_t(2 * n), uint32_t(m));
    std::vector<float> buf(size_t(2 * n));
    for (int p = 0; p < n; ++p) {  // position p holds point rev(p)
      const uint32_t r = simd7test::Rev(uint32_t(p), m);
      buf[2 * size_t(p)] = x[2 * r];
      buf[2 * size_t(p) + 1] = x[2 * r + 1];
    }
    std::vector<float> tw(6 * size_t(n / 4 + 1) + 16);
    std::vector<float> sine(size_t(n) + 8);
    DspSineSource src{g_dspSineTable, 10};
    if (m > 10) {
      DspFftBuildSineTable_Generic(m, sine.data());
      src = DspSineSource{sine.data(), m};
    }
    DspFftBuildTwiddleTable_Generic(m, src, tw.data());
    DspFftRadixPassesInv_Generic(buf.data(), n, tw.data());
    EXPECT_LE(simd7test::RelError(buf.data(), simd7test::RefDft(simd7test::ToComplex(x.data(), size_t(n)), true)),
              1e-7 * (0.5 * m + 3.0));
  }
}

TEST(GenericInverseKernels, SplitInPlaceAndItsEdges) {
  for (int order : {2, 6, 9}) {
    SCOPED_TRACE(order);
    const int N = 1 << order, n = N / 2;
    std::vector<float> table(size_t(N) / 2 + 8);
    DspRealFftBuildInvSplitTable_Generic(order, DspSineSource{g_dspSineTable, 10}, table.data());
    const std::vector<float> spectrum = RandomSpectrum(size_t(N), uint32_t(order));
    std::vector<float> apart(size_t(N) + 2, 42.0f), same(spectrum);
    DspRealFftSplitInv_Generic(spectrum.data(), apart.data(), n, -1, table.data());
    DspRealFftSplitInv_Generic(same.data(), same.data(), n, -1, table.data());
    EXPECT_EQ(apart[0], 42.0f);  // point 0 is the caller's
    EXPECT_EQ(apart[1], 42.0f);
    for (int i = 2; i < N; ++i) EXPECT_TRUE(SameBits(apart[size_t(i)], same[size_t(i)])) << i;
    // 2 Z[k] = (X[k] + conj X[n-k]) + i exp(2 pi i k/N) (X[k] - conj X[n-k]).
    for (int k = 1; k < n; ++k) {
      const Cd a(spectrum[2 * size_t(k)], spectrum[2 * size_t(k) + 1]);
      const Cd b(spectrum[2 * size_t(n - k)], spectrum[2 * size_t(n - k) + 1]);
      const Cd z = (a + std::conj(b)) + Cd(0, 1) * std::polar(1.0, 2 * M_PI * k / N) * (a - std::conj(b));
      EXPECT_NEAR(apart[2 * size_t(k)], z.real(), 1e-5) << k;
      EXPECT_NEAR(apart[2 * size_t(k) + 1], z.imag(), 1e-5) << k;
    }
  }
  // n = 2: only the middle point, (2 re, -2 im).
  const float src[6] = {1.0f, 0.0f, 3.0f, 4.0f, 5.0f, 0.0f};
  float dst[6] = {7, 7, 7, 7, 7, 7};
  const float table[2] = {1.0f, 0.0f};
  DspRealFftSplitInv_Generic(src, dst, 2, -1, table);
  const float expect[6] = {7, 7, 6.0f, -8.0f, 7, 7};
  EXPECT_EQ(std::memcmp(dst, expect, sizeof dst), 0);
}

// The chunked joins of 2048 and 4096 points (one and two stages).
TEST(GenericInverseKernels, CombineBlocksJoinsInverseTransforms) {
  for (int m : {11, 12}) {
    SCOPED_TRACE(m);
    const int n = 1 << m;
    const std::vector<float> x = RandomFloats(size_t(2 * n), uint32_t(m));
    std::vector<float> buf(size_t(2 * n));
    for (int p = 0; p < n; ++p) {
      const uint32_t r = simd7test::Rev(uint32_t(p), m);
      buf[2 * size_t(p)] = x[2 * r];
      buf[2 * size_t(p) + 1] = x[2 * r + 1];
    }
    std::vector<float> tw(6 * 257 + 16), comb(size_t(n) / 2);
    DspFftBuildTwiddleTable_Generic(10, DspSineSource{g_dspSineTable, 10}, tw.data());
    std::vector<float> sine(size_t(n) + 8);
    DspFftBuildSineTable_Generic(m, sine.data());
    const DspSineSource src{sine.data(), m};
    for (int k = 0; k < n / 4; ++k) {
      comb[2 * size_t(k)] = src.Cos(uint64_t(k), uint64_t(n));
      comb[2 * size_t(k) + 1] = 0.0f - src.Sin(uint64_t(k), uint64_t(n));
    }
    for (int b = 0; b < n / 1024; ++b) DspFftRadixPassesInv_Generic(buf.data() + 2048 * b, 1024, tw.data());
    DspFftCombineBlocksInv_Generic(buf.data(), n, 1024, comb.data(), 0, 256);
    EXPECT_LE(simd7test::RelError(buf.data(), simd7test::RefDft(simd7test::ToComplex(x.data(), size_t(n)), true)),
              1e-7 * (0.5 * m + 3.0));
  }
}

}  // namespace
