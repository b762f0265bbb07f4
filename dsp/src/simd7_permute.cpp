// Bit-reversal permutations of 8-byte elements (complex floats), the SIMD
// variants. Nothing is computed; elements are moved whole.
//
// Index-list method: tile k is the 16 elements a n/4 + 4k + b (rows a, columns
// b in 0..3). It lands on the tile starting at element list[k] / 2, transposed
// with both indices bit-reversed over two bits: old (a, b) goes to
// (rev2(b), rev2(a)). A row is two 16-byte vectors of two elements.
//
// Swap-pair method: quad k is the four elements h n/2 + 2k + l; (h, k, l)
// goes to (l, rev(k), h). The list holds the partner pairs (4k, 4d), a 0
// (which stands for quad 0), the quads that are their own partner, and a 0.
#include "simd7_fft.h"

#include <emmintrin.h>

#include <cstring>
#include <utility>

namespace dsp_simd7 {
namespace {

// v[a][0] holds columns 0 and 1 of row a, v[a][1] columns 2 and 3. The double type is only a
// carrier for 8 bytes; no arithmetic is done on it, so all bit patterns survive.
struct Tile {
  __m128d v[4][2];
};

// p and rowStride count 8-byte elements. The unaligned loads put no 16-byte alignment demand on
// the buffer. The rows lie n/4 elements apart, so at n = 16 the single tile is the whole array.
inline Tile LoadTile(const double *p, int rowStride) {
  Tile t;
  for (int a = 0; a < 4; ++a) {
    t.v[a][0] = _mm_loadu_pd(p + a * rowStride);
    t.v[a][1] = _mm_loadu_pd(p + a * rowStride + 2);
  }
  return t;
}

// Writes the tile transposed: new row x, column y = old row rev2(y), column rev2(x).
inline void StoreTransposed(double *p, int rowStride, const Tile &t) {
  // Low unpacks pick the even column of each vector, high unpacks the odd one, and pairing rows 0
  // with 2 and 1 with 3 gives the reversed row order. New row 1, for instance, is old column 2
  // taken from rows 0, 2, 1, 3. All four rows are built before the first store, so p may be the
  // place the tile was loaded from.
  const __m128d r[4][2] = {
      {_mm_unpacklo_pd(t.v[0][0], t.v[2][0]), _mm_unpacklo_pd(t.v[1][0], t.v[3][0])},
      {_mm_unpacklo_pd(t.v[0][1], t.v[2][1]), _mm_unpacklo_pd(t.v[1][1], t.v[3][1])},
      {_mm_unpackhi_pd(t.v[0][0], t.v[2][0]), _mm_unpackhi_pd(t.v[1][0], t.v[3][0])},
      {_mm_unpackhi_pd(t.v[0][1], t.v[2][1]), _mm_unpackhi_pd(t.v[1][1], t.v[3][1])},
  };
  for (int x = 0; x < 4; ++x) {
    _mm_storeu_pd(p + x * rowStride, r[x][0]);
    _mm_storeu_pd(p + x * rowStride + 2, r[x][1]);
  }
}

// Going through memcpy keeps the moves free of alignment and aliasing demands. Both values are
// read before either is written, so i == j leaves the element as it was. The size_t cast widens
// the index before the multiplication by 8.
inline void Swap8(unsigned char *base, int i, int j) {
  uint64_t a, b;
  std::memcpy(&a, base + 8 * size_t(i), 8);
  std::memcpy(&b, base + 8 * size_t(j), 8);
  std::memcpy(base + 8 * size_t(i), &b, 8);
  std::memcpy(base + 8 * size_t(j), &a, 8);
}

// Three-bit reversal: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110 = 6. The table is its own
// inverse, so it serves equally as source or destination index.
constexpr int kOrder8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Exchanges whole tiles with their partners, which works because bit reversal is its own inverse.
// n must be 8 or a power of two from 16 up, and list must then hold n/16 entries.
void BitReverseInPlace(void *buf, int n, const int32_t *list) {
  auto *bytes = static_cast<unsigned char *>(buf);
  // Eight points are too few for a 4 x 4 tile. Indices 0, 2, 5 and 7 read the same reversed, which
  // leaves just these two exchanges; list is not read.
  if (n == 8) {
    Swap8(bytes, 1, 4);
    Swap8(bytes, 3, 6);
    return;
  }
  // Elements are handled as doubles for the moves only (never as numbers).
  auto *e = static_cast<double *>(buf);
  const int q = n / 4;
  for (int k = n / 16 - 1; k >= 0; --k) {
    const int p = list[k] / 2;
    // Each pair is handled once, from its lower tile; doing it from both sides would undo the
    // exchange. For n = 64 the targets list[k] / 2 are 0, 8, 4, 12: k = 3 is its own partner, k =
    // 2 is skipped (4 < 8), k = 1 exchanges tiles 1 and 2, and k = 0 is its own partner.
    if (p < 4 * k) continue;
    const Tile mine = LoadTile(e + 4 * k, q);
    if (p == 4 * k) {
      StoreTransposed(e + 4 * k, q, mine);
    } else {
      // The partner has to be in registers before the next store overwrites it.
      const Tile other = LoadTile(e + p, q);
      StoreTransposed(e + p, q, mine);
      StoreTransposed(e + 4 * k, q, other);
    }
  }
}

// src and dst must not overlap, since tiles are stored while others are still to be read. Both
// walks below give the same result and differ only in whether the reads or the writes run through
// consecutive tiles.
void BitReverseCopy(const void *src, void *dst, int n, const int32_t *list, int sourceOrderMax) {
  if (n == 8) {
    for (int j = 0; j < 8; ++j)
      std::memcpy(static_cast<unsigned char *>(dst) + 8 * j,
                  static_cast<const unsigned char *>(src) + 8 * kOrder8[j], 8);
    return;
  }
  const auto *s = static_cast<const double *>(src);
  auto *d = static_cast<double *>(dst);
  const int q = n / 4, tiles = n / 16;
  if (n <= sourceOrderMax) {  // source order
    // Scatter: tile k is read in place order and stored at its target. No partner test is needed,
    // because every tile is written exactly once.
    for (int k = tiles - 1; k >= 0; --k) StoreTransposed(d + list[k] / 2, q, LoadTile(s + 4 * k, q));
  } else {  // destination order
    // Gather: the same list gives the source of destination tile j because the permutation is its
    // own inverse. Tile 0 maps to itself, so its list entry is not consulted.
    for (int j = 0; j < tiles; ++j) StoreTransposed(d + 4 * j, q, LoadTile(s + (j == 0 ? 0 : list[j] / 2), q));
  }
}

// The list needs both of its zeros even when it names no quads, as the second loop reads on past
// the first zero.
void SwapPairsInPlace(void *buf, int n, const int32_t *list) {
  // One or two points are already in bit-reversed order; the list is not touched.
  if (n < 4) return;
  auto *b = static_cast<unsigned char *>(buf);
  const int half = n / 2;
  // Element index from the top bit h, the middle bits k and the lowest bit l. With n = 32, (1, 3,
  // 0) is 16 + 6 + 0 = 22 = 10110, and its target (0, 6, 1) is 13 = 01101.
  auto at = [half](int h, int k, int l) { return h * half + 2 * k + l; };
  int i = 0;
  // A zero can end the pairs because quad 0 is its own partner and so never appears in one. Each
  // pair must be listed once, in one direction; a repeat would swap it back.
  for (; list[i] != 0; i += 2) {
    const int k = list[i] / 4, d = list[i + 1] / 4;
    // Each swap settles one element of both quads, with h and l exchanged on the way. For n = 32,
    // k = 1 and d = 4 the four swaps are 2 with 8, 3 with 24, 18 with 9 and 19 with 25.
    Swap8(b, at(0, k, 0), at(0, d, 0));
    Swap8(b, at(0, k, 1), at(1, d, 0));
    Swap8(b, at(1, k, 0), at(0, d, 1));
    Swap8(b, at(1, k, 1), at(1, d, 1));
  }
  // The 0 that ended the pairs stands for quad 0; the fixed quads follow up
  // to the closing 0.
  Swap8(b, at(0, 0, 1), at(1, 0, 0));
  // The increment steps over the zero that ended the pairs.
  for (++i; list[i] != 0; ++i) {
    const int k = list[i] / 4;
    // In a quad that is its own partner, elements with h == l stay put and the other two trade
    // places: for n = 32 and k = 2, 5 with 20.
    Swap8(b, at(0, k, 1), at(1, k, 0));
  }
}

// The other element sizes and forms: the same two methods with whole-element
// moves (the results are the permutation itself, whatever the moves).
namespace {

// An opaque block of E bytes with alignment 1, so assignments and std::swap copy bytes without
// reading them as numbers. Indexing counts elements, which lets one list serve every element size.
template <size_t E>
struct Element {
  unsigned char bytes[E];
};

template <size_t E>
void LoadTileE(const Element<E> *p, int rowStride, Element<E> (&t)[4][4]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) t[a][b] = p[a * rowStride + b];
}

// Written as a gather: new (x, y) fetches old (rev2(y), rev2(x)). Old (0, 1), for example, is
// fetched by new (2, 0). t has to be a separate buffer, since the stores would otherwise overwrite
// elements still to be fetched.
template <size_t E>
void StoreTileTransposedE(Element<E> *p, int rowStride, const Element<E> (&t)[4][4]) {
  static constexpr int kRev2[4] = {0, 2, 1, 3};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) p[x * rowStride + y] = t[kRev2[y]][kRev2[x]];
}

}  // namespace

