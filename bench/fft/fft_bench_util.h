// What the FFT benchmarks share: the test signal, 32-byte aligned buffers
// (ours and FFTW's alike) and the reference transform (FFTW's
// single-precision r2c, planned with FFTW_MEASURE outside the timed loop, out
// of place, unscaled). Both sides copy their input into the transform's
// buffer in every timed run, as a caller with its own data does.
#pragma once

#include "dsp/cpu.h"
#include "dsp/dsp.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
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

// A processor code that selects each variant, and the variants' names.
inline constexpr int kVariantCodes[kDspVariantCount] = {0, 6, 8, 33, 35, 70};
inline const char *const kVariantNames[kDspVariantCount] = {"generic", "sse2", "sse3", "ssse3", "sse41", "avx"};

using InPlaceTransform = DspStatus (*)(float *, const DspRealFftSpec *, void *);

// One variant's real FFT of 2^range(0) points in place with the program's
// 1/sqrt(N) record, the variant selected through its processor code; every
// timed run first copies the input into the transform's buffer: the signal
// (N floats), or with spectrumInput its forward transform (N + 2 floats).
// pick() answers the transform once the variant is selected.
template <class Pick>
void RunVariantInPlace(benchmark::State &state, int variant, bool spectrumInput, Pick pick) {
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
  AlignedFloats input = Aligned(n + 2);
  const std::vector<float> noise = Noise(n);
  std::copy(noise.begin(), noise.end(), input.get());
  if (spectrumInput) DspRealFftForward(input.get(), spec, work);  // a spectrum to start from
  const size_t floats = spectrumInput ? n + 2 : n;
  const InPlaceTransform transform = pick();
  for (auto _ : state) {
    std::memcpy(buf, input.get(), sizeof(float) * floats);
    transform(buf, spec, work);
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  DspFree(buf);
  DspFree(work);
  DspRealFftDestroy(spec);
  DspSelectCpuVariant();
}

// The smallest of the repetitions: on a shared machine the other loads only
// ever add time.
inline double Min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

struct Reference {
  const char *name;
  void (*run)(benchmark::State &);
};

// Registers, order by order from kFirstOrder to lastOrder, "<name>/<variant>"
// for every variant and then the references, side by side so that a change
// in the machine's load touches them alike.
inline void RegisterByOrder(const char *name, void (*run)(benchmark::State &, int), int lastOrder,
                            std::initializer_list<Reference> references) {
  for (int order = kFirstOrder; order <= lastOrder; ++order) {
    for (int v = 0; v < kDspVariantCount; ++v)
      benchmark::RegisterBenchmark((std::string(name) + "/" + kVariantNames[v]).c_str(), run, v)
          ->Arg(order)
          ->ComputeStatistics("min", Min);
    for (const Reference &r : references)
      benchmark::RegisterBenchmark(r.name, r.run)->Arg(order)->ComputeStatistics("min", Min);
  }
}

// The main of a bench whose rows registerAll() registers.
inline int RunBench(int argc, char **argv, void (*registerAll)()) {
  DspSelectCpuVariant();
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace fftbench
