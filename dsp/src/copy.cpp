// Byte copy, one member per SIMD variant (the generic variant has none).
// Regions must not overlap. All members give exact copies and write nothing
// past dst + n; they differ in how they move the bytes:
//
// - Short copies (< 64 bytes): the SSSE3 code (variants 3 to 5) copies 32, 16,
//   8 and 4 bytes from the start as the bits of n require, then up to 3 bytes
//   from the end; the SSE3 and SSE2 codes copy the last 4 bytes, then 4-byte
//   units downwards from the last 4-aligned end of dst, then the first 4.
// - dst is brought to a 16-byte boundary by one unaligned 16-byte copy.
// - Long copies on processors of the reference maker that report their cache
//   (DspStreamingCacheBytes) and are at least half that size stream out with
//   non-temporal stores, reading each 256 KiB source chunk ahead first. The
//   size gate is 1 MiB (SSSE3 code), 512 KiB (SSE3) or 128 KiB (SSE2).
// - Both aligned: the SSSE3 and SSE3 codes copy forwards or backwards by the
//   distance of the two offsets within a 4 KiB page, so that loads do not
//   alias the stores just made; the SSE2 code always copies forwards.
// - Unaligned source: the SSSE3 code joins aligned 16-byte loads with a byte
//   shift when the source is 4-byte aligned; the SSE3 code uses the load that
//   tolerates cache-line splits; the SSE2 code assembles 16 bytes from 4- or
//   8-byte loads.
#include "dsp_internal.h"

#include <cstring>
#include <emmintrin.h>
#include <pmmintrin.h>
#include <tmmintrin.h>

namespace {

using Byte = unsigned char;

inline uintptr_t Addr(const void *p) { return reinterpret_cast<uintptr_t>(p); }
inline bool Aligned16(const void *p) { return (Addr(p) & 15) == 0; }

inline __m128i LoadU(const Byte *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline __m128i LoadA(const Byte *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); }
inline void StoreU(Byte *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
inline void StoreA(Byte *p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(p), v); }

constexpr size_t kChunk = 256 * 1024;

void SmallForward(const Byte *s, Byte *d, size_t n) {  // n < 64
  size_t o = 0;
  if (n & 32) {
    StoreU(d, LoadU(s));
    StoreU(d + 16, LoadU(s + 16));
    o += 32;
  }
  if (n & 16) {
    StoreU(d + o, LoadU(s + o));
    o += 16;
  }
  if (n & 8) {
    std::memcpy(d + o, s + o, 8);
    o += 8;
  }
  if (n & 4) {
    std::memcpy(d + o, s + o, 4);
    o += 4;
  }
  for (size_t k = n; k > o; --k) d[k - 1] = s[k - 1];
}

void SmallDownward(const Byte *s, Byte *d, size_t n) {  // n < 64
  if (n < 4) {
    for (size_t k = n; k > 0; --k) d[k - 1] = s[k - 1];
    return;
  }
  std::memcpy(d + n - 4, s + n - 4, 4);
  size_t o = ((Addr(d) + n) & ~uintptr_t(3)) - Addr(d);  // last 4-aligned end of dst
  while (o > 4) {
    o -= 4;
    std::memcpy(d + o, s + o, 4);
  }
  std::memcpy(d, s, 4);
}

using SmallCopy = void (*)(const Byte *, Byte *, size_t);

// Streams n bytes to a 16-byte aligned d, touching the source ahead.
void StreamCopy(const Byte *s, Byte *d, size_t n, size_t touchStride, SmallCopy small) {
  volatile Byte sink = 0;
  while (n >= kChunk) {
    for (size_t i = 0; i < kChunk; i += touchStride) sink = s[i];
    for (size_t i = 0; i < kChunk; i += 16) _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), LoadU(s + i));
    s += kChunk;
    d += kChunk;
    n -= kChunk;
  }
  for (size_t i = n; i >= touchStride; i -= touchStride) sink = s[i - 1];
  const size_t whole = n & ~size_t(15);
  for (size_t i = 0; i < whole; i += 16) _mm_stream_si128(reinterpret_cast<__m128i *>(d + i), LoadU(s + i));
  _mm_sfence();
  (void)sink;
  small(s + whole, d + whole, n - whole);
}

// Both aligned; forwards: 64-byte steps, then 32, 16, 8, 4, 2, 1.
void AlignedForward(const Byte *s, Byte *d, size_t n) {
  size_t i = 0;
  for (; n - i >= 64; i += 64) {
    __m128i a = LoadA(s + i), b = LoadA(s + i + 16), c = LoadA(s + i + 32), e = LoadA(s + i + 48);
    StoreA(d + i, a);
    StoreA(d + i + 16, b);
    StoreA(d + i + 32, c);
    StoreA(d + i + 48, e);
  }
  for (size_t piece = 32; piece >= 1; piece /= 2) {
    if ((n - i) & piece) {
      std::memcpy(d + i, s + i, piece);
      i += piece;
    }
  }
}