template <size_t E>
void BitReverseInPlaceE(void *buf, int n, const int32_t *list) {
  auto *e = static_cast<Element<E> *>(buf);
  if (n == 8) {
    std::swap(e[1], e[4]);
    std::swap(e[3], e[6]);
    return;
  }
  const int q = n / 4;
  for (int k = n / 16 - 1; k >= 0; --k) {
    const int p = list[k] / 2;
    // The lower tile of a pair does the exchange, so the upper one is passed over here.
    if (p < 4 * k) continue;
    Element<E> mine[4][4], other[4][4];
    LoadTileE(e + 4 * k, q, mine);
    if (p == 4 * k) {
      StoreTileTransposedE(e + 4 * k, q, mine);
      continue;
    }
    // Both tiles are buffered before either is stored; the two stores then cross over.
    LoadTileE(e + p, q, other);
    StoreTileTransposedE(e + p, q, mine);
    StoreTileTransposedE(e + 4 * k, q, other);
  }
}

// Walks in source order at all sizes, with no switch to destination order. src and dst must be
// separate buffers.
template <size_t E>
void BitReverseCopyE(const void *src, void *dst, int n, const int32_t *list) {
  const auto *s = static_cast<const Element<E> *>(src);
  auto *d = static_cast<Element<E> *>(dst);
  if (n == 8) {
    for (int j = 0; j < 8; ++j) d[j] = s[kOrder8[j]];
    return;
  }
  const int q = n / 4;
  for (int k = 0; k < n / 16; ++k) {
    Element<E> t[4][4];
    LoadTileE(s + 4 * k, q, t);
    StoreTileTransposedE(d + list[k] / 2, q, t);
  }
}

