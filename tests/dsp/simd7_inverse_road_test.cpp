// The inverse road of variants 3 to 5 (inverse real split, then the fused
// inverse radix kernel) in its SSE and VEX builds: the bits of the separate
// road (split, radix kernel, scaling) for every order the drivers run it at, in
// place, out of place into a 32-byte, a 16-byte and a misaligned destination,
// on random spectra and on one with negative zeros and very large values in
// bins next to the road's edges (point 0, the middle, the top).
#include "simd7_test_util.h"

#include <cmath>
#include <string>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::RadixTables;
using simd7test::SplitTable;

TEST(Simd7InverseRoad, FusedRoadGivesTheSeparateRoadsBits) {
  const simd7test::Roads roads =
      simd7test::RoadsOf(dsp_simd7::RadixSplitInv, dsp_simd7::RadixSplitInvAvx, dsp_simd7::RadixSplitInvVex);
  for (int m = 6; m <= simd7test::kLargestRoadOrder; ++m) {
    const size_t n = size_t(1) << m, N = 2 * n;
    RadixTables t(m);
    SplitTable split(m + 1, DspRealFftBuildInvSplitTable_Ssse3);
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<float> x = RandomFloats(N + 2, uint32_t(700 + m + 40 * kind));
      x[1] = x[N + 1] = 0.0f;
      if (kind == 1) {
        x[0] = 1e30f;
        x[2] = -0.0f;
        x[3] = -0.0f;
        x[n] = -3e29f;
        x[n + 3] = -0.0f;
        x[N - 2] = 2e30f;
        x[N] = -1e30f;
      }
      const float factor = float(1.0 / std::sqrt(double(N)));
      for (const float *f : {static_cast<const float *>(nullptr), &factor}) {
        // The separate road, as the driver ran it.
        GuardedFloats want(N + 2), work(N);
        std::copy(x.begin(), x.end(), want.Data());
        const float x0 = want[0], xh = want[N];
        DspRealFftSplitInv_Avx(want.Data(), want.Data(), int(n), -1, split.Get());
        want[0] = x0 + xh;
        want[1] = x0 - xh;
        DspFftPermuteRadixInv_Avx(want.Data(), want.Data(), int(n), t.Twiddles(), t.List(), work.Data());
        if (f) DspScale_Avx(*f, want.Data(), int(N));

        simd7test::ExpectRoadsGive(roads, x, N + 2, want, N, int(n), t, split, work, f,
                                   "m " + std::to_string(m) + " kind " + std::to_string(kind));
      }
    }
  }
}

}  // namespace
