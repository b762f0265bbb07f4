// Forward real FFT through the drivers of variants 3 to 5 and of the generic
// variant, called directly (whatever variant the dispatch selects), against
// FFTW's single-precision r2c transform planned with FFTW_MEASURE, for
// N = 2^4 .. 2^17, both sides copying their input in every run. Ours runs in
// place with the program's 1/sqrt(N) scaling.
#include "dsp_internal.h"
#include "simd7_fft.h"

#include "fft_bench_util.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using fftbench::BM_Fftw;
using fftbench::Noise;

struct Entry {
  DspStatus (*create)(DspRealFftSpec **, int, int, int);
  DspStatus (*forward)(float *, const DspRealFftSpec *, void *);
};

void BM_Forward(benchmark::State &state, Entry e) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  DspRealFftSpec *spec = nullptr;
  if (e.create(&spec, order, DSP_FFT_SCALE_BY_SQRT_N, 1) != DSP_OK) {
    state.SkipWithError("create failed");
    return;
  }
  int bytes = 0;
  DspRealFftGetBufferSize_AnyCpu(spec, &bytes);
  void *work = DspAlloc_AnyCpu(bytes);
  auto *buf = static_cast<float *>(DspAlloc_AnyCpu(int((n + 2) * sizeof(float))));
  fftbench::AlignedFloats x = fftbench::Aligned(n);
  const std::vector<float> noise = Noise(n);
  std::copy(noise.begin(), noise.end(), x.get());
  for (auto _ : state) {
    std::memcpy(buf, x.get(), n * sizeof(float));
    e.forward(buf, spec, work);
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  DspFree_AnyCpu(buf);
  DspFree_AnyCpu(work);
  DspRealFftDestroy_AnyCpu(spec);
}

// Ours (AVX-class entries) and FFTW alternately in one loop, so that a change
// of machine load hits both alike; reports both times and their ratio. Every
// call on both sides first copies its input (the signal forward, the
// spectrum inverse) into the transform's buffer, all buffers 32-byte aligned.
template <bool Inverse>
void BM_RatioToFftw(benchmark::State &state) {
  const int order = int(state.range(0));
  const size_t n = size_t(1) << order;
  DspRealFftSpec *spec = nullptr;
  DspRealFftCreate_Avx(&spec, order, DSP_FFT_SCALE_BY_SQRT_N, 1);
  int bytes = 0;
  DspRealFftGetBufferSize_AnyCpu(spec, &bytes);
  void *work = DspAlloc_AnyCpu(bytes);
  auto *buf = static_cast<float *>(DspAlloc_AnyCpu(int((n + 2) * sizeof(float))));
  fftbench::AlignedFloats input = fftbench::Aligned(n + 2), in = fftbench::Aligned(n + 2),
                          out = fftbench::Aligned(n + 2);
  auto *cin = reinterpret_cast<fftwf_complex *>(in.get());
  auto *cout = reinterpret_cast<fftwf_complex *>(out.get());
  fftwf_plan plan = Inverse ? fftwf_plan_dft_c2r_1d(int(n), cin, out.get(), FFTW_MEASURE)
                            : fftwf_plan_dft_r2c_1d(int(n), in.get(), cout, FFTW_MEASURE);
  const std::vector<float> x = Noise(n);
  std::copy(x.begin(), x.end(), input.get());
  if (Inverse) DspRealFftForward_Avx(input.get(), spec, work);  // a spectrum (bins 0, N/2 real)
  const size_t floats = Inverse ? n + 2 : n;
  const int batch = std::max(1, int(65536 >> order));
  double ours = 0, theirs = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) {
      std::memcpy(buf, input.get(), floats * sizeof(float));
      if (Inverse)
        DspRealFftInverse_Avx(buf, spec, work);
      else
        DspRealFftForward_Avx(buf, spec, work);
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) {
      std::memcpy(in.get(), input.get(), floats * sizeof(float));
      fftwf_execute(plan);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double, std::nano>(t1 - t0).count();
    theirs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    benchmark::DoNotOptimize(buf);
    benchmark::DoNotOptimize(out.get());
  }
  const double calls = double(state.iterations()) * batch;
  state.counters["ours_ns"] = ours / calls;
  state.counters["fftw_ns"] = theirs / calls;
  state.counters["ratio"] = ours / theirs;
  fftwf_destroy_plan(plan);
  DspFree_AnyCpu(buf);
  DspFree_AnyCpu(work);
  DspRealFftDestroy_AnyCpu(spec);
}

constexpr int kFirst = fftbench::kFirstOrder;
BENCHMARK(BM_RatioToFftw<false>)->Name("RatioToFftw/forward")->DenseRange(kFirst, 18);
BENCHMARK(BM_RatioToFftw<true>)->Name("RatioToFftw/inverse")->DenseRange(kFirst, 18);
BENCHMARK_CAPTURE(BM_Forward, avx, Entry{DspRealFftCreate_Avx, DspRealFftForward_Avx})->DenseRange(kFirst, 17);
BENCHMARK_CAPTURE(BM_Forward, ssse3, Entry{DspRealFftCreate_Ssse3, DspRealFftForward_Ssse3})->DenseRange(kFirst, 17);
BENCHMARK_CAPTURE(BM_Forward, generic, Entry{DspRealFftCreate_Generic, DspRealFftForward_Generic})->DenseRange(kFirst, 17);
BENCHMARK(BM_Fftw)->DenseRange(kFirst, 17);

}  // namespace

BENCHMARK_MAIN();
