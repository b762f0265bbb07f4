// Helpers of the kernel-library tests: guarded buffers, variant switching,
// reference transforms.
#pragma once

#include "dsp/cpu.h"
#include "dsp/dsp.h"
#include "dsp_internal.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace dsptest {

// A float buffer with guard zones on both sides; Intact() tells whether
// anything wrote outside [Data(), Data() + size). offsetFloats shifts the
// data off its 32-byte boundary.
class GuardedFloats {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint32_t kPattern = 0x7FBADBADu;  // a NaN nobody computes

  explicit GuardedFloats(size_t size, size_t offsetFloats = 0)
      : size_(size), offset_(offsetFloats), storage_(size + 2 * kGuard + offsetFloats + 8) {
    base_ = reinterpret_cast<float *>((reinterpret_cast<uintptr_t>(storage_.data()) + 31) & ~uintptr_t(31));
    for (size_t i = 0; i < kGuard + offset_; ++i) SetPattern(base_ + i);
    for (size_t i = 0; i < kGuard; ++i) SetPattern(Data() + size_ + i);
  }
  float *Data() { return base_ + kGuard + offset_; }
  float &operator[](size_t i) { return Data()[i]; }
  size_t Size() const { return size_; }
  bool Intact() const {
    for (size_t i = 0; i < kGuard + offset_; ++i)
      if (!IsPattern(base_ + i)) return false;
    for (size_t i = 0; i < kGuard; ++i)
      if (!IsPattern(base_ + kGuard + offset_ + size_ + i)) return false;
    return true;
  }

 private:
  static void SetPattern(float *p) { std::memcpy(p, &kPattern, 4); }
  static bool IsPattern(const float *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == kPattern;
  }
  size_t size_, offset_;
  std::vector<float> storage_;
  float *base_;
};

// Restores the selected variant (and the processor source) when it ends.
class VariantScope {
 public:
  VariantScope() : saved_(g_dspCpuType) {}
  ~VariantScope() {
    g_dspCpuType = saved_;
    DspSetCpuIdSource(nullptr);
  }
  void Use(DspCpuVariant v) { g_dspCpuType = v; }

 private:
  int32_t saved_;
};

// True when this processor can run the kernels of variant v.
inline bool CanRun(DspCpuVariant v) {
  uint64_t mask = 0;
  if (!DspReadCpuFeatureMask(&mask)) return v == DSP_VARIANT_GENERIC;
  switch (v) {
    case DSP_VARIANT_GENERIC: return true;
    case DSP_VARIANT_SSE2: return (mask & DSP_CPU_SSE2) != 0;
    case DSP_VARIANT_SSE3: return (mask & DSP_CPU_SSE3) != 0;
    default: return (mask & DSP_CPU_SSSE3) != 0;  // variants 3 to 5 use SSSE3 at most
  }
}

inline std::vector<DspCpuVariant> RunnableVariants() {
  std::vector<DspCpuVariant> out;
  for (DspCpuVariant v = 0; v < kDspVariantCount; ++v)
    if (CanRun(v)) out.push_back(v);
  return out;
}

inline std::vector<float> RandomFloats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float &x : v) x = dist(rng);
  return v;
}

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// Bins 0..N/2 of the real DFT of x, in double precision.
inline std::vector<std::complex<double>> NaiveRealDft(const float *x, size_t n) {
  std::vector<std::complex<double>> out(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; ++k) {
    std::complex<double> acc = 0;
    for (size_t t = 0; t < n; ++t) {
      const double a = -2.0 * M_PI * double((k * t) % n) / double(n);
      acc += double(x[t]) * std::complex<double>(std::cos(a), std::sin(a));
    }
    out[k] = acc;
  }
  return out;
}

// The record's scaling flags, each scaling a direction its own way.
inline constexpr int kScaleFlags[] = {DSP_FFT_SCALE_FWD_BY_N, DSP_FFT_SCALE_INV_BY_N, DSP_FFT_SCALE_BY_SQRT_N,
                                      DSP_FFT_NO_SCALE};

// The factor a record of `flag` applies to the forward transform of 2^order
// points.
inline double ForwardFactor(int order, int flag) {
  const double n = std::ldexp(1.0, order);
  switch (flag) {
    case DSP_FFT_SCALE_FWD_BY_N: return 1.0 / n;
    case DSP_FFT_SCALE_BY_SQRT_N: return 1.0 / std::sqrt(n);
    default: return 1.0;
  }
}

// FFTW's r2c transform of the N floats of x (bins 0 .. N/2), times factor.
inline std::vector<std::complex<double>> FftwForward(const std::vector<float> &x, double factor = 1.0) {
  const int n = int(x.size());
  float *in = fftwf_alloc_real(size_t(n));
  fftwf_complex *out = fftwf_alloc_complex(size_t(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  std::copy(x.begin(), x.end(), in);
  fftwf_execute(plan);
  std::vector<std::complex<double>> bins(size_t(n / 2 + 1));
  for (size_t k = 0; k < bins.size(); ++k) bins[k] = std::complex<double>(out[k][0], out[k][1]) * factor;
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return bins;
}

}  // namespace dsptest
