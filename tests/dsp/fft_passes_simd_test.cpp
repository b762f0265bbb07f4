// The SIMD blocked path's pass functions against a plain complex reference:
// tiles survive gather and scatter, mode 1 interleaves split-quad groups, and
// the column butterflies compute what their formulas say.
#include "dsp_test_util.h"

namespace {

using Cx = std::complex<double>;

// Value j of split-quad data.
Cx At(const float *p, size_t j) { return {p[8 * (j / 4) + j % 4], p[8 * (j / 4) + 4 + j % 4]}; }
// A twiddle set is eight floats, four real parts and then the four imaginary parts, so lane 1 of a
// set is set[1] with set[5].
Cx Tw(const float *set, size_t lane) { return {set[lane], set[4 + lane]}; }

// The pass functions of one variant, called directly and not through the dispatch table, so each
// test has to ask CanRun before it uses a row.
struct Passes {
  DspCpuVariant variant;
  void (*gather)(const float *, float *, int, int, int);
  void (*scatter)(float *, const float *, int, int, int, int);
  void (*r2)(const float *, float *, int, int, const float *);
  void (*r4)(const float *, float *, int, int, const float *);
  void (*r2inv)(const float *, float *, int, int, const float *);
  void (*r4inv)(const float *, float *, int, int, const float *);
};
// The names fill the struct by position. The four butterfly fields share one type, so two of them
// in the wrong order would still compile.
#define DSP_PASSES(S, v)                                                                                   \
  Passes {                                                                                                 \
    v, DspFftGatherBlock_##S, DspFftScatterBlock_##S, DspFftColumnRadix2Fwd_##S, DspFftColumnRadix4Fwd_##S, \
        DspFftColumnRadix2Inv_##S, DspFftColumnRadix4Inv_##S                                               \
  }
const Passes kPasses[] = {DSP_PASSES(Sse2, 1), DSP_PASSES(Sse3, 2), DSP_PASSES(Ssse3, 3), DSP_PASSES(Sse41, 4),
                          DSP_PASSES(Avx, 5)};
#undef DSP_PASSES

TEST(FftPassesSimd, GatherAndScatterTiles) {
  for (const Passes &p : kPasses) {
    if (!dsptest::CanRun(p.variant)) continue;
    // Strides count complex values: rows lie 2 * 37 = 74 floats apart in the big array but 2 * 16
    // = 32 apart in the scratch tile, so a pass that mixed up stride and width would fetch the
    // wrong values.
    const int rows = 5, cols = 16, stride = 37;
    for (size_t off : {0, 1}) {  // strided side aligned and not
      std::vector<float> big = dsptest::RandomFloats(2 * stride * rows + 8, 9);
      dsptest::GuardedFloats scratch(2 * rows * cols);
      const float *src = big.data() + 2 * off;
      p.gather(src, scratch.Data(), stride, rows, cols);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2 * cols; ++c) ASSERT_EQ(scratch[size_t(2 * r * cols + c)], src[2 * r * stride + c]);
      dsptest::GuardedFloats back(2 * stride * rows + 8);
      std::fill(back.Data(), back.Data() + back.Size(), 0.0f);
      p.scatter(back.Data() + 2 * off, scratch.Data(), stride, rows, cols, 0);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2 * cols; ++c) ASSERT_EQ(back[2 * off + size_t(2 * r * stride + c)], src[2 * r * stride + c]);
      // Mode 1: split-quad groups come out as interleaved pairs.
      p.scatter(back.Data() + 2 * off, scratch.Data(), stride, rows, cols, 1);
      for (int r = 0; r < rows; ++r)
        for (size_t j = 0; j < size_t(cols); ++j) {
          // For j = 5 the value sits in floats 9 and 13 of its scratch row and must land in floats
          // 10 and 11. A scatter only moves floats, so exact equality is required, and the trip
          // through double loses nothing.
          const Cx want = At(scratch.Data() + 2 * r * cols, j);
          ASSERT_EQ(back[2 * off + 2 * size_t(r * stride) + 2 * j], float(want.real()));
          ASSERT_EQ(back[2 * off + 2 * size_t(r * stride) + 2 * j + 1], float(want.imag()));
        }
      EXPECT_TRUE(back.Intact() && scratch.Intact());
    }
  }
}

TEST(FftPassesSimd, ColumnButterflies) {
  // The distance q between the legs of a butterfly counts values. The 96 values are read as six
  // radix-2 groups of 16 or as three radix-4 groups of 32.
  const int q = 8, groups = 3;
  const std::vector<float> src = dsptest::RandomFloats(2 * 4 * q * groups, 4);
  // Radix 4 takes three sets of eight floats per four columns, 2 * 24 = 48 in all; the radix-2
  // reference uses just the first 16. Random numbers will do because the butterfly formulas do not
  // need twiddles of length one.
  const std::vector<float> tw = dsptest::RandomFloats(6 * q, 5);
  const Cx I(0, 1);
  for (const Passes &p : kPasses) {
    if (!dsptest::CanRun(p.variant)) continue;
    for (bool inverse : {false, true}) {
      std::vector<float> out(src.size());
      (inverse ? p.r2inv : p.r2)(src.data(), out.data(), q, 2 * groups, tw.data());
      for (size_t g = 0; g < size_t(2 * groups); ++g)
        for (size_t j = 0; j < size_t(q); ++j) {
          Cx w = Tw(tw.data() + 8 * (j / 4), j % 4);
          if (inverse) w = std::conj(w);
          const Cx a = At(src.data(), g * 2 * q + j), t = w * At(src.data(), g * 2 * q + q + j);
          ASSERT_LT(std::abs(At(out.data(), g * 2 * q + j) - (a + t)), 1e-5);
          ASSERT_LT(std::abs(At(out.data(), g * 2 * q + q + j) - (a - t)), 1e-5);
        }
      // Radix 4 in place.
      std::vector<float> buf(src);
      (inverse ? p.r4inv : p.r4)(buf.data(), buf.data(), q, groups, tw.data());
      const double sign = inverse ? -1.0 : 1.0;
      for (size_t g = 0; g < size_t(groups); ++g)
        for (size_t j = 0; j < size_t(q); ++j) {
          const float *set = tw.data() + 24 * (j / 4);
          auto w = [&](int k) { return inverse ? std::conj(Tw(set + 8 * k, j % 4)) : Tw(set + 8 * k, j % 4); };
          const size_t b0 = g * 4 * q + j;
          // The quarters arrive in bit-reversed order, so the second one (b) takes set 1 and the
          // third (c) takes set 0. The inputs come from src because buf has been overwritten in
          // place.
          const Cx a = At(src.data(), b0), b = w(1) * At(src.data(), b0 + q), c = w(0) * At(src.data(), b0 + 2 * q),
                   d = w(2) * At(src.data(), b0 + 3 * q);
          ASSERT_LT(std::abs(At(buf.data(), b0) - ((a + b) + (c + d))), 1e-5);
          ASSERT_LT(std::abs(At(buf.data(), b0 + 2 * q) - ((a + b) - (c + d))), 1e-5);
          // The inverse conjugates the twiddles and also turns i into -i, which makes the outputs
          // at q and 3q trade their formulas.
          ASSERT_LT(std::abs(At(buf.data(), b0 + q) - ((a - b) - sign * I * (c - d))), 1e-5);
          ASSERT_LT(std::abs(At(buf.data(), b0 + 3 * q) - ((a - b) + sign * I * (c - d))), 1e-5);
        }
    }
  }
}

}  // namespace
