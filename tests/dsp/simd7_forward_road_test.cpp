// The forward road of variants 3 to 5 with its last radix pass fused with the
// real split, in its SSE and VEX builds: the bits of the separate road (radix
// kernel, scaling, real split) for every order of the fused kernel, in place,
// out of place into an aligned destination (the passes then run in the
// destination; 32- or only 16-byte aligned) and into a misaligned one.
#include "simd7_test_util.h"

#include <cstring>

namespace {

using dsptest::GuardedFloats;
using dsptest::RandomFloats;
using simd7test::RadixTables;
using simd7test::RoadFn;
using simd7test::SplitTable;

TEST(Simd7ForwardRoad, FusedSplitGivesTheSeparateRoadsBits) {
  std::vector<std::pair<const char *, RoadFn>> roads = {{"sse", dsp_simd7::RadixSplitFwd},
                                                        {"avx entry", dsp_simd7::RadixSplitFwdAvx}};
  if (dsp_simd7::VexUsable()) roads.push_back({"vex", dsp_simd7::RadixSplitFwdVex});
  for (int m = 6; m <= 16; ++m) {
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

      for (const auto &[name, road] : roads) {
        GuardedFloats inPlace(N + 2), src(N), dst(N + 2), dstOff(N + 2, 1), dst16(N + 2, 4);
        std::copy(x.begin(), x.end(), inPlace.Data());
        std::copy(x.begin(), x.end(), src.Data());
        road(inPlace.Data(), inPlace.Data(), int(n), t.Twiddles(), t.List(), work.Data(), f, split.Get());
        road(src.Data(), dst.Data(), int(n), t.Twiddles(), t.List(), work.Data(), f, split.Get());
        road(src.Data(), dstOff.Data(), int(n), t.Twiddles(), t.List(), work.Data(), f, split.Get());
        road(src.Data(), dst16.Data(), int(n), t.Twiddles(), t.List(), work.Data(), f, split.Get());
        for (GuardedFloats *g : {&inPlace, &dst, &dstOff, &dst16}) {
          EXPECT_EQ(std::memcmp(g->Data(), want.Data(), (N + 2) * 4), 0) << name << " m " << m << " scaled " << !!f;
          EXPECT_TRUE(g->Intact()) << name << " m " << m;
        }
        EXPECT_EQ(std::memcmp(src.Data(), x.data(), N * 4), 0) << name << " source kept, m " << m;
      }
    }
  }
}

}  // namespace
