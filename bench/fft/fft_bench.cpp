// Forward real FFT of N = 2^4 .. 2^22 points and the complex magnitude, per
// processor variant, against FFTW's single-precision r2c transform planned
// with FFTW_MEASURE outside the timed loop.
//
// Each timed run copies the signal into the transform's buffer on both
// sides (the same 32-byte alignment); ours then runs in place with the
// program's 1/sqrt(N) scaling, FFTW out of place, unscaled.
// Compare the "DspRealFftForward/<variant>/<order>" and "Fftw/<order>" times
// (with --benchmark_repetitions, the "_min" rows are the steadiest).
#include "fft_bench_util.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using fftbench::BM_Fftw;
using fftbench::Noise;

void BM_DspRealFftForward(benchmark::State &state, int variant) {
  fftbench::RunVariantInPlace(state, variant, false, [] { return &DspRealFftForward; });
}

void BM_DspMagnitude(benchmark::State &state, int variant) {
  const int len = int(state.range(0));
  DspSelectCpuVariantByCode(fftbench::kVariantCodes[variant]);
  const std::vector<float> src = Noise(size_t(2 * len));
  std::vector<float> dst(static_cast<size_t>(len));
  for (auto _ : state) {
    DspMagnitude(src.data(), dst.data(), len);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * len);
  DspSelectCpuVariant();
}

// The plain loop the magnitude kernels are measured against.
void BM_ScalarMagnitude(benchmark::State &state) {
  const int len = int(state.range(0));
  const std::vector<float> src = Noise(size_t(2 * len));
  std::vector<float> dst(static_cast<size_t>(len));
  for (auto _ : state) {
    for (int i = 0; i < len; ++i) dst[size_t(i)] = std::sqrt(src[2 * size_t(i)] * src[2 * size_t(i)] +
                                                             src[2 * size_t(i) + 1] * src[2 * size_t(i) + 1]);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * len);
}

void RegisterAll() {
  fftbench::RegisterByOrder("DspRealFftForward", BM_DspRealFftForward, 22, {{"Fftw", BM_Fftw}});
  for (int v = 0; v < kDspVariantCount; ++v)
    benchmark::RegisterBenchmark((std::string("DspMagnitude/") + fftbench::kVariantNames[v]).c_str(),
                                 BM_DspMagnitude, v)
        ->Arg(1025)
        ->Arg(65537);
  benchmark::RegisterBenchmark("ScalarMagnitude", BM_ScalarMagnitude)->Arg(1025)->Arg(65537);
}

}  // namespace

int main(int argc, char **argv) { return fftbench::RunBench(argc, argv, RegisterAll); }
