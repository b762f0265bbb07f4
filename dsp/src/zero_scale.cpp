// Zero fill and in-place scaling, one member per processor variant.
//
// Zero fill (SIMD, one code for all five variants): short fills with
// overlapping 8- or 4-byte stores; longer ones align the pointer with 1, 2, 4
// and 8-byte stores, then store 64 bytes a step. Fills above 512 KiB that are
// at least as long as the cache reported by the processor (reference maker
// only, see DspStreamingCacheBytes) bypass the cache with streaming stores.
// The generic fill stores bytes to a 4-byte boundary, then 32 bytes a step.
//
// Scaling multiplies in single precision, so every variant and every path
// (scalar head and tail, 8-float blocks) gives the same bits. Blocks beyond
// 256 Ki floats (128 Ki for the SSE2 member) prefetch 64 bytes ahead.
#include "dsp_internal.h"

#include <cstring>
#include <emmintrin.h>

namespace {

inline uintptr_t Addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// A fixed-size memset is valid at any address, which the overlapping stores in ZeroSmall need
// because their second store is usually misaligned.
inline void Store8(unsigned char *p) { std::memset(p, 0, 8); }
inline void Store4(unsigned char *p) { std::memset(p, 0, 4); }

// Two stores, one from each end, cover the range and may overlap in the middle: 11 bytes are
// cleared as 0..7 and 3..10, 6 bytes as 0..3 and 2..5. With more than 16 bytes the two 8-byte
// stores would leave a gap, hence the limit. Zero bytes store nothing.
void ZeroSmall(unsigned char *p, size_t n) {  // n < 16
  if (n >= 8) {
    if (n > 8) Store8(p);
    Store8(p + n - 8);
  } else if (n >= 4) {
    if (n > 4) Store4(p);
    Store4(p + n - 4);
  } else {
    for (size_t i = 0; i < n; ++i) p[i] = 0;
  }
}

// The alignment is a precondition because _mm_store_si128 faults on other addresses. The tail of
// fewer than 16 bytes goes to ZeroSmall.
void ZeroBelow64(unsigned char *p, size_t n) {  // p 16-byte aligned
  const __m128i z = _mm_setzero_si128();
  while (n >= 16) {
    _mm_store_si128(reinterpret_cast<__m128i *>(p), z);
    p += 16;
    n -= 16;
  }
  ZeroSmall(p, n);
}

// The count must not be negative, since it is converted to size_t; the DspZeroBytes and
// DspZeroFloats entries check this with CheckZero first.
void *ZeroSimd(void *dst, int bytes) {
  auto *p = static_cast<unsigned char *>(dst);
  size_t n = size_t(bytes);
  if (n < 16) {
    ZeroSmall(p, n);
    return dst;
  }
  // The bits of the distance to the next 16-byte boundary choose the stores, smallest first, so
  // each lands on its natural alignment. An address ending in 5 is 11 bytes short: 1 byte leads to
  // 6, 2 bytes to 8, 8 bytes to 16. At least 16 bytes are present here, so the head cannot pass
  // the end.
  if (size_t mis = (16 - (Addr(p) & 15)) & 15) {
    if (mis & 1) { *p = 0; p += 1; }
    if (mis & 2) { std::memset(p, 0, 2); p += 2; }
    if (mis & 4) { Store4(p); p += 4; }
    if (mis & 8) { Store8(p); p += 8; }
    n -= mis;
  }
  if (n < 64) {
    ZeroBelow64(p, n);
    return dst;
  }
  const __m128i z = _mm_setzero_si128();
  if (n > 524288) {
    const int cache = DspStreamingCacheBytes();
    // A cache size of zero or less turns streaming off.
    if (cache > 0 && n >= size_t(cache)) {
      for (; n >= 16; p += 16, n -= 16) _mm_stream_si128(reinterpret_cast<__m128i *>(p), z);
      // Streaming stores are weakly ordered; the fence puts them before any later store, so
      // another thread told that the fill is done sees the zeros.
      _mm_sfence();
      ZeroSmall(p, n);
      return dst;
    }
  }
  for (; n >= 64; p += 64, n -= 64) {
    _mm_store_si128(reinterpret_cast<__m128i *>(p), z);
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 16), z);
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 32), z);
    _mm_store_si128(reinterpret_cast<__m128i *>(p + 48), z);
  }
  ZeroBelow64(p, n);
  return dst;
}