template <size_t E>
void SwapPairsInPlaceE(void *buf, int n, const int32_t *list) {
  if (n < 4) return;
  auto *e = static_cast<Element<E> *>(buf);
  const int half = n / 2;
  auto at = [half](int h, int k, int l) { return h * half + 2 * k + l; };
  int i = 0;
  // Same list format and same four exchanges as in SwapPairsInPlace, including the dependence on
  // both closing zeros.
  for (; list[i] != 0; i += 2) {
    const int k = list[i] / 4, d = list[i + 1] / 4;
    std::swap(e[at(0, k, 0)], e[at(0, d, 0)]);
    std::swap(e[at(0, k, 1)], e[at(1, d, 0)]);
    std::swap(e[at(1, k, 0)], e[at(0, d, 1)]);
    std::swap(e[at(1, k, 1)], e[at(1, d, 1)]);
  }
  std::swap(e[at(0, 0, 1)], e[at(1, 0, 0)]);
  for (++i; list[i] != 0; ++i) {
    const int k = list[i] / 4;
    std::swap(e[at(0, k, 1)], e[at(1, k, 0)]);
  }
}

// Out of place, elements that keep their index must be written too, so fixed quads are copied
// whole instead of having two elements swapped. src and dst must not overlap.
template <size_t E>
void SwapPairsCopyE(const void *src, void *dst, int n, const int32_t *list) {
  const auto *s = static_cast<const Element<E> *>(src);
  auto *d = static_cast<Element<E> *>(dst);
  // Below 8 points the list is not read. The first and last elements keep their places (for n = 1
  // they are the same one), and n = 4 also crosses 1 and 2.
  if (n < 8) {
    d[0] = s[0];
    d[n - 1] = s[n - 1];
    if (n == 4) {
      d[2] = s[1];
      d[1] = s[2];
    }
    return;
  }
  const int half = n / 2;
  auto at = [half](int h, int k, int l) { return h * half + 2 * k + l; };
  // (h, k, l) goes to (l, partner, h).
  auto moveQuad = [&](int k, int partner) {
    // Moves in one direction only: it reads quad k and fills the partner quad. A listed pair
    // therefore takes two calls, while quad 0 and the fixed quads take one with themselves as
    // partner.
    for (int h = 0; h < 2; ++h)
      for (int l = 0; l < 2; ++l) d[at(l, partner, h)] = s[at(h, k, l)];
  };
  int i = 0;
  for (; list[i] != 0; i += 2) {
    const int k = list[i] / 4, p = list[i + 1] / 4;
    moveQuad(k, p);
    moveQuad(p, k);
  }
  moveQuad(0, 0);
  for (++i; list[i] != 0; ++i) moveQuad(list[i] / 4, list[i] / 4);
}

