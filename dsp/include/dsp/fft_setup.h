// CFftSetup: what one analysis needs for its forward real FFTs, owned in one
// place: the set-up record, the work buffer and the transform buffer.
//
// Create(n) prepares a transform of 2^order points, order = floor(log2 n)
// (n <= 1 gives one point), scaled by 1/sqrt(2^order) as the analyses expect.
// Buffer() then holds Points() + 2 floats: the caller writes Points() samples
// (weighted with a window, say) and calls Forward(); the N/2 + 1 bins come
// back in place. Because the holder sizes the buffer itself, no caller can
// hand the transform a block that is too short for its N + 2 floats out.
//
// The holder releases everything it made in Release(), in a new Create(), and
// in its destructor; a failed Create leaves it empty (never holding a released
// record). Used on one thread at a time.
#pragma once

#include "dsp/dsp.h"

class CFftSetup {
 public:
  CFftSetup() = default;
  ~CFftSetup();
  CFftSetup(const CFftSetup &) = delete;
  CFftSetup &operator=(const CFftSetup &) = delete;
  CFftSetup(CFftSetup &&other) noexcept;
  CFftSetup &operator=(CFftSetup &&other) noexcept;

  // (Re)creates record, work buffer and transform buffer. DSP_OK, or the
  // library's status (-15 for n of 2^28 or more, -9 out of memory); on
  // failure the holder is empty.
  DspStatus Create(int nSize);
  void Release();

  bool IsReady() const { return bReady; }
  int Size() const { return nSize; }          // the size asked for in the last Create
  int Order() const { return order; }
  int Points() const { return 1 << order; }   // N
  int Bins() const { return Points() / 2 + 1; }
  const DspRealFftSpec *Spec() const { return pSpec; }
  void *Work() const { return pWork; }
  float *Buffer() const { return pData; }     // N + 2 floats, 32-byte aligned

  // Forward transform of Buffer() in place. -8 when not ready.
  DspStatus Forward();

 private:
  int nSize = 0;
  bool bReady = false;
  DspRealFftSpec *pSpec = nullptr;
  void *pWork = nullptr;
  float *pData = nullptr;
  int order = 0;
};