// A null pointer is reported before a bad length when both apply.
DspStatus CheckZero(const void *p, int n) {
  if (!p) return DSP_ERR_NULL_POINTER;
  if (n <= 0) return DSP_ERR_BAD_LENGTH;
  return DSP_OK;
}

// kPrefetchFirst places the prefetch before the first multiply of a block.
template <int kPrefetchAbove, bool kPrefetchFirst>
void ScaleSimd(float factor, float *buf, int len) {
  int i = 0;
  // Aligning takes at most 3 floats, so from 11 floats on at least one full block of 8 remains.
  if (len >= 11) {
    const bool wordAligned = (Addr(buf) & 3) == 0;
    // Steps of 4 bytes reach a 16-byte boundary only from a 4-byte aligned address; for any other
    // the loop would find no end, so such buffers skip it and use unaligned loads and stores.
    if (wordAligned)
      for (; (Addr(buf + i) & 15) != 0; ++i) buf[i] = buf[i] * factor;
    const __m128 f = _mm_set1_ps(factor);
    // Decided once, from the length left after the head.
    const bool prefetch = (len - i) > kPrefetchAbove;
    for (; len - i >= 8; i += 8) {
      float *p = buf + i;
      // A prefetch is only a hint and does not fault, so it may point past the end of the buffer
      // in the last blocks.
      if (prefetch && kPrefetchFirst) _mm_prefetch(reinterpret_cast<const char *>(p) + 64, _MM_HINT_NTA);
      __m128 a = wordAligned ? _mm_load_ps(p) : _mm_loadu_ps(p);
      __m128 b = wordAligned ? _mm_load_ps(p + 4) : _mm_loadu_ps(p + 4);
      a = _mm_mul_ps(a, f);
      if (prefetch && !kPrefetchFirst) _mm_prefetch(reinterpret_cast<const char *>(p) + 64, _MM_HINT_NTA);
      b = _mm_mul_ps(b, f);
      if (wordAligned) {
        _mm_store_ps(p, a);
        _mm_store_ps(p + 4, b);
      } else {
        _mm_storeu_ps(p, a);
        _mm_storeu_ps(p + 4, b);
      }
    }
  }
  // Takes the last 0 to 7 floats, or the whole buffer when it is shorter than 11.
  for (; i < len; ++i) buf[i] = buf[i] * factor;
}

// Checks the arguments, then settles the two factors that need no multiplication; Kernel therefore
// sees a non-null buffer and a positive length.
template <DspStatus (*ZeroFloats)(float *, int), void (*Kernel)(float, float *, int)>
DspStatus ScaleEntry(float factor, float *buf, int len) {
  if (!buf) return DSP_ERR_NULL_POINTER;
  if (len < 1) return DSP_ERR_BAD_LENGTH;
  if (factor == 1.0f) return DSP_OK;
  // Negative zero also compares equal, so the result is positive zero throughout, even where the
  // buffer held NaN or infinity.
  if (factor == 0.0f) return ZeroFloats(buf, len);
  Kernel(factor, buf, len);
  return DSP_OK;
}

}  // namespace

void *DspZeroBytesKernel_Generic(void *dst, int bytes) {
  auto *p = static_cast<unsigned char *>(dst);
  size_t n = size_t(bytes);
  for (; n > 0 && (Addr(p) & 3) != 0; --n) *p++ = 0;
  for (; n >= 32; n -= 32, p += 32)
    for (int k = 0; k < 8; ++k) Store4(p + 4 * k);
  for (; n > 0; --n) *p++ = 0;
  return dst;
}

