// What the FFT benchmarks share: the test signal, 32-byte aligned buffers
// (ours and FFTW's alike) and the reference transform (FFTW's
// single-precision r2c, planned with FFTW_MEASURE outside the timed loop, out
// of place, unscaled). Both sides copy their input into the transform's
// buffer in every timed run, as a caller with its own data does.
#pragma once

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// The smallest FFT order the benchmarks run (16 points).
inline constexpr int kFirstOrder = 4;

struct FreeAligned {
  void operator()(float *p) const { std::free(p); }
};
using AlignedFloats = std::unique_ptr<float[], FreeAligned>;

// count floats at a 32-byte boundary (the kernel library's DspAlloc gives the
// same alignment).
inline AlignedFloats Aligned(size_t count) {
  const size_t bytes = (count * sizeof(float) + 31) / 32 * 32;
  auto *p = static_cast<float *>(std::aligned_alloc(32, bytes));
  std::memset(p, 0, bytes);
  return AlignedFloats(p);
}

inline void BM_Fftw(benchmark::State &state) {
  const int n = 1 << state.range(0);
  AlignedFloats x = Aligned(size_t(n)), in = Aligned(size_t(n)), out = Aligned(size_t(n) + 2);
  auto *cout = reinterpret_cast<fftwf_complex *>(out.get());
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.get(), cout, FFTW_MEASURE);
  const std::vector<float> noise = Noise(size_t(n));
  std::copy(noise.begin(), noise.end(), x.get());
  for (auto _ : state) {
    std::memcpy(in.get(), x.get(), sizeof(float) * size_t(n));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  fftwf_destroy_plan(plan);
}

}  // namespace fftbench