// Both aligned; backwards: the odd pieces from the end, then 64-byte steps.
void AlignedBackward(const Byte *s, Byte *d, size_t n) {
  size_t end = n;
  for (size_t piece = 1; piece <= 32; piece *= 2) {
    if (n & piece) {
      end -= piece;
      std::memcpy(d + end, s + end, piece);
    }
  }
  while (end >= 64) {
    end -= 64;
    __m128i a = LoadA(s + end), b = LoadA(s + end + 16), c = LoadA(s + end + 32), e = LoadA(s + end + 48);
    StoreA(d + end, a);
    StoreA(d + end + 16, b);
    StoreA(d + end + 32, c);
    StoreA(d + end + 48, e);
  }
}

bool CopyForwards(const Byte *s, const Byte *d) {
  const long diff = long(Addr(s) & 4095) - long(Addr(d) & 4095);
  return (diff > 0 && diff <= 160) || diff < -3936;
}

// The shifted loads read whole aligned 16-byte blocks around the source; each
// block holds at least one byte of the source, so no page is crossed.
template <int kOffset>
__attribute__((target("ssse3"), no_sanitize("address"))) size_t ShiftedCopy(const Byte *s, Byte *d,
                                                                              size_t n) {
  const Byte *sa = s - kOffset;
  __m128i prev = LoadA(sa);
  size_t i = 0;
  for (; n - i >= 64; i += 64) {
    __m128i v1 = LoadA(sa + i + 16), v2 = LoadA(sa + i + 32), v3 = LoadA(sa + i + 48), v4 = LoadA(sa + i + 64);
    StoreA(d + i, _mm_alignr_epi8(v1, prev, kOffset));
    StoreA(d + i + 16, _mm_alignr_epi8(v2, v1, kOffset));
    StoreA(d + i + 32, _mm_alignr_epi8(v3, v2, kOffset));
    StoreA(d + i + 48, _mm_alignr_epi8(v4, v3, kOffset));
    prev = v4;
  }
  return i;
}

// ---- variants 3 to 5 ----

__attribute__((target("ssse3"))) void *CopySsse3(const void *src, void *dst, int bytes) {
  const Byte *s = static_cast<const Byte *>(src);
  Byte *d = static_cast<Byte *>(dst);
  size_t n = size_t(bytes);
  if (n < 64) {
    SmallForward(s, d, n);
    return dst;
  }
  bool considerStream = n >= 1048576;
  if (!Aligned16(d)) {
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (Addr(d) & 15);
    s += adv;
    d += adv;
    n -= adv;
    if (n < 64) {
      SmallForward(s, d, n);
      return dst;
    }
    considerStream = !Aligned16(s) && n >= 1048576;
  }
  if (considerStream) {
    const int cache = DspStreamingCacheBytes();
    if (cache > 0 && n >= size_t(cache) / 2) {
      StreamCopy(s, d, n, 64, SmallForward);
      return dst;
    }
  }
  if (Aligned16(s)) {
    if (CopyForwards(s, d))
      AlignedForward(s, d, n);
    else
      AlignedBackward(s, d, n);
    return dst;
  }
  size_t done = 0;
  switch (Addr(s) & 15) {
    case 4: done = ShiftedCopy<4>(s, d, n); break;
    case 8: done = ShiftedCopy<8>(s, d, n); break;
    case 12: done = ShiftedCopy<12>(s, d, n); break;
    default:
      for (; n - done >= 64; done += 64) {
        __m128i a = LoadU(s + done), b = LoadU(s + done + 16), c = LoadU(s + done + 32), e = LoadU(s + done + 48);
        StoreA(d + done, a);
        StoreA(d + done + 16, b);
        StoreA(d + done + 32, c);
        StoreA(d + done + 48, e);
      }
  }
  SmallForward(s + done, d + done, n - done);
  return dst;
}

// ---- variant 2 ----