// The template bodies live in this source file, so other source files can link only against the
// sizes instantiated here. A further element size needs its own line.
template void BitReverseInPlaceE<4>(void *, int, const int32_t *);
template void BitReverseInPlaceE<8>(void *, int, const int32_t *);
template void BitReverseInPlaceE<16>(void *, int, const int32_t *);
template void BitReverseCopyE<4>(const void *, void *, int, const int32_t *);
template void BitReverseCopyE<8>(const void *, void *, int, const int32_t *);
template void BitReverseCopyE<16>(const void *, void *, int, const int32_t *);
template void SwapPairsInPlaceE<4>(void *, int, const int32_t *);
template void SwapPairsInPlaceE<8>(void *, int, const int32_t *);
template void SwapPairsInPlaceE<16>(void *, int, const int32_t *);
template void SwapPairsCopyE<4>(const void *, void *, int, const int32_t *);
template void SwapPairsCopyE<8>(const void *, void *, int, const int32_t *);

}  // namespace dsp_simd7

// sourceOrderMax: the size up to which the out-of-place index-list kernel
// walks in source order (the SSE3 set switches at twice the size).
#define DSP_SIMD7_PERMUTE_ENTRIES(Suffix, sourceOrderMax)                                          \
  void DspFftBitReverseInPlace_##Suffix(void *buf, int n, const int32_t *list) {                   \
    dsp_simd7::BitReverseInPlace(buf, n, list);                                                    \
  }                                                                                                \
  void DspFftBitReverseCopy_##Suffix(const void *src, void *dst, int n, const int32_t *list) {     \
    dsp_simd7::BitReverseCopy(src, dst, n, list, sourceOrderMax);                                  \
  }                                                                                                \
  void DspFftSwapPairsInPlace_##Suffix(void *buf, int n, const int32_t *list) {                    \
    dsp_simd7::SwapPairsInPlace(buf, n, list);                                                     \
  }                                                                                                \
  void DspFftBitReverseInPlace8d_##Suffix(void *buf, int n, const int32_t *list) {                 \
    dsp_simd7::BitReverseInPlaceE<8>(buf, n, list);                                                \
  }                                                                                                \
  void DspFftBitReverseCopy8d_##Suffix(const void *src, void *dst, int n, const int32_t *list) {   \
    dsp_simd7::BitReverseCopyE<8>(src, dst, n, list);                                              \
  }                                                                                                \
  void DspFftBitReverseInPlace4_##Suffix(void *buf, int n, const int32_t *list) {                  \
    dsp_simd7::BitReverseInPlaceE<4>(buf, n, list);                                                \
  }                                                                                                \
  void DspFftBitReverseCopy4_##Suffix(const void *src, void *dst, int n, const int32_t *list) {    \
    dsp_simd7::BitReverseCopyE<4>(src, dst, n, list);                                              \
  }                                                                                                \
  void DspFftBitReverseInPlace16_##Suffix(void *buf, int n, const int32_t *list) {                 \
    dsp_simd7::BitReverseInPlaceE<16>(buf, n, list);                                               \
  }                                                                                                \
  void DspFftBitReverseCopy16_##Suffix(const void *src, void *dst, int n, const int32_t *list) {   \
    dsp_simd7::BitReverseCopyE<16>(src, dst, n, list);                                             \
  }                                                                                                \
  void DspFftSwapPairsInPlace8Mmx_##Suffix(void *buf, int n, const int32_t *list) {                \
    dsp_simd7::SwapPairsInPlaceE<8>(buf, n, list);                                                 \
  }                                                                                                \
  void DspFftSwapPairsInPlace8Alt_##Suffix(void *buf, int n, const int32_t *list) {                \
    dsp_simd7::SwapPairsInPlaceE<8>(buf, n, list);                                                 \
  }                                                                                                \
  void DspFftSwapPairsInPlace4_##Suffix(void *buf, int n, const int32_t *list) {                   \
    dsp_simd7::SwapPairsInPlaceE<4>(buf, n, list);                                                 \
  }                                                                                                \
  void DspFftSwapPairsInPlace4Alt_##Suffix(void *buf, int n, const int32_t *list) {                \
    dsp_simd7::SwapPairsInPlaceE<4>(buf, n, list);                                                 \
  }                                                                                                \
  void DspFftSwapPairsInPlace16_##Suffix(void *buf, int n, const int32_t *list) {                  \
    dsp_simd7::SwapPairsInPlaceE<16>(buf, n, list);                                                \
  }                                                                                                \
  void DspFftSwapPairsCopy4_##Suffix(const void *src, void *dst, int n, const int32_t *list) {     \
    dsp_simd7::SwapPairsCopyE<4>(src, dst, n, list);                                               \
  }                                                                                                \
  void DspFftSwapPairsCopy8_##Suffix(const void *src, void *dst, int n, const int32_t *list) {     \
    dsp_simd7::SwapPairsCopyE<8>(src, dst, n, list);                                               \
  }

// Every suffix gets the same code; the number affects only the 8-byte index-list copy. The limit
// is inclusive, so at n = 65536 the Sse3 entry still walks in source order while the other four
// walk in destination order, with equal results.
DSP_SIMD7_PERMUTE_ENTRIES(Sse2, 32768)
DSP_SIMD7_PERMUTE_ENTRIES(Sse3, 65536)
DSP_SIMD7_PERMUTE_ENTRIES(Ssse3, 32768)
DSP_SIMD7_PERMUTE_ENTRIES(Sse41, 32768)
DSP_SIMD7_PERMUTE_ENTRIES(Avx, 32768)
