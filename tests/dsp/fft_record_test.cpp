// Set-up records: sizes agree with what the builder writes, the scaling
// flags, argument checks in their order, and no record left behind by a
// failed build.
#include "dsp_test_util.h"

namespace {

using dsptest::VariantScope;

// One table layout with its own query and builder, called past the dispatcher. The field maxOrder
// is the highest order the first test really builds; the query alone is tried up to the size limit
// further down.
struct Layout {
  const char *name;
  DspQuerySizesFn query;
  DspInitSpecFn init;
  int maxOrder;
};
const Layout kLayouts[] = {
    {"generic", DspRealFftQuerySizes_Generic, DspRealFftInitSpec_Generic, 22},
    {"sse2", DspRealFftQuerySizes_Sse2, DspRealFftInitSpec_Sse2, 22},
    {"sse3", DspRealFftQuerySizes_Sse3, DspRealFftInitSpec_Sse3, 22},
    {"ssse3", DspRealFftQuerySizes_Ssse3, DspRealFftInitSpec_Ssse3, 22},
    {"sse41", DspRealFftQuerySizes_Sse41, DspRealFftInitSpec_Sse41, 22},
    {"avx", DspRealFftQuerySizes_Avx, DspRealFftInitSpec_Avx, 22},
};

TEST(FftSpec, BuilderStaysInsideTheQueriedSizeAtEveryOrder) {
  for (const Layout &layout : kLayouts) {
  for (int order = 0; order <= layout.maxOrder; ++order) {
    SCOPED_TRACE(std::string(layout.name) + " order " + std::to_string(order));
    int specBytes = 0, initBytes = 0, workBytes = 0;
    // The sizes are asked for with hint 0 while the record is built with hint 7, so the test also
    // requires that this hint does not make the record outgrow them.
    ASSERT_EQ(layout.query(order, 4, 0, &specBytes, &initBytes, &workBytes), DSP_OK);
    // Memory off its 32-byte boundary, guarded on both sides.
    std::vector<unsigned char> mem(size_t(specBytes) + 128, 0xC5), init(size_t(initBytes) + 128, 0xC5);
    // This leaves 68 bytes before the memory and 60 after it. Where the query reports 0
    // initialisation bytes, the builder must accept null for that buffer.
    unsigned char *memory = mem.data() + 64 + 4, *initBuf = initBytes ? init.data() + 64 + 4 : nullptr;
    std::fill(memory, memory + specBytes - 32, 0);  // tolerated: the builder may use any of it
    DspRealFftSpec *spec = nullptr;
    ASSERT_EQ(layout.init(&spec, order, 4, 7, memory, initBuf), DSP_OK);
    // The builder rounds the start of the record up inside the caller's memory, so the queried
    // size has to cover the skipped bytes, and spec need not equal memory.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 32, 0u);
    EXPECT_EQ(spec->kind, 6);
    EXPECT_EQ(spec->ownsMemory, 0);
    EXPECT_EQ(spec->hint, 7);
    // The record keeps the bare work size and the query reports 32 bytes more. Zero stays zero, so
    // a caller can still tell that no work buffer is needed.
    EXPECT_EQ(spec->workSize > 0 ? spec->workSize + 32 : 0, workBytes);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(mem[i], 0xC5);
    for (size_t i = 64 + 4 + size_t(specBytes); i < mem.size(); ++i) ASSERT_EQ(mem[i], 0xC5) << i;
    if (initBytes) {
      for (size_t i = 64 + 4 + size_t(initBytes); i < init.size(); ++i) ASSERT_EQ(init[i], 0xC5);
    }
    // Every table lies inside the record and on a 32-byte boundary.
    const void *tables[] = {spec->bitReverseTable,        spec->twiddles,
                            spec->combineTwiddles,        spec->fwdSplitTable,
                            spec->invSplitTable,          spec->levelRadixTwiddles[0],
                            spec->levelColumnTwiddles[0], spec->levelRadixTwiddles[1],
                            spec->levelColumnTwiddles[1]};
    for (const void *t : tables) {
      // Which tables exist depends on the set-up; order 0, for one, has neither a bit-reversal
      // table nor twiddles.
      if (!t) continue;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 32, 0u);
      // Only the start of each table is compared here. A table that runs past the end of the
      // memory shows up in the guard bytes instead.
      EXPECT_GT(static_cast<const unsigned char *>(t), reinterpret_cast<const unsigned char *>(spec));
      EXPECT_LT(static_cast<const unsigned char *>(t), memory + specBytes);
    }
  }
  }
}