__attribute__((target("sse3"))) void *CopySse3(const void *src, void *dst, int bytes) {
  const Byte *s = static_cast<const Byte *>(src);
  Byte *d = static_cast<Byte *>(dst);
  size_t n = size_t(bytes);
  if (n < 64) {
    SmallDownward(s, d, n);
    return dst;
  }
  bool considerStream = n >= 524288;
  if (!Aligned16(d)) {
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (Addr(d) & 15);
    s += adv;
    d += adv;
    n -= adv;
    if (n < 64) {
      SmallDownward(s, d, n);
      return dst;
    }
    considerStream = !Aligned16(s) && n >= 524288;
  }
  if (considerStream) {
    const int cache = DspStreamingCacheBytes();
    if (cache > 0 && n >= size_t(cache) / 2) {
      StreamCopy(s, d, n, 64, SmallDownward);
      return dst;
    }
  }
  if (Aligned16(s)) {
    if (n >= 512 && CopyForwards(s, d))
      AlignedForward(s, d, n);
    else
      AlignedBackward(s, d, n);
    return dst;
  }
  size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const __m128i *p = reinterpret_cast<const __m128i *>(s + i);
    __m128i a = _mm_lddqu_si128(p), b = _mm_lddqu_si128(p + 1), c = _mm_lddqu_si128(p + 2),
            e = _mm_lddqu_si128(p + 3);
    StoreA(d + i, a);
    StoreA(d + i + 16, b);
    StoreA(d + i + 32, c);
    StoreA(d + i + 48, e);
  }
  SmallDownward(s + i, d + i, n - i);
  return dst;
}

// ---- variant 1 ----

inline __m128i LoadPieces(const Byte *p) {
  if ((Addr(p) & 7) == 4) {
    uint32_t w[4];
    std::memcpy(w, p, 16);  // four 4-byte loads
    return _mm_set_epi32(int(w[3]), int(w[2]), int(w[1]), int(w[0]));
  }
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8)));
}

void *CopySse2(const void *src, void *dst, int bytes) {
  const Byte *s = static_cast<const Byte *>(src);
  Byte *d = static_cast<Byte *>(dst);
  size_t n = size_t(bytes);
  if (n < 64) {
    SmallDownward(s, d, n);
    return dst;
  }
  const bool dstAlignedAtEntry = Aligned16(d);
  if (!dstAlignedAtEntry) {
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (Addr(d) & 15);
    s += adv;
    d += adv;
    n -= adv;
    if (n < 64) {
      SmallDownward(s, d, n);
      return dst;
    }
  }
  if (n > 131072) {
    const int cache = DspStreamingCacheBytes();
    if (cache > 0 && n >= size_t(cache) / 2) {
      StreamCopy(s, d, n, 32, SmallDownward);
      return dst;
    }
  }
  const bool treatUnaligned = !Aligned16(s) || (!dstAlignedAtEntry && n <= 131072);
  size_t i = 0;
  if (!treatUnaligned) {
    for (; n - i >= 64; i += 64) {
      __m128i a = LoadA(s + i), b = LoadA(s + i + 16), c = LoadA(s + i + 32), e = LoadA(s + i + 48);
      StoreA(d + i, a);
      StoreA(d + i + 16, b);
      StoreA(d + i + 32, c);
      StoreA(d + i + 48, e);
    }
    for (; n - i >= 16; i += 16) StoreA(d + i, LoadA(s + i));
  } else {
    for (; n - i >= 64; i += 64) {
      StoreA(d + i, LoadPieces(s + i));
      StoreA(d + i + 16, LoadPieces(s + i + 16));
      StoreA(d + i + 32, LoadPieces(s + i + 32));
      StoreA(d + i + 48, LoadPieces(s + i + 48));
    }
  }
  SmallDownward(s + i, d + i, n - i);
  return dst;
}

DspStatus CheckCopy(const void *src, const void *dst, int bytes) {
  if (!src || !dst) return DSP_ERR_NULL_POINTER;
  if (bytes <= 0) return DSP_ERR_BAD_LENGTH;
  return DSP_OK;
}

}  // namespace

void *DspCopyBytesKernel_Sse2(const void *src, void *dst, int bytes) { return CopySse2(src, dst, bytes); }
void *DspCopyBytesKernel_Sse3(const void *src, void *dst, int bytes) { return CopySse3(src, dst, bytes); }
void *DspCopyBytesKernel_Ssse3(const void *src, void *dst, int bytes) { return CopySsse3(src, dst, bytes); }
void *DspCopyBytesKernel_Sse41(const void *src, void *dst, int bytes) { return CopySsse3(src, dst, bytes); }
void *DspCopyBytesKernel_Avx(const void *src, void *dst, int bytes) { return CopySsse3(src, dst, bytes); }

#define DSP_COPY_ENTRY(Suffix)                                          \
  DspStatus DspCopyBytes_##Suffix(const void *src, void *dst, int bytes) { \
    DspStatus s = CheckCopy(src, dst, bytes);                           \
    if (s == DSP_OK) DspCopyBytesKernel_##Suffix(src, dst, bytes);      \
    return s;                                                           \
  }

DSP_COPY_ENTRY(Sse2)
DSP_COPY_ENTRY(Sse3)
DSP_COPY_ENTRY(Ssse3)
DSP_COPY_ENTRY(Sse41)
DSP_COPY_ENTRY(Avx)
