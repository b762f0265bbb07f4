// The signal-processing kernel library: element-wise multiply, complex
// magnitude, the forward real FFT with its set-up record, and the library's
// 32-byte aligned memory.
//
// Every operation is reached through one public entry that forwards the call
// unchanged to the entry of the processor variant chosen once at start-up by
// DspSelectCpuVariant (see dsp/cpu.h). Until that selection runs every call
// uses the generic variant. Entries report outcomes as a DspStatus: 0 success,
// negative errors, positive warnings; they never throw, never end the program
// and write nothing when an argument check fails.
//
// Typical use (the analysis code):
//   DspRealFftSpec *spec = nullptr;
//   DspRealFftCreate(&spec, order, DSP_FFT_SCALE_BY_SQRT_N, 1);
//   int bytes = 0; DspRealFftGetBufferSize(spec, &bytes);
//   void *work = DspAlloc(bytes);                 // null when bytes is 0
//   ... DspMultiply(block, window, block, N);     // block holds N + 2 floats
//   ... DspRealFftForward(block, spec, work);     // N/2 + 1 bins in N + 2 floats
//   ... DspMagnitude(block, mags, N / 2 + 1);
//   DspRealFftDestroy(spec); DspFree(work);
//
// No entry takes a lock. A set-up record is read-only once built and may serve
// any number of transforms on any threads at once, each with its own buffer and
// its own work buffer (or null, so that the transform allocates one).
#pragma once

#include <cstdint>

using DspStatus = int32_t;

enum : DspStatus {
  DSP_OK = 0,
  DSP_ERR_BAD_LENGTH = -6,      // a length is zero or negative
  DSP_ERR_NULL_POINTER = -8,    // a required pointer is null
  DSP_ERR_NO_MEMORY = -9,       // an allocation failed
  DSP_ERR_BAD_ORDER = -15,      // FFT order outside 0..27
  DSP_ERR_BAD_FLAG = -16,       // FFT scaling flag other than 1, 2, 4 or 8
  DSP_ERR_WRONG_SPEC = -17,     // not a live real-FFT set-up record of this variant
  DSP_ERR_MISALIGNED = -22,     // a buffer or table that must be 16-byte aligned is not
  DSP_WARN_NOT_INTEL = 20,      // variant selection: vendor is not the reference maker
  DSP_WARN_UNKNOWN_CPU_CODE = 21,
  DSP_NO_CPUID = 36,
};

// Scaling flags of DspRealFftCreate.
enum : int32_t {
  DSP_FFT_SCALE_FWD_BY_N = 1,   // forward results times 1/N
  DSP_FFT_SCALE_INV_BY_N = 2,   // inverse results times 1/N
  DSP_FFT_SCALE_BY_SQRT_N = 4,  // both directions times 1/sqrt(N)
  DSP_FFT_NO_SCALE = 8,
};

// Largest accepted FFT order (2^27 real points).
inline constexpr int kDspMaxFftOrder = 27;

// Opaque real-FFT set-up record. Built by DspRealFftCreate, ended by
// DspRealFftDestroy. A record is valid only for the processor variant that
// built it (the program never changes variant after start-up).
struct DspRealFftSpec;

// dst[i] = src1[i] * src2[i] (IEEE single-precision products, bit-identical in
// every variant) for i below len. dst may equal src1 or src2.
// -8 for a null pointer, -6 for len <= 0.
DspStatus DspMultiply(const float *src1, const float *src2, float *dst, int len);

// src holds len complex values (re, im interleaved); dst[i] = sqrt(re^2 + im^2).
// The generic variant computes in double precision; the SIMD variants in
// single precision with a refined reciprocal-square-root estimate (results may
// differ from the generic ones in the last bit, and between processor makers).
// -8 for a null pointer, -6 for len <= 0.
DspStatus DspMagnitude(const float *src, float *dst, int len);

// *pDp = sum of src1[i] * src2[i] for i below len (the sum of products the
// wavelet analysis forms for each tap table). The generic variant sums in
// double precision in index order; the SIMD variants sum double-precision
// products in four interleaved partial sums, so the two may differ in the
// last bits. -8 for a null pointer (nothing written), -6 for len <= 0.
DspStatus DspDotProduct(const float *src1, const float *src2, int len, float *pDp);

// Builds a set-up record for a real FFT of 2^order points (order 0..27) in
// memory it allocates and stores its address in *ppSpec (written only on
// success). flag: one of DSP_FFT_*. hint is stored and not otherwise used.
// -8 null ppSpec, -15 bad order, -16 bad flag, -9 out of memory.
DspStatus DspRealFftCreate(DspRealFftSpec **ppSpec, int order, int flag, int hint);

// Work-buffer bytes DspRealFftForward wants for this record (0 when none).
// -8 for a null pointer, -17 for a record that is not live.
DspStatus DspRealFftGetBufferSize(const DspRealFftSpec *spec, int *pSize);

// A 32-byte aligned block of size bytes, or null (size <= 0 or no memory).
void *DspAlloc(int size);

// Forward real FFT in place. buf holds N = 2^order floats on entry and must
// have room for N + 2 floats: on return it holds the N/2 + 1 bins
// Re X[0], 0, Re X[1], Im X[1], ..., Re X[N/2], 0 with
// X[k] = sum_t x[t] exp(-2 pi i k t / N), scaled as the record's flag says.
// work: null (the call allocates what it needs) or a block of at least
// DspRealFftGetBufferSize bytes. -8 null record or buffer, -17 record not
// live, -9 when the call must allocate and cannot. Nothing is written to buf
// on failure.
DspStatus DspRealFftForward(float *buf, const DspRealFftSpec *spec, void *work);

// Ends a record: marks it dead and frees it when DspRealFftCreate made it.
// -8 null, -17 not a live record (then nothing changes).
DspStatus DspRealFftDestroy(DspRealFftSpec *spec);

// Frees a block from DspAlloc; null does nothing.
void DspFree(void *p);
