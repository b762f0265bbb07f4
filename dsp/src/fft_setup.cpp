// CFftSetup: record, work buffer and transform buffer of one analysis.
#include "dsp/fft_setup.h"

#include <cstddef>
#include <utility>

// Owns the three allocations of one real FFT and frees them on destruction or reuse. Create must
// succeed before Forward, which works on pData; a move hands everything over and leaves the source
// empty.
CFftSetup::~CFftSetup() { Release(); }

CFftSetup::CFftSetup(CFftSetup &&other) noexcept { *this = std::move(other); }

CFftSetup &CFftSetup::operator=(CFftSetup &&other) noexcept {
  if (this != &other) {
    Release();
    nSize = std::exchange(other.nSize, 0);
    bReady = std::exchange(other.bReady, false);
    pSpec = std::exchange(other.pSpec, nullptr);
    pWork = std::exchange(other.pWork, nullptr);
    pData = std::exchange(other.pData, nullptr);
    order = std::exchange(other.order, 0);
  }
  return *this;
}

void CFftSetup::Release() {
  if (pSpec) DspRealFftDestroy(pSpec);
  DspFree(pWork);
  DspFree(pData);
  pSpec = nullptr;
  pWork = nullptr;
  pData = nullptr;
  bReady = false;
}

DspStatus CFftSetup::Create(int size) {
  Release();
  int o = 0;
  // Floor of log2: 1024 gives 10, 1000 gives 9, and 1 or less gives 0.
  for (int a = size; a > 1; a /= 2) ++o;

  DspRealFftSpec *spec = nullptr;
  DspStatus s = DspRealFftCreate(&spec, o, DSP_FFT_SCALE_BY_SQRT_N, 1);
  if (s != DSP_OK) return s;
  // Stored at once so that Release frees it if a later step fails.
  pSpec = spec;
  int bytes = 0;
  s = DspRealFftGetBufferSize(pSpec, &bytes);
  // A zero size is no error: pWork then stays null.
  if (s == DSP_OK && bytes > 0) {
    pWork = DspAlloc(bytes);
    if (!pWork) s = DSP_ERR_NO_MEMORY;
  }
  if (s == DSP_OK) {
    // Two floats beyond the 2^o points: order 10 takes 1026 floats, 4104 bytes.
    pData = static_cast<float *>(DspAlloc(int(((std::size_t(1) << o) + 2) * sizeof(float))));
    if (!pData) s = DSP_ERR_NO_MEMORY;
  }
  if (s != DSP_OK) {
    Release();
    return s;
  }
  order = o;
  nSize = size;
  bReady = true;
  return DSP_OK;
}

DspStatus CFftSetup::Forward() {
  if (!bReady) return DSP_ERR_NULL_POINTER;
  return DspRealFftForward(pData, pSpec, pWork);
}
