// Helpers of the tests of the SIMD variants' FFT kernels: the tables a record
// would hold, a double-precision reference transform and the variants'
// entries side by side.
#pragma once

#include "dsp_test_util.h"
#include "simd7_fft.h"

#include <algorithm>
#include <complex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace simd7test {

using Cd = std::complex<double>;

inline uint32_t Rev(uint32_t k, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
  return r;
}

// Complex DFT in double precision (exponent -2 pi i when !inverse); a plain
// sum below 64 points, radix-2 with exact twiddles above.
inline std::vector<Cd> RefDft(std::vector<Cd> x, bool inverse = false) {
  const size_t n = x.size();
  const double sign = inverse ? 1.0 : -1.0;
  if (n < 64) {
    std::vector<Cd> out(n);
    for (size_t k = 0; k < n; ++k)
      for (size_t j = 0; j < n; ++j)
        out[k] += x[j] * std::polar(1.0, sign * 2.0 * M_PI * double((j * k) % n) / double(n));
    return out;
  }
  int bits = 0;
  while ((size_t(1) << bits) < n) ++bits;
  for (size_t i = 0; i < n; ++i) {
    const size_t r = Rev(uint32_t(i), bits);
    if (i < r) std::swap(x[i], x[r]);
  }
  for (size_t len = 2; len <= n; len *= 2) {
    std::vector<Cd> w(len / 2);
    for (size_t k = 0; k < len / 2; ++k) w[k] = std::polar(1.0, sign * 2.0 * M_PI * double(k) / double(len));
    for (size_t g = 0; g < n; g += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const Cd a = x[g + k], u = x[g + k + len / 2];
        // Plain products (operator* also handles infinities, at a price).
        const Cd b(u.real() * w[k].real() - u.imag() * w[k].imag(), u.real() * w[k].imag() + u.imag() * w[k].real());
        x[g + k] = a + b;
        x[g + k + len / 2] = a - b;
      }
  }
  return x;
}

inline std::vector<Cd> ToComplex(const float *p, size_t n) {
  std::vector<Cd> v(n);
  for (size_t j = 0; j < n; ++j) v[j] = Cd(p[2 * j], p[2 * j + 1]);
  return v;
}

// Largest deviation of n interleaved points from ref, relative to ref's peak.
inline double RelError(const float *got, const std::vector<Cd> &ref) {
  double peak = 1e-30, err = 0;
  for (const Cd &c : ref) peak = std::max(peak, std::abs(c));
  for (size_t k = 0; k < ref.size(); ++k) err = std::max(err, std::abs(Cd(got[2 * k], got[2 * k + 1]) - ref[k]));
  return err / peak;
}

inline double Tolerance(int log2n) { return 1e-7 * (0.5 * log2n + 3.0); }

// 32-byte aligned storage of bytes.
class Aligned {
 public:
  explicit Aligned(size_t bytes) : store_(bytes + 64) {}
  template <typename T>
  T *As() {
    return DspAlignUp32(reinterpret_cast<T *>(store_.data()));
  }

 private:
  std::vector<unsigned char> store_;
};

// Index list and radix twiddles for 2^m complex points, as a record of real
// order m + 1 holds them.
struct RadixTables {
  using TwiddleBuilder = float *(*)(int, const DspSineSource &, float *);
  explicit RadixTables(int m, TwiddleBuilder twiddles = DspFftBuildTwiddleTable_Sse41)
      : sine(((size_t(1) << (m + 1)) / 4 + 1) * 4 + 64),
        list(((size_t(1) << m) / 4 + 1) * 4 + 64),
        tw((size_t(8) << m) + 64) {
    DspSineSource src{g_dspSineTable, 10};
    if (m + 1 > 10) {
      DspFftBuildSineTable_Generic(m + 1, sine.As<float>());
      src = DspSineSource{sine.As<float>(), m + 1};
    }
    DspFftBuildBitReverseIndex_Ssse3(m, list.As<int32_t>());
    twiddles(m, src, tw.As<float>());
  }
  const int32_t *List() { return list.As<int32_t>(); }
  const float *Twiddles() { return tw.As<float>(); }
  Aligned sine, list, tw;
};

// A real split table of a real order, as a record of variants 3 to 5 holds
// it, made by `build` (the forward or the inverse table's builder).
struct SplitTable {
  SplitTable(int order, float *(*build)(int, const DspSineSource &, float *))
      : sine(((size_t(1) << order) / 4 + 1) * 4 + 64), table((size_t(2) << order) + 64) {
    DspSineSource src{g_dspSineTable, 10};
    if (order > 10) {
      DspFftBuildSineTable_Generic(order, sine.As<float>());
      src = DspSineSource{sine.As<float>(), order};
    }
    build(order, src, table.As<float>());
  }
  const float *Get() { return table.As<float>(); }
  Aligned sine, table;
};

// A fused road of variants 3 to 5: radix passes and the real split in one
// entry (source, destination, points, twiddles, bit-reversal list, work,
// optional scale factor, split table).
using RoadFn = void (*)(const float *, float *, int, const float *, const int32_t *, float *, const float *,
                        const float *);

