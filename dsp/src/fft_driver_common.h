// What the real-FFT drivers of every variant share: the check at their entry,
// the work buffer of one call and the packing of the forward result (bins 0
// to N/2 in N + 2 floats, the imaginary parts of bins 0 and N/2 as +0).
#pragma once

#include "dsp_internal.h"

// DSP_OK when spec is a live real-FFT record of the driver's layout and both
// pointers are given; the record is checked first.
inline DspStatus DspCheckRealFftCall(const float *src, const float *dst, const DspRealFftSpec *spec,
                                     int32_t layout) {
  if (!spec) return DSP_ERR_NULL_POINTER;
  if (spec->kind != kDspSpecKindRealFft || spec->layout != layout) return DSP_ERR_WRONG_SPEC;
  if (!src || !dst) return DSP_ERR_NULL_POINTER;
  return DSP_OK;
}

// The work buffer of one call: the caller's (aligned up to 32 bytes) or one
// of our own, freed with this object. None when the record needs none.
class DspFftWorkBuffer {
 public:
  DspFftWorkBuffer() = default;
  DspFftWorkBuffer(const DspFftWorkBuffer &) = delete;
  DspFftWorkBuffer &operator=(const DspFftWorkBuffer &) = delete;
  ~DspFftWorkBuffer() { DspFree_AnyCpu(owned_); }

  DspStatus Acquire(const DspRealFftSpec *spec, void *callers) {
    if (spec->workSize <= 0) return DSP_OK;
    if (callers) {
      ptr_ = DspAlignUp32(static_cast<unsigned char *>(callers));
      return DSP_OK;
    }
    owned_ = DspAlloc_AnyCpu(spec->workSize);
    ptr_ = owned_;
    return owned_ ? DSP_OK : DSP_ERR_NO_MEMORY;
  }
  float *Get() const { return static_cast<float *>(ptr_); }

 private:
  void *ptr_ = nullptr;
  void *owned_ = nullptr;
};

// The kernels' packed order (X0, X[N/2], then Re, Im of X1 ...) to the output
// layout: X[N/2] moves to float N.
inline void DspMoveNyquistToEnd(float *dst, int N) {
  if (N > 1) {
    dst[N] = dst[1];
    dst[N + 1] = 0.0f;
  }
  dst[1] = 0.0f;
}

// The forward result from Z, the DFT of the N/2 samples in pairs at dst: Z[0]
// gives bins 0 and N/2, split(dst) (the variant's real split) the rest.
template <class Split>
inline void DspFinishRealForward(float *dst, int N, Split split) {
  const float r = dst[0], i = dst[1];
  dst[0] = r + i;
  dst[1] = r - i;
  split(dst);
  DspMoveNyquistToEnd(dst, N);
}
