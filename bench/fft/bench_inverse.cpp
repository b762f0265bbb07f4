// Inverse real FFT of N = 2^4 .. 2^18 points, per processor variant, against
// FFTW's single-precision c2r planned with FFTW_MEASURE outside the timed
// loop. The inverse has no public entry: the benchmark calls the selected
// variant's inverse entry through the dispatch table, in place, with the
// record's 1/sqrt(N) scaling; FFTW runs out of place, unscaled. Both sides
// copy the spectrum into the transform's buffer in every timed run (c2r
// destroys its input; our in-place call overwrites its own), the same
// 32-byte alignment.
//
// Compare "DspRealFftInverse/<variant>/<order>" with "FftwInverse/<order>"
// (with --benchmark_repetitions the "_min" rows are the steadiest). Run
// pinned to one core: taskset -c 2 bench_fft_inverse --benchmark_repetitions=15
#include "dsp_internal.h"

#include "fft_bench_util.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using fftbench::Noise;

void BM_DspRealFftInverse(benchmark::State &state, int variant) {
  fftbench::RunVariantInPlace(state, variant, true, [variant] { return g_dspDispatch.inverse[variant]; });
}

void BM_FftwInverse(benchmark::State &state) {
  const int n = 1 << state.range(0);
  fftbench::AlignedFloats inBuf = fftbench::Aligned(size_t(n) + 2), spectrumBuf = fftbench::Aligned(size_t(n) + 2),
                          out = fftbench::Aligned(size_t(n));
  auto *in = reinterpret_cast<fftwf_complex *>(inBuf.get());
  auto *spectrum = reinterpret_cast<fftwf_complex *>(spectrumBuf.get());
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, in, out.get(), FFTW_MEASURE);
  const std::vector<float> x = Noise(size_t(n + 2));
  std::memcpy(spectrum, x.data(), sizeof(fftwf_complex) * size_t(n / 2 + 1));
  spectrum[0][1] = spectrum[n / 2][1] = 0.0f;
  for (auto _ : state) {
    std::memcpy(in, spectrum, sizeof(fftwf_complex) * size_t(n / 2 + 1));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  fftwf_destroy_plan(plan);
}

// FFTW's c2r without the copy (its input then holds its own leftovers: the
// timing of the transform alone, for reference).
void BM_FftwInverseNoCopy(benchmark::State &state) {
  const int n = 1 << state.range(0);
  fftwf_complex *in = fftwf_alloc_complex(size_t(n / 2 + 1));
  float *out = fftwf_alloc_real(size_t(n));
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
  const std::vector<float> x = Noise(size_t(n + 2));
  std::memcpy(in, x.data(), sizeof(fftwf_complex) * size_t(n / 2 + 1));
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

void RegisterAll() {
  fftbench::RegisterByOrder("DspRealFftInverse", BM_DspRealFftInverse, 18,
                            {{"FftwInverse", BM_FftwInverse}, {"FftwInverseNoCopy", BM_FftwInverseNoCopy}});
}

}  // namespace

int main(int argc, char **argv) { return fftbench::RunBench(argc, argv, RegisterAll); }
