// Processor detection and variant selection, played on synthetic processors.
#include "dsp_test_util.h"
#include "fake_cpu.h"

#include <cmath>

namespace {

using dsptest::FakeCpu;
using dsptest::VariantScope;

// Drives the library's processor queries with made-up CPUID answers, so the results do not depend
// on the machine running the tests. A test fills in a FakeCpu, calls Install() to copy it into the
// shared current processor, and then queries the library. Later changes must go through
// FakeCpu::Current(), because the local object is no longer read. VariantScope restores the
// selected variant and the processor source at the end. The last test is the exception: it works
// on the real floating-point control registers.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxMovbe = 1u << 22,
                   kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
constexpr uint32_t kEdxBase = kEdxMmx | kEdxSse | kEdxSse2;

// One synthetic processor and what selection must make of it; ecx and edx are the feature
// registers of CPUID leaf 1.
struct SelectionCase {
  const char *what;
  bool hasCpuid;
  const char *vendor;
  uint32_t ecx, edx;
  // AVX needs both bit 1 (SSE state) and bit 2 (AVX state) here: 0x7 has them, 0x3 lacks the
  // second and falls back to SSE4.1.
  uint64_t xcr0;
  DspCpuVariant variant;
  DspStatus status;
  // XGETBV faults on a processor whose OSXSAVE bit is clear, so the rows without that bit expect
  // no call at all.
  int xgetbvCalls;
};

TEST(CpuSelection, VariantAndStatusFollowFeaturesAndVendor) {
  // The best feature present decides, without asking for the lesser ones: the row with AVX but no
  // SSE2 still selects AVX. The vendor changes only the status, not the variant.
  const SelectionCase cases[] = {
      {"no CPUID", false, "GenuineIntel", 0, 0, 0, DSP_VARIANT_GENERIC, DSP_WARN_NOT_INTEL, 0},
      {"no SSE2", true, "GenuineIntel", 0, kEdxMmx | kEdxSse, 0, DSP_VARIANT_GENERIC, DSP_OK, 0},
      {"SSE2 only", true, "GenuineIntel", 0, kEdxBase, 0, DSP_VARIANT_SSE2, DSP_OK, 0},
      {"SSE3", true, "GenuineIntel", kEcxSse3, kEdxBase, 0, DSP_VARIANT_SSE3, DSP_OK, 0},
      {"SSSE3 without SSE4.1", true, "GenuineIntel", kEcxSse3 | kEcxSsse3, kEdxBase, 0, DSP_VARIANT_SSSE3,
       DSP_OK, 0},
      {"SSSE3 with MOVBE", true, "GenuineIntel", kEcxSse3 | kEcxSsse3 | kEcxMovbe, kEdxBase, 0,
       DSP_VARIANT_SSSE3, DSP_OK, 0},
      {"SSE4.1", true, "GenuineIntel", kEcxSse3 | kEcxSsse3 | kEcxSse41, kEdxBase, 0, DSP_VARIANT_SSE41, DSP_OK,
       0},
      {"AVX enabled by the OS", true, "GenuineIntel", kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxOsxsave | kEcxAvx,
       kEdxBase, 0x7, DSP_VARIANT_AVX, DSP_OK, 1},
      {"AVX state not enabled", true, "GenuineIntel",
       kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxOsxsave | kEcxAvx, kEdxBase, 0x3, DSP_VARIANT_SSE41, DSP_OK, 1},
      {"AVX without OSXSAVE", true, "GenuineIntel", kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxAvx, kEdxBase, 0x7,
       DSP_VARIANT_SSE41, DSP_OK, 0},
      {"AVX bit alone wins", true, "GenuineIntel", kEcxOsxsave | kEcxAvx, 0, 0x7, DSP_VARIANT_AVX, DSP_OK, 1},
      {"other vendor keeps its variant", true, "AuthenticAMD", kEcxSse3 | kEcxSsse3 | kEcxSse41, kEdxBase, 0,
       DSP_VARIANT_SSE41, DSP_WARN_NOT_INTEL, 0},
  };
  for (const SelectionCase &c : cases) {
    SCOPED_TRACE(c.what);
    VariantScope scope;
    FakeCpu cpu;
    cpu.hasCpuid = c.hasCpuid;
    // Copies the twelve vendor characters and leaves the terminator in the thirteenth byte alone.
    std::memcpy(cpu.vendor, c.vendor, 12);
    cpu.leaf1[2] = c.ecx;
    cpu.leaf1[3] = c.edx;
    cpu.xcr0 = c.xcr0;
    cpu.Install();
    scope.Use(DSP_VARIANT_AVX);  // selection must overwrite whatever was there
    EXPECT_EQ(DspSelectCpuVariant(), c.status);
    EXPECT_EQ(DspGetCpuVariant(), c.variant);
    // The count is kept in the installed copy; cpu.xgetbvCalls would still be 0.
    EXPECT_EQ(FakeCpu::Current().xgetbvCalls, c.xgetbvCalls);
  }
}

TEST(CpuSelection, FeatureMaskBitsAndCache) {
  VariantScope scope;
  FakeCpu cpu;
  cpu.leaf1[2] = 0xFFFFFFFFu;
  cpu.leaf1[3] = 0xFFFFFFFFu;
  // With OSXSAVE also set, this lets the AVX bit into the mask.
  cpu.xcr0 = 0x7;
  cpu.Install();
  uint64_t mask = 0;
  ASSERT_EQ(DspReadCpuFeatureMask(&mask), 1);
  EXPECT_EQ(mask, 0xFFFu);  // bits 0..11 only, upper half zero

  // The mask is cached: a changed processor is not read again.
  FakeCpu::Current().leaf1[2] = 0;
  uint64_t again = 0;
  ASSERT_EQ(DspReadCpuFeatureMask(&again), 1);
  EXPECT_EQ(again, mask);
}

TEST(CpuSelection, GetCpuFeaturesStatusesAndRegisterRequests) {
  VariantScope scope;
  FakeCpu cpu;
  cpu.leaf1[0] = 0x000906EAu;
  cpu.leaf1[3] = kEdxBase;
  cpu.Install();

  EXPECT_EQ(DspGetCpuFeatures(nullptr, nullptr), DSP_ERR_NULL_POINTER);

  uint64_t mask = 0;
  uint32_t regs[4] = {};
  ASSERT_EQ(DspGetCpuFeatures(&mask, regs), DSP_OK);
  EXPECT_EQ(mask, uint64_t(DSP_CPU_MMX | DSP_CPU_SSE | DSP_CPU_SSE2));
  EXPECT_EQ(regs[0], 0x000906EAu);

  // With the request marker in the mask the caller's leaf is read instead.
  const uint32_t marker[2] = {0x69746567u, 0x616F666Eu};
  std::memcpy(&mask, marker, 8);
  // On entry the first element names the leaf to read, here 0; on return the array holds that
  // leaf's four registers.
  uint32_t leaf0[4] = {0, 0, 0, 0};
  ASSERT_EQ(DspGetCpuFeatures(&mask, leaf0), DSP_OK);
  EXPECT_EQ(leaf0[0], 4u);  // max leaf of the fake
  EXPECT_EQ(std::memcmp(&leaf0[1], "Genu", 4), 0);

  FakeCpu none;
  none.hasCpuid = false;
  none.Install();
  uint64_t untouched = 0x1234;
  // Without CPUID the call fails before it writes the mask.
  EXPECT_EQ(DspGetCpuFeatures(&untouched, nullptr), DSP_NO_CPUID);
  EXPECT_EQ(untouched, 0x1234u);
}

TEST(CpuSelection, ByCodeTable) {
  VariantScope scope;
  const struct {
    std::vector<int> codes;
    DspCpuVariant variant;
  } groups[] = {
      {{-1, 0, 1, 2, 3, 4, 5, 16, 64, 96}, 0}, {{6, 7, 9, 17, 65}, 1},      {{8, 10, 11, 32, 66}, 2},
      {{33, 34, 36, 67}, 3},                   {{35, 37, 38, 68, 69}, 4}, {{70}, 5},
  };
  for (const auto &g : groups) {
    for (int code : g.codes) {
      // Starts from a variant other than the expected one, so a call that stored nothing would be
      // noticed.
      scope.Use(g.variant == 5 ? 0 : 5);
      EXPECT_EQ(DspSelectCpuVariantByCode(code), DSP_OK) << code;
      EXPECT_EQ(DspGetCpuVariant(), g.variant) << code;
    }
  }
  // These codes lie just outside or between the known groups; they give a warning and leave the
  // variant alone.
  for (int code : {-2, 12, 15, 18, 31, 39, 63, 71, 97, 1000}) {
    scope.Use(3);
    EXPECT_EQ(DspSelectCpuVariantByCode(code), DSP_WARN_UNKNOWN_CPU_CODE) << code;
    EXPECT_EQ(DspGetCpuVariant(), 3) << code;
  }
}

TEST(CpuSelection, CacheDescriptorLookup) {
  VariantScope scope;
  FakeCpu cpu;
  cpu.leaf2[0] = 0x00000001u | (0x49u << 8);  // AL = 1, a 4 MiB descriptor
  cpu.leaf2[3] = 0x0000002Cu;                   // an unlisted descriptor
  cpu.Install();
  EXPECT_EQ(DspStreamingCacheBytes(), 4 << 20);
  // Pairs of descriptor and size, closed by a zero pair. Both descriptors are reported, and the
  // answer is the table's own number for 0x2C, not scaled to bytes.
  const int table[] = {0x2C, 32, 0x49, 4096, 0, 0};
  EXPECT_EQ(DspLookupCacheSize(table), 32);

  // A register with bit 31 set carries no descriptors; AL other than 1 means none.
  FakeCpu::Current().leaf2[0] = 0x80000001u | (0x49u << 8);
  EXPECT_EQ(DspStreamingCacheBytes(), 0);
  FakeCpu::Current().leaf2[0] = 0x00000002u | (0x49u << 8);
  EXPECT_EQ(DspStreamingCacheBytes(), 0);
  // Descriptor 0x2C is still in the last register but no longer counts. Nothing found is -1 here,
  // whereas the streaming size reports 0.
  EXPECT_EQ(DspLookupCacheSize(table), -1);

  // Other makers never stream, whatever they report.
  FakeCpu amd = cpu;
  // The copy comes from the local cpu, which still has the valid descriptors, so only the vendor
  // can cause the 0.
  std::memcpy(amd.vendor, "AuthenticAMD", 12);
  amd.Install();
  EXPECT_EQ(DspStreamingCacheBytes(), 0);
}

TEST(CpuQueries, InfoFromLeafOne) {
  VariantScope scope;
  FakeCpu cpu;
  cpu.leaf1[0] = 0x000906EAu;  // stepping 10, model 14, family 6, extended model 9
  cpu.leaf1[1] = 0x00100800u;  // 16 logical processors
  cpu.leaf1[2] = kEcxSse3 | kEcxSsse3 | kEcxOsxsave | kEcxAvx;
  // Bit 28 is hyper-threading and bit 4 the time-stamp counter.
  cpu.leaf1[3] = kEdxBase | (1u << 28) | (1u << 4);
  cpu.leaf2[0] = 0x00665B01u;
  cpu.Install();
  DspCpuInfo info;
  EXPECT_EQ(DspCpuReadInfo(&info), 0x00665B01u);
  EXPECT_EQ(info.stepping, 10);
  EXPECT_EQ(info.model, 14);
  EXPECT_EQ(info.family, 6);
  EXPECT_EQ(info.extendedModel, 9);
  // With flags of 0 or 1, a sum of 5 means all five are set.
  EXPECT_EQ(info.sse3 + info.ssse3 + info.avx + info.osxsave + info.sse2, 5);
  EXPECT_EQ(info.sse41, 0);
  EXPECT_EQ(info.hyperThreading, 1);
  EXPECT_EQ(DspCpuHasTsc(), 1);
  EXPECT_EQ(DspCpuHasSse41(), 0);
  EXPECT_EQ(DspCpuMaxLeaf(), 4u);
}

// The x87 control word through its portable form and back, restored after.
TEST(CpuQueries, X87ControlPortableRoundTrip) {
  const uint16_t saved = DspGetX87Control();
  DspLoadX87Control(0x037F);  // all masked, 64-bit precision, to nearest
  // An empty mask changes nothing and just returns the current state in portable form.
  EXPECT_EQ(DspSetX87ControlPortable(0, 0), 0x8001Fu);
  // Round toward zero, 53-bit precision.
  const uint32_t merged = DspSetX87ControlPortable(0x300 | 0x10000, 0x300 | 0x30000);
  EXPECT_EQ(merged, 0x8001Fu | 0x300 | 0x10000);
  // 0x0C00 is round toward zero, 0x0200 is 53-bit precision and 0x3F the six exception masks; the
  // AND drops the reserved bits.
  EXPECT_EQ(DspGetX87Control() & 0x0F3F, 0x0E3F);
  // Returns the word from before the change, so the old rounding and precision still show.
  EXPECT_EQ(DspSetX87ControlMasked(0x037F, 0xFFFF) & 0x0F00, 0x0E00);
  EXPECT_EQ(DspGetX87Control(), 0x037F);
  DspLoadX87Control(saved);

  const uint32_t sse = DspGetSseControl();
  // The reset also hands back the previous value and leaves the power-on default, 0x1F80.
  EXPECT_EQ(DspResetSseControl(), sse);
  EXPECT_EQ(DspGetSseControl(), 0x1F80u);
  DspLoadSseControl(sse);
  EXPECT_EQ(DspIsNan(std::nan("")), 1);
  EXPECT_EQ(DspIsFinite(1e308 * 10), 0);
  EXPECT_EQ(DspIsFinite(-0.0), 1);
}

}  // namespace