TEST(FftSpec, EveryLayoutAcceptsOrdersUpTo27) {
  for (const Layout &layout : kLayouts) {
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(layout.query(27, 4, 0, &a, &b, &c), DSP_OK) << layout.name;
    EXPECT_GT(a, 1 << 29);  // the two split tables alone take 2^29 bytes
    // An order above 30 is refused first, then a bad flag, then an order above 27. So 31 with the
    // bad flag 3 reports the order, 30 with the same flag reports the flag, and 28 with a good
    // flag reports the order again.
    EXPECT_EQ(layout.query(28, 4, 0, &a, &b, &c), DSP_ERR_BAD_ORDER) << layout.name;
    EXPECT_EQ(layout.query(31, 3, 0, &a, &b, &c), DSP_ERR_BAD_ORDER) << layout.name;
    EXPECT_EQ(layout.query(30, 3, 0, &a, &b, &c), DSP_ERR_BAD_FLAG) << layout.name;
    EXPECT_EQ(layout.query(0, 4, 0, &a, &b, &c), DSP_OK);
    EXPECT_EQ(c, 0);
  }
}

TEST(FftSpec, ScalingFlagsAndSmallOrders) {
  const struct {
    // With N = 2^order, flag 1 scales the forward transform by 1/N, flag 2 the inverse by 1/N,
    // flag 4 both by 1/sqrt(N), and flag 8 neither. Order 11 with flag 4 gives 1/sqrt(2048) =
    // 0.0220971. Flag 8 stores a factor of 0, not 1, so the factor means something only where one
    // of the two scale fields is set.
    int order, flag;
    int fwd, inv;
    float factor;
  } cases[] = {
      {0, 4, 1, 1, 1.0f},
      {11, 4, 1, 1, 0.022097087f},
      {10, 1, 1, 0, 1.0f / 1024.0f},
      {10, 2, 0, 1, 1.0f / 1024.0f},
      {10, 8, 0, 0, 0.0f},
      {3, 4, 1, 1, float(1.0 / std::sqrt(8.0))},
  };
  for (const auto &c : cases) {
    DspRealFftSpec *spec = nullptr;
    ASSERT_EQ(DspRealFftCreate(&spec, c.order, c.flag, 1), DSP_OK);
    EXPECT_EQ(spec->scaleForward, c.fwd);
    EXPECT_EQ(spec->scaleInverse, c.inv);
    EXPECT_FLOAT_EQ(spec->scaleFactor, c.factor) << c.order << " " << c.flag;
    EXPECT_EQ(spec->ownsMemory, 1);
    if (c.order == 0) {
      EXPECT_EQ(spec->workSize, 0);
      EXPECT_EQ(spec->bitReverseTable, nullptr);
      EXPECT_EQ(spec->twiddles, nullptr);
    }
    int bytes = -1;
    ASSERT_EQ(DspRealFftGetBufferSize(spec, &bytes), DSP_OK);
    EXPECT_EQ(bytes, spec->workSize > 0 ? spec->workSize + 32 : 0);
    EXPECT_EQ(DspRealFftDestroy(spec), DSP_OK);
  }
}