// The fused roads of one direction: the SSE build, the AVX-class entry and,
// where the processor runs it, the VEX build.
using Roads = std::vector<std::pair<const char *, RoadFn>>;
inline Roads RoadsOf(RoadFn sse, RoadFn avxEntry, RoadFn vex) {
  Roads roads = {{"sse", sse}, {"avx entry", avxEntry}};
  if (dsp_simd7::VexUsable()) roads.push_back({"vex", vex});
  return roads;
}

// The largest complex order the drivers run the fused roads at (2^18 real
// points).
inline constexpr int kLargestRoadOrder = 17;

using dsptest::GuardedFloats;

// Runs every road on the inFloats floats of x (n complex points) in place,
// and out of place into a 32-byte, a 16-byte aligned and a misaligned
// destination; expects want's first outFloats floats from each, the guard
// zones intact and the source kept. label names the case in failures.
inline void ExpectRoadsGive(const Roads &roads, const std::vector<float> &x, size_t inFloats, GuardedFloats &want,
                            size_t outFloats, int n, RadixTables &t, SplitTable &split, GuardedFloats &work,
                            const float *factor, const std::string &label) {
  const size_t most = std::max(inFloats, outFloats);
  for (const auto &[name, road] : roads) {
    GuardedFloats inPlace(most), src(inFloats), dst(outFloats), dstOff(outFloats, 1), dst16(outFloats, 4);
    std::copy(x.begin(), x.begin() + ptrdiff_t(inFloats), inPlace.Data());
    std::copy(x.begin(), x.begin() + ptrdiff_t(inFloats), src.Data());
    road(inPlace.Data(), inPlace.Data(), n, t.Twiddles(), t.List(), work.Data(), factor, split.Get());
    for (GuardedFloats *out : {&dst, &dstOff, &dst16})
      road(src.Data(), out->Data(), n, t.Twiddles(), t.List(), work.Data(), factor, split.Get());
    for (GuardedFloats *g : {&inPlace, &dst, &dstOff, &dst16}) {
      EXPECT_EQ(std::memcmp(g->Data(), want.Data(), outFloats * 4), 0)
          << name << " " << label << " scaled " << !!factor;
      EXPECT_TRUE(g->Intact()) << name << " " << label;
    }
    EXPECT_EQ(std::memcmp(src.Data(), x.data(), inFloats * 4), 0) << name << " source kept, " << label;
  }
}

// The entries of one variant (variants 3 to 5 first: tests pick them by index).
struct Variant {
  const char *name;
  DspCpuVariant id;
  DspStatus (*create)(DspRealFftSpec **, int, int, int);
  DspStatus (*forward)(const float *, float *, const DspRealFftSpec *, void *);
  DspStatus (*inverse)(float *, const DspRealFftSpec *, void *);
  void (*permuteFwd)(const float *, float *, int, const float *, const int32_t *, float *);
  void (*passesFwd)(float *, int, const float *, float *, int);
  // Whether the forward transform of a real order gives the SSSE3 variant's
  // bits: wherever both run the same butterflies on the same sub-blocks (the
  // column width of the blocked path does not change the arithmetic). The
  // SSE3 variant differs only at complex orders 17 and 25, where its smaller
  // radix limit splits the transform otherwise; the SSE2 variant wherever its
  // radix-8 stage runs (odd orders and odd sub-blocks) or its blocked plan
  // splits otherwise.
  bool (*sameBitsAsSsse3)(int order);
};

inline bool AlwaysSame(int) { return true; }
// The SSE4.1 and AVX-class plan splits off 7 stages at complex order 23.
inline bool NewestSameBits(int order) { return order != 24; }
inline bool Sse3SameBits(int order) { return order != 18 && order != 26; }
inline bool Sse2SameBits(int order) {
  const int m = order - 1;
  return order <= 6 || (m % 2 == 0 && m <= 14) || m == 18 || m == 22 || m == 26;
}

inline const std::vector<Variant> &Variants() {
  static const std::vector<Variant> v = {
      {"ssse3", DSP_VARIANT_SSSE3, DspRealFftCreate_Ssse3, DspRealFftForwardImpl_Ssse3, DspRealFftInverse_Ssse3,
       DspFftPermuteRadixFwd_Ssse3, DspFftRadixPassesFwd_Ssse3, AlwaysSame},
      {"sse41", DSP_VARIANT_SSE41, DspRealFftCreate_Sse41, DspRealFftForwardImpl_Sse41, DspRealFftInverse_Sse41,
       DspFftPermuteRadixFwd_Sse41, DspFftRadixPassesFwd_Sse41, NewestSameBits},
      {"avx", DSP_VARIANT_AVX, DspRealFftCreate_Avx, DspRealFftForwardImpl_Avx, DspRealFftInverse_Avx,
       DspFftPermuteRadixFwd_Avx, DspFftRadixPassesFwd_Avx, NewestSameBits},
      {"sse3", DSP_VARIANT_SSE3, DspRealFftCreate_Sse3, DspRealFftForwardImpl_Sse3, DspRealFftInverse_Sse3,
       DspFftPermuteRadixFwd_Sse3, DspFftRadixPassesFwd_Sse3, Sse3SameBits},
      {"sse2", DSP_VARIANT_SSE2, DspRealFftCreate_Sse2, DspRealFftForwardImpl_Sse2, DspRealFftInverse_Sse2,
       DspFftPermuteRadixFwd_Sse2, DspFftRadixPassesFwd_Sse2, Sse2SameBits},
  };
  return v;
}

}  // namespace simd7test
