// The forward road of variants 3 to 5 with its last radix pass fused with the
// real split, in its SSE and VEX builds: the bits of the separate road (radix
// kernel, scaling, real split) for every order the drivers run it at, in place,
// out of place into an aligned destination (the passes then run in the
// destination; 32- or only 16-byte aligned) and into a misaligned one.
#include "simd7_test_util.h"

#include <cmath>
#include <string>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::RadixTables;
using simd7test::SplitTable;

TEST(Simd7ForwardRoad, FusedSplitGivesTheSeparateRoadsBits) {
  const simd7test::Roads roads =
      simd7test::RoadsOf(dsp_simd7::RadixSplitFwd, dsp_simd7::RadixSplitFwdAvx, dsp_simd7::RadixSplitFwdVex);
  for (int m = 6; m <= simd7test::kLargestRoadOrder; ++m) {
    const size_t n = size_t(1) << m, N = 2 * n;
    RadixTables t(m);
    SplitTable split(m + 1, DspRealFftBuildFwdSplitTable_Avx);
    const std::vector<float> x = RandomFloats(N, uint32_t(900 + m));
    const float factor = float(1.0 / std::sqrt(double(N)));
    for (const float *f : {static_cast<const float *>(nullptr), &factor}) {
      // The separate road, as the driver ran it.
      GuardedFloats want(N + 2), work(N);
      std::copy(x.begin(), x.end(), want.Data());
      DspFftPermuteRadixFwd_Avx(want.Data(), want.Data(), int(n), t.Twiddles(), t.List(), work.Data());
      if (f) DspScale_Avx(*f, want.Data(), int(N));
      const float r = want[0], i = want[1];
      want[0] = r + i;
      want[1] = r - i;
      DspRealFftSplitFwd_Avx(want.Data(), int(n), 1, split.Get());
      want[N] = want[1];
      want[1] = 0.0f;
      want[N + 1] = 0.0f;
      simd7test::ExpectRoadsGive(roads, x, N, want, N + 2, int(n), t, split, work, f, "m " + std::to_string(m));
    }
  }
}

}  // namespace