// Order 11 (the noise analysis) takes its sines from a 2048-point table built
// in the initialisation buffer and needs no work buffer.
TEST(FftSpec, Order11UsesItsOwnSineTable) {
  int specBytes = 0, initBytes = 0, workBytes = 0;
  ASSERT_EQ(DspRealFftQuerySizes_Generic(11, 4, 1, &specBytes, &initBytes, &workBytes), DSP_OK);
  // A quarter wave with both of its ends takes 2048 / 4 + 1 = 513 floats, or 2052 bytes. Order 10
  // asks for no such buffer.
  EXPECT_GE(initBytes, int((2048 / 4 + 1) * sizeof(float)));
  EXPECT_EQ(workBytes, 0);
  ASSERT_EQ(DspRealFftQuerySizes_Generic(10, 4, 1, &specBytes, &initBytes, &workBytes), DSP_OK);
  EXPECT_EQ(initBytes, 0);
  // Orders 12 and 13 join 1024-point blocks (no work buffer); 14 splits into 64 columns.
  ASSERT_EQ(DspRealFftQuerySizes_Generic(13, 4, 1, &specBytes, &initBytes, &workBytes), DSP_OK);
  EXPECT_EQ(workBytes, 0);
  ASSERT_EQ(DspRealFftQuerySizes_Generic(14, 4, 1, &specBytes, &initBytes, &workBytes), DSP_OK);
  EXPECT_EQ(workBytes, 2048 + 32);
}

