// Forward real FFT of N = 2^4 .. 2^22 points and the complex magnitude, per
// processor variant, against FFTW's single-precision r2c transform planned
// with FFTW_MEASURE outside the timed loop.
//
// Each timed run copies the signal into the transform's buffer on both
// sides (the same 32-byte alignment); ours then runs in place with the
// program's 1/sqrt(N) scaling, FFTW out of place, unscaled.
// Compare the "DspRealFftForward/<variant>/<order>" and "Fftw/<order>" times
// (with --benchmark_repetitions, the "_min" rows are the steadiest).
#include "dsp/cpu.h"
#include "dsp/dsp.h"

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

// A processor code that selects each variant.
constexpr int kVariantCodes[kDspVariantCount] = {0, 6, 8, 33, 35, 70};
const char *const kVariantNames[kDspVariantCount] = {"generic", "sse2", "sse3", "ssse3", "sse41", "avx"};

void BM_DspRealFftForward(benchmark::State &state, int variant) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  DspSelectCpuVariantByCode(kVariantCodes[variant]);
  if (DspGetCpuVariant() != variant) {
    state.SkipWithError("variant not selected");
    return;
  }
  DspRealFftSpec *spec = nullptr;
  if (DspRealFftCreate(&spec, order, DSP_FFT_SCALE_BY_SQRT_N, 1) != DSP_OK) {
    state.SkipWithError("create failed");
    return;
  }
  int bytes = 0;
  DspRealFftGetBufferSize(spec, &bytes);
  void *work = DspAlloc(bytes);
  auto *buf = static_cast<float *>(DspAlloc(int((n + 2) * sizeof(float))));
  fftbench::AlignedFloats x = fftbench::Aligned(n);
  const std::vector<float> noise = Noise(n);
  std::copy(noise.begin(), noise.end(), x.get());
  for (auto _ : state) {
    std::memcpy(buf, x.get(), sizeof(float) * n);
    DspRealFftForward(buf, spec, work);
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  DspFree(buf);
  DspFree(work);
  DspRealFftDestroy(spec);
  DspSelectCpuVariant();
}

void BM_DspMagnitude(benchmark::State &state, int variant) {
  const int len = int(state.range(0));
  DspSelectCpuVariantByCode(kVariantCodes[variant]);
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

// The smallest of the repetitions: on a shared machine the other loads only
// ever add time.
double Min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

void RegisterAll() {
  // Order by order, every variant and FFTW side by side, so that a change in
  // the machine's load touches them alike.
  for (int order = fftbench::kFirstOrder; order <= 22; ++order) {
    for (int v = 0; v < kDspVariantCount; ++v)
      benchmark::RegisterBenchmark((std::string("DspRealFftForward/") + kVariantNames[v]).c_str(),
                                   BM_DspRealFftForward, v)
          ->Arg(order)
          ->ComputeStatistics("min", Min);
    benchmark::RegisterBenchmark("Fftw", BM_Fftw)->Arg(order)->ComputeStatistics("min", Min);
  }
  for (int v = 0; v < kDspVariantCount; ++v)
    benchmark::RegisterBenchmark((std::string("DspMagnitude/") + kVariantNames[v]).c_str(), BM_DspMagnitude, v)
        ->Arg(1025)
        ->Arg(65537);
  benchmark::RegisterBenchmark("ScalarMagnitude", BM_ScalarMagnitude)->Arg(1025)->Arg(65537);
}

}  // namespace

int main(int argc, char **argv) {
  DspSelectCpuVariant();
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