void *DspZeroBytesKernel_Sse2(void *p, int bytes) { return ZeroSimd(p, bytes); }
void *DspZeroBytesKernel_Sse3(void *p, int bytes) { return ZeroSimd(p, bytes); }
void *DspZeroBytesKernel_Ssse3(void *p, int bytes) { return ZeroSimd(p, bytes); }
void *DspZeroBytesKernel_Sse41(void *p, int bytes) { return ZeroSimd(p, bytes); }
void *DspZeroBytesKernel_Avx(void *p, int bytes) { return ZeroSimd(p, bytes); }

// The byte count is an int, so floats are cleared in chunks of at most 2^28, which is 2^30 bytes;
// 2^29 floats would already overflow. A length of 600000000 runs as 268435456, 268435456 and
// 63129088. The choice of streaming stores is thus made per chunk.
#define DSP_ZERO_ENTRIES(Suffix)                                              \
  DspStatus DspZeroBytes_##Suffix(void *p, int bytes) {                       \
    DspStatus s = CheckZero(p, bytes);                                        \
    if (s == DSP_OK) DspZeroBytesKernel_##Suffix(p, bytes);                   \
    return s;                                                                 \
  }                                                                           \
  DspStatus DspZeroFloats_##Suffix(float *p, int len) {                       \
    DspStatus s = CheckZero(p, len);                                          \
    for (int done = 0; s == DSP_OK && done < len;) {                          \
      const int chunk = len - done < (1 << 28) ? len - done : (1 << 28);      \
      DspZeroBytesKernel_##Suffix(p + done, chunk * int(sizeof(float)));      \
      done += chunk;                                                          \
    }                                                                         \
    return s;                                                                 \
  }

DSP_ZERO_ENTRIES(Generic)
DSP_ZERO_ENTRIES(Sse2)
DSP_ZERO_ENTRIES(Sse3)
DSP_ZERO_ENTRIES(Ssse3)
DSP_ZERO_ENTRIES(Sse41)
DSP_ZERO_ENTRIES(Avx)

void DspScaleKernel_Sse2(float factor, float *buf, int len) { ScaleSimd<131072, true>(factor, buf, len); }
void DspScaleKernel_Sse3(float factor, float *buf, int len) { ScaleSimd<262144, true>(factor, buf, len); }
// Also serves the Sse41 and Avx entries below.
void DspScaleKernel_Ssse3(float factor, float *buf, int len) { ScaleSimd<262144, false>(factor, buf, len); }

namespace {
void ScaleKernelGeneric(float factor, float *buf, int len) {
  for (int i = 0; i < len; ++i) buf[i] = buf[i] * factor;
}
}  // namespace

DspStatus DspScale_Generic(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Generic, ScaleKernelGeneric>(factor, buf, len);
}
DspStatus DspScale_Sse2(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Sse2, DspScaleKernel_Sse2>(factor, buf, len);
}
DspStatus DspScale_Sse3(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Sse3, DspScaleKernel_Sse3>(factor, buf, len);
}
DspStatus DspScale_Ssse3(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Ssse3, DspScaleKernel_Ssse3>(factor, buf, len);
}
DspStatus DspScale_Sse41(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Sse41, DspScaleKernel_Ssse3>(factor, buf, len);
}
DspStatus DspScale_Avx(float factor, float *buf, int len) {
  return ScaleEntry<DspZeroFloats_Avx, DspScaleKernel_Ssse3>(factor, buf, len);
}

// The Generic row has no copy function, so that field must be tested before a call through it.
const DspVariantHelpers g_dspHelpers[kDspVariantCount] = {
    {nullptr, DspZeroBytes_Generic, DspZeroFloats_Generic, DspScale_Generic},
    {DspCopyBytes_Sse2, DspZeroBytes_Sse2, DspZeroFloats_Sse2, DspScale_Sse2},
    {DspCopyBytes_Sse3, DspZeroBytes_Sse3, DspZeroFloats_Sse3, DspScale_Sse3},
    {DspCopyBytes_Ssse3, DspZeroBytes_Ssse3, DspZeroFloats_Ssse3, DspScale_Ssse3},
    {DspCopyBytes_Sse41, DspZeroBytes_Sse41, DspZeroFloats_Sse41, DspScale_Sse41},
    {DspCopyBytes_Avx, DspZeroBytes_Avx, DspZeroFloats_Avx, DspScale_Avx},
};