TEST(FftSpec, CreateChecksInOrderAndWritesOnlyOnSuccess) {
  VariantScope scope;
  for (DspCpuVariant v = 0; v < kDspVariantCount; ++v) {
    scope.Use(v);
    // This address is never followed. Because it is not null, the comparison after the failing
    // calls also catches a create that clears the pointer on failure.
    DspRealFftSpec *const marker = reinterpret_cast<DspRealFftSpec *>(uintptr_t(0x1000));
    DspRealFftSpec *spec = marker;
    EXPECT_EQ(DspRealFftCreate(nullptr, 40, 3, 0), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspRealFftCreate(&spec, -1, 3, 0), DSP_ERR_BAD_ORDER);   // order before flag
    EXPECT_EQ(DspRealFftCreate(&spec, 31, 4, 0), DSP_ERR_BAD_ORDER);
    EXPECT_EQ(DspRealFftCreate(&spec, 28, 4, 0), DSP_ERR_BAD_ORDER);
    EXPECT_EQ(DspRealFftCreate(&spec, 28, 3, 0), DSP_ERR_BAD_FLAG);    // flag before the size limit
    // A flag has to be exactly one of 1, 2, 4 and 8; 3 and 5 combine two of them and are refused
    // like the unknown values.
    for (int flag : {0, 3, 5, 16, -4}) EXPECT_EQ(DspRealFftCreate(&spec, 5, flag, 0), DSP_ERR_BAD_FLAG);
    EXPECT_EQ(spec, marker);

    int size = 0;
    EXPECT_EQ(DspRealFftGetBufferSize(nullptr, &size), DSP_ERR_NULL_POINTER);
    // All zeros means kind 0, where a finished record has 6. The calls below must refuse it, and
    // the loop after them checks that none has written to it.
    alignas(32) unsigned char fake[512] = {};
    auto *notLive = reinterpret_cast<DspRealFftSpec *>(fake);
    // Here both pointers are checked before the kind of the record, whereas the transform below
    // looks at the kind before the data pointer.
    EXPECT_EQ(DspRealFftGetBufferSize(notLive, nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspRealFftGetBufferSize(notLive, &size), DSP_ERR_WRONG_SPEC);
    EXPECT_EQ(DspRealFftDestroy(nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspRealFftDestroy(notLive), DSP_ERR_WRONG_SPEC);
    float buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(DspRealFftForward(buf, notLive, nullptr), DSP_ERR_WRONG_SPEC);
    EXPECT_EQ(DspRealFftForward(buf, nullptr, nullptr), DSP_ERR_NULL_POINTER);
    EXPECT_EQ(DspRealFftForward(nullptr, notLive, nullptr), DSP_ERR_WRONG_SPEC);  // the record is checked first
    EXPECT_EQ(buf[0], 1.0f);
    for (unsigned char c : fake) ASSERT_EQ(c, 0);

    DspRealFftSpec *live = nullptr;
    ASSERT_EQ(DspRealFftCreate(&live, 6, 4, 0), DSP_OK);
    EXPECT_EQ(DspRealFftForward(nullptr, live, nullptr), DSP_ERR_NULL_POINTER);
    ASSERT_EQ(DspRealFftDestroy(live), DSP_OK);
  }
}

TEST(FftSpec, BuilderChecks) {
  alignas(32) unsigned char memory[4096];
  DspRealFftSpec *spec = nullptr;
  EXPECT_EQ(DspRealFftInitSpec_Generic(nullptr, 5, 4, 0, memory, nullptr), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(DspRealFftInitSpec_Generic(&spec, 28, 4, 0, memory, nullptr), DSP_ERR_BAD_ORDER);
  EXPECT_EQ(DspRealFftInitSpec_Generic(&spec, 5, 4, 0, nullptr, nullptr), DSP_ERR_NULL_POINTER);
  // The kind value of a finished record is planted first. The refused build must still leave kind
  // at 0, so that what remains in the memory cannot pass for a live record.
  memory[0] = 6;
  EXPECT_EQ(DspRealFftInitSpec_Generic(&spec, 5, 3, 0, memory, nullptr), DSP_ERR_BAD_FLAG);
  // The cast relies on memory being aligned to 32 bytes: the record then starts at its first byte.
  EXPECT_EQ(reinterpret_cast<DspRealFftSpec *>(memory)->kind, 0);
  EXPECT_EQ(DspRealFftInitSpec_Generic(&spec, 11, 4, 0, memory, nullptr), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(spec, nullptr);
  int a, b, c;
  // The query checks the range of the order, then the output pointers, then the flag; create
  // checks its pointer before the order.
  EXPECT_EQ(DspRealFftQuerySizes_Generic(-1, 3, 0, nullptr, &b, &c), DSP_ERR_BAD_ORDER);
  EXPECT_EQ(DspRealFftQuerySizes_Generic(5, 3, 0, &a, nullptr, &c), DSP_ERR_NULL_POINTER);
  EXPECT_EQ(DspRealFftQuerySizes_Generic(5, 3, 0, &a, &b, &c), DSP_ERR_BAD_FLAG);
}

// Allocation failures at each step of create: -9, nothing left allocated
// (the leak checker sees any block left behind), the out pointer untouched.
TEST(FftSpec, CreateCleansUpAfterEveryFailedAllocation) {
  // These are static because a lambda converts to the plain function pointer of the hook only if
  // it captures nothing.
  static int failAt;
  static int calls;
  const DspMemoryHooks saved = g_dspMemoryHooks;
  g_dspMemoryHooks.allocate = [](size_t n) -> void * { return ++calls == failAt ? nullptr : std::malloc(n); };
  for (int order : {4, 11, 16}) {
    for (failAt = 1; failAt <= 2; ++failAt) {
      // The count restarts for each create. With failAt = 2, orders 11 and 16 already hold their
      // first block when the failure comes and must release it before returning.
      calls = 0;
      DspRealFftSpec *spec = nullptr;
      const DspStatus s = DspRealFftCreate(&spec, order, 4, 1);
      if (order <= 10 && failAt == 2) {  // only one allocation: this one succeeds
        ASSERT_EQ(s, DSP_OK);
        DspRealFftDestroy(spec);
        continue;
      }
      EXPECT_EQ(s, DSP_ERR_NO_MEMORY) << order << " " << failAt;
      EXPECT_EQ(spec, nullptr);
    }
  }
  // The hooks are global, so without this later tests would go on using the counting allocator.
  g_dspMemoryHooks = saved;
}

}  // namespace
