// Dot product, generic variant, and the argument checks every variant shares.
#include "dsp_internal.h"

// Checks the arguments for every variant, pointers before length, and computes the plain scalar
// sum; *pDp is written only after the checks pass.
DspStatus DspDotProductCheck(const float *src1, const float *src2, int len, const float *pDp) {
  if (!src1 || !src2 || !pDp) return DSP_ERR_NULL_POINTER;
  if (len <= 0) return DSP_ERR_BAD_LENGTH;
  return DSP_OK;
}

DspStatus DspDotProduct_Generic(const float *src1, const float *src2, int len, float *pDp) {
  DspStatus s = DspDotProductCheck(src1, src2, len, pDp);
  if (s != DSP_OK) return s;
  // A double holds each float product exactly, so only the additions round.
  double sum = 0.0;
  for (int i = 0; i < len; ++i) sum += static_cast<double>(src1[i]) * static_cast<double>(src2[i]);
  *pDp = static_cast<float>(sum);
  return DSP_OK;
}
