// Table builders of the real FFT. Every sine and cosine comes from one
// quarter-wave sine table (the constant 1024-point one up to 1024 points, one
// of the transform's own length above): the quadrant of an angle picks the
// entry and its sign, so no builder calls a trigonometric function except the
// sine-table builder itself. A negated entry is formed as 0 - value, so the
// negated sine of angle 0 is +0.
#include "dsp_internal.h"

#include <cmath>

float DspSineSource::SinIndex(uint64_t i) const {
  const uint64_t period = uint64_t(1) << order;
  const uint64_t quarter = period / 4;
  i &= period - 1;
  const uint64_t q = i / quarter, r = i % quarter;
  switch (q) {
    case 0: return table[r];
    case 1: return table[quarter - r];
    case 2: return 0.0f - table[r];
    default: return 0.0f - table[quarter - r];
  }
}

float *DspFftBuildSineTable_Generic(int order, float *dst) {
  const int64_t n = int64_t(1) << order;
  const double step = 6.283185307179586 / double(n);
  for (int64_t k = 0; k <= n / 4; ++k) {
    const double v = k <= n / 8 ? std::sin(step * double(k)) : std::cos(step * double(n / 4 - k));
    dst[k] = float(v);
  }
  return DspAlignUp32(dst + n / 4 + 1);
}

namespace {

uint32_t Reverse(uint32_t k, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((k >> b) & 1u) << (bits - 1 - b);
  return r;
}

}  // namespace

size_t DspFftBitReversePairsBytes(int bits) {
  return bits < 2 ? 0 : DspRound32(((size_t(1) << (bits - 2)) + 1) * sizeof(int32_t));
}

int32_t *DspFftBuildBitReversePairs_Generic(int bits, int32_t *dst) {
  if (bits < 2) return dst;
  const int32_t quads = int32_t(1) << (bits - 2);
  int32_t pos = 0, tail = quads - 1;
  for (int32_t k = 0; k < quads; ++k) {
    const int32_t d = int32_t(Reverse(uint32_t(k), bits - 2));
    if (k < d) {
      dst[pos++] = 4 * k;
      dst[pos++] = 4 * d;
    }
  }
  dst[pos] = 0;
  for (int32_t k = 1; k < quads; ++k)
    if (int32_t(Reverse(uint32_t(k), bits - 2)) == k) dst[tail--] = 4 * k;
  dst[quads] = 0;
  return DspAlignUp32(dst + quads + 1);
}

size_t DspFftTwiddleTableBytes(int bits) {
  return DspRound32(((size_t(1) << bits) / 4 + 1) * 6 * sizeof(float));
}

float *DspFftBuildTwiddleTable_Generic(int bits, const DspSineSource &sine, float *dst) {
  const uint64_t n = uint64_t(1) << bits;
  float *p = dst;
  for (uint64_t k = 0; k <= n / 4; ++k) {
    for (uint64_t j = 1; j <= 3; ++j) {
      *p++ = sine.Cos(j * k, n);
      *p++ = 0.0f - sine.Sin(j * k, n);
    }
  }
  return DspAlignUp32(p);
}

float *DspRealFftBuildFwdSplitTable_Generic(int order, const DspSineSource &sine, float *dst) {
  const uint64_t n = uint64_t(1) << order;
  float *p = dst;
  for (uint64_t k = 0; k < n / 4; ++k) {
    *p++ = 0.5f * sine.Cos(k, n);
    *p++ = 0.5f - 0.5f * sine.Sin(k, n);
  }
  return DspAlignUp32(p);
}

float *DspRealFftBuildInvSplitTable_Generic(int order, const DspSineSource &sine, float *dst) {
  const uint64_t n = uint64_t(1) << order;
  float *p = dst;
  for (uint64_t k = 0; k < n / 4; ++k) {
    *p++ = sine.Cos(k, n);
    *p++ = 0.0f - sine.Sin(k, n);
  }
  return DspAlignUp32(p);
}
