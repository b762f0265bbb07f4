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

// 64 bytes from s to the 16-byte aligned d, the source read with Load.
template <__m128i (*Load)(const Byte *)>
inline void Move64(const Byte *s, Byte *d) {
  const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32), e = Load(s + 48);
  StoreA(d, a);
  StoreA(d + 16, b);
  StoreA(d + 32, c);
  StoreA(d + 48, e);
}

// Whole 64-byte steps from the start; answers the bytes moved.
template <__m128i (*Load)(const Byte *)>
inline size_t MoveSteps(const Byte *s, Byte *d, size_t n) {
  size_t i = 0;
  for (; n - i >= 64; i += 64) Move64<Load>(s + i, d + i);
  return i;
}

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
  size_t i = MoveSteps<LoadA>(s, d, n);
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
    Move64<LoadA>(s + end, d + end);
  }
}

bool CopyForwards(const Byte *s, const Byte *d) {
  const long diff = long(Addr(s) & 4095) - long(Addr(d) & 4095);
  return (diff > 0 && diff <= 160) || diff < -3936;
}

// The front every member shares: a copy under 64 bytes goes to small;
// otherwise one unaligned 16-byte copy brings d to a 16-byte boundary (s, d
// and n advance past it), and what is left, if under 64 bytes, goes to small
// as well. Answers true when the copy is complete. dstWasAligned: whether d
// needed no such step.
inline bool CopyHead(const Byte *&s, Byte *&d, size_t &n, SmallCopy small, bool &dstWasAligned) {
  dstWasAligned = Aligned16(d);
  if (n >= 64 && !dstWasAligned) {
    StoreU(d, LoadU(s));
    const size_t adv = 16 - (Addr(d) & 15);
    s += adv;
    d += adv;
    n -= adv;
  }
  if (n >= 64) return false;
  small(s, d, n);
  return true;
}

// Streams a copy of at least `from` bytes and half the reported cache
// (processors of the reference maker only); answers true when it did.
inline bool StreamIfLarge(const Byte *s, Byte *d, size_t n, size_t from, size_t touchStride, SmallCopy small) {
  if (n < from) return false;
  const int cache = DspStreamingCacheBytes();
  if (cache <= 0 || n < size_t(cache) / 2) return false;
  StreamCopy(s, d, n, touchStride, small);
  return true;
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

// The unaligned-source body of the SSSE3 code: 64-byte steps, joined from
// aligned loads where the source is 4-byte aligned.
__attribute__((target("ssse3"))) size_t UnalignedSsse3(const Byte *s, Byte *d, size_t n) {
  switch (Addr(s) & 15) {
    case 4: return ShiftedCopy<4>(s, d, n);
    case 8: return ShiftedCopy<8>(s, d, n);
    case 12: return ShiftedCopy<12>(s, d, n);
    default: return MoveSteps<LoadU>(s, d, n);
  }
}

__attribute__((target("sse3"))) inline __m128i LoadDq(const Byte *p) {
  return _mm_lddqu_si128(reinterpret_cast<const __m128i *>(p));
}

// The unaligned-source body of the SSE3 code: 64-byte steps with the load
// that tolerates cache-line splits.
__attribute__((target("sse3"))) size_t UnalignedSse3(const Byte *s, Byte *d, size_t n) {
  return MoveSteps<LoadDq>(s, d, n);
}

// The SSSE3 and SSE3 codes, which differ in their short copies, the size
// from which they stream, the size from which both-aligned copies may run
// forwards and their unaligned-source body. The stream is considered only
// when d was aligned at entry or the source is unaligned after d's step.
using UnalignedBody = size_t (*)(const Byte *, Byte *, size_t);
template <SmallCopy kSmall, size_t kStreamFrom, size_t kForwardsFrom, UnalignedBody kUnaligned>
__attribute__((target("sse3"))) void *PagedCopy(const void *src, void *dst, int bytes) {
  const Byte *s = static_cast<const Byte *>(src);
  Byte *d = static_cast<Byte *>(dst);
  size_t n = size_t(bytes);
  bool dstWasAligned = false;
  if (CopyHead(s, d, n, kSmall, dstWasAligned)) return dst;
  if ((dstWasAligned || !Aligned16(s)) && StreamIfLarge(s, d, n, kStreamFrom, 64, kSmall)) return dst;
  if (Aligned16(s)) {
    if (n >= kForwardsFrom && CopyForwards(s, d))
      AlignedForward(s, d, n);
    else
      AlignedBackward(s, d, n);
    return dst;
  }
  const size_t done = kUnaligned(s, d, n);
  kSmall(s + done, d + done, n - done);
  return dst;
}

// ---- variants 3 to 5 ----

void *CopySsse3(const void *src, void *dst, int bytes) {
  return PagedCopy<SmallForward, 1048576, 0, UnalignedSsse3>(src, dst, bytes);
}

// ---- variant 2 ----

void *CopySse3(const void *src, void *dst, int bytes) {
  return PagedCopy<SmallDownward, 524288, 512, UnalignedSse3>(src, dst, bytes);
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
  bool dstAlignedAtEntry = false;
  if (CopyHead(s, d, n, SmallDownward, dstAlignedAtEntry)) return dst;
  if (StreamIfLarge(s, d, n, 131073, 32, SmallDownward)) return dst;
  const bool treatUnaligned = !Aligned16(s) || (!dstAlignedAtEntry && n <= 131072);
  size_t i = 0;
  if (!treatUnaligned) {
    i = MoveSteps<LoadA>(s, d, n);
    for (; n - i >= 16; i += 16) StoreA(d + i, LoadA(s + i));
  } else {
    i = MoveSteps<LoadPieces>(s, d, n);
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
