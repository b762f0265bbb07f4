// The dispatch table and the public entries. Each entry reads the selected
// variant and forwards its arguments untouched to that variant's entry.
//
// The FFT rows (create, forward, inverse) of every SIMD variant build that
// variant's own records and run its own drivers. A record's layout tag keeps
// a record and the driver that reads it together.
#include "dsp_internal.h"
#include "simd7_fft.h"

#define DSP_SIX(name) {name, name, name, name, name, name}

const DspDispatchTable g_dspDispatch = {
    {DspMultiply_Generic, DspMultiply_Sse2, DspMultiply_Sse2, DspMultiply_Ssse3, DspMultiply_Ssse3,
     DspMultiply_Ssse3},
    {DspMagnitude_Generic, DspMagnitude_Sse2, DspMagnitude_Sse3, DspMagnitude_Ssse3,
     DspMagnitude_Sse41, DspMagnitude_Avx},
    {DspPhase_Generic, DspPhase_Sse2, DspPhase_Sse3, DspPhase_Ssse3, DspPhase_Sse41, DspPhase_Avx},
    {DspRealFftCreate_Generic, DspRealFftCreate_Sse2, DspRealFftCreate_Sse3, DspRealFftCreate_Ssse3,
     DspRealFftCreate_Sse41, DspRealFftCreate_Avx},
    DSP_SIX(DspRealFftGetBufferSize_AnyCpu),
    DSP_SIX(DspAlloc_AnyCpu),
    DSP_SIX(DspRealFftDestroy_AnyCpu),
    DSP_SIX(DspFree_AnyCpu),
    {DspRealFftForward_Generic, DspRealFftForward_Sse2, DspRealFftForward_Sse3, DspRealFftForward_Ssse3,
     DspRealFftForward_Sse41, DspRealFftForward_Avx},
    {DspRealFftInverse_Generic, DspRealFftInverse_Sse2, DspRealFftInverse_Sse3, DspRealFftInverse_Ssse3,
     DspRealFftInverse_Sse41, DspRealFftInverse_Avx},
    {DspDotProduct_Generic, DspDotProduct_Sse2, DspDotProduct_Sse2, DspDotProduct_Sse2, DspDotProduct_Sse2,
     DspDotProduct_Sse2},
};

DspStatus DspMultiply(const float *src1, const float *src2, float *dst, int len) {
  return g_dspDispatch.multiply[g_dspCpuType](src1, src2, dst, len);
}

DspStatus DspMagnitude(const float *src, float *dst, int len) {
  return g_dspDispatch.magnitude[g_dspCpuType](src, dst, len);
}

DspStatus DspDotProduct(const float *src1, const float *src2, int len, float *pDp) {
  return g_dspDispatch.dotProduct[g_dspCpuType](src1, src2, len, pDp);
}

DspStatus DspRealFftCreate(DspRealFftSpec **ppSpec, int order, int flag, int hint) {
  return g_dspDispatch.create[g_dspCpuType](ppSpec, order, flag, hint);
}

DspStatus DspRealFftGetBufferSize(const DspRealFftSpec *spec, int *pSize) {
  return g_dspDispatch.bufferSize[g_dspCpuType](spec, pSize);
}

void *DspAlloc(int size) { return g_dspDispatch.alloc[g_dspCpuType](size); }

DspStatus DspRealFftForward(float *buf, const DspRealFftSpec *spec, void *work) {
  return g_dspDispatch.forward[g_dspCpuType](buf, spec, work);
}

DspStatus DspRealFftDestroy(DspRealFftSpec *spec) {
  return g_dspDispatch.destroy[g_dspCpuType](spec);
}

void DspFree(void *p) { g_dspDispatch.free[g_dspCpuType](p); }
