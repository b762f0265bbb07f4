// What the FFT benchmarks share: the test signal and the reference transform
// (FFTW's single-precision r2c, planned with FFTW_MEASURE outside the timed
// loop, out of place, unscaled).
#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <random>
#include <vector>

namespace fftbench {

// Uniform noise in [-1, 1), the same for every run.
inline std::vector<float> Noise(size_t n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float &x : v) x = d(rng);
  return v;
}

inline void BM_Fftw(benchmark::State &state) {
  const int n = 1 << state.range(0);
  float *in = fftwf_alloc_real(size_t(n));
  fftwf_complex *out = fftwf_alloc_complex(size_t(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const std::vector<float> x = Noise(size_t(n));
  std::copy(x.begin(), x.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

}  // namespace fftbench
