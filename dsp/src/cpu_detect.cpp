// Processor detection and variant selection. Every CPUID and XGETBV goes
// through the installed DspCpuIdSource, so a test can play any processor.
#include "dsp_internal.h"

#include <cpuid.h>
#include <cstring>
#include <xmmintrin.h>

// Reads the processor's identity and feature bits and turns them into one number, g_dspCpuType,
// which the public entries use unchecked as an index into the rows of the dispatch table.
// DspSelectCpuVariant drives the main path: DspGetCpuFeatures asks DspReadCpuFeatureMask, which
// builds the mask once and keeps it until DspSetCpuIdSource clears it. The single-feature queries
// bypass that cache and run CPUID on each call. The rest looks up cache sizes in leaf 2 and edits
// MXCSR, the SSE control register. The globals have no locking, so install a source and select a
// variant before other threads use the library.
int32_t g_dspCpuType = DSP_VARIANT_GENERIC;

namespace {

int HardwareHasCpuid() { return __get_cpuid_max(0, nullptr) != 0 ? 1 : 0; }

void HardwareCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

uint64_t HardwareXgetbv(uint32_t index) {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(index));
  return (uint64_t(hi) << 32) | lo;
}

const DspCpuIdSource kHardwareSource = {HardwareHasCpuid, HardwareCpuid, HardwareXgetbv};
const DspCpuIdSource *g_source = &kHardwareSource;

uint64_t g_dspCpuFeatureMask = 0;
// A separate flag is needed because a mask of 0 is a valid result.
int32_t g_dspCpuFeaturesRead = 0;

constexpr uint32_t kMarkerLow = 0x69746567;
constexpr uint32_t kMarkerHigh = 0x616F666E;

uint32_t Bit(uint32_t reg, int bit) { return (reg >> bit) & 1u; }

// reg counts EAX, EBX, ECX, EDX from 0 to 3. Callers check DspHasCpuid first.
uint32_t Leaf1(int reg) {
  uint32_t r[4];
  DspCpuid(r, 1, 0);
  return r[reg];
}

}  // namespace

const DspCpuIdSource &DspCpuSource() { return *g_source; }

// Only the pointer is stored, so the source must stay alive while installed; null brings back the
// hardware. The cached mask goes because it describes the former source, while g_dspCpuType stays
// as it is until a select call runs.
void DspSetCpuIdSource(const DspCpuIdSource *source) {
  g_source = source ? source : &kHardwareSource;
  g_dspCpuFeatureMask = 0;
  g_dspCpuFeaturesRead = 0;
}

int DspHasCpuid() { return g_source->hasCpuid(); }

void DspCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf) { g_source->cpuid(regs, leaf, subLeaf); }

int DspCpuIsGenuineIntel() {
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 0, 0);
  char vendor[12];
  // Leaf 0 spreads the vendor text over EBX, EDX, ECX in that order, so r[3] is copied before
  // r[2].
  std::memcpy(vendor, &r[1], 4);      // EBX
  std::memcpy(vendor + 4, &r[3], 4);  // EDX
  std::memcpy(vendor + 8, &r[2], 4);  // ECX
  return std::memcmp(vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

int DspCpuAvxEnabledByOs() {
  if (!DspHasCpuid()) return 0;
  uint32_t ecx = Leaf1(2);
  if (!Bit(ecx, 27) || !Bit(ecx, 28)) return 0;  // XGETBV only exists with OSXSAVE
  uint64_t xcr0 = g_source->xgetbv(0);
  // Bits 1 and 2 say that the system saves XMM and YMM state, and both are required: XCR0 = 7
  // gives 6 and passes, 3 gives 2 and fails.
  return (xcr0 & 6u) == 6u ? 1 : 0;
}

int DspReadCpuFeatureMask(uint64_t *mask) {
  if (g_dspCpuFeaturesRead) {
    *mask = g_dspCpuFeatureMask;
    return 1;
  }
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 1, 0);
  const uint32_t ecx = r[2], edx = r[3];
  uint64_t m = 0;
  // Moves leaf 1 bits to their places in the library's own layout; ECX bit 19 (SSE4.1), for
  // example, becomes mask bit 6, value 0x40.
  m |= uint64_t(Bit(edx, 23)) << 0;
  m |= uint64_t(Bit(edx, 25)) << 1;
  m |= uint64_t(Bit(edx, 26)) << 2;
  m |= uint64_t(Bit(ecx, 0)) << 3;
  m |= uint64_t(Bit(ecx, 9)) << 4;
  m |= uint64_t(Bit(ecx, 22)) << 5;
  m |= uint64_t(Bit(ecx, 19)) << 6;
  m |= uint64_t(Bit(ecx, 20)) << 7;
  m |= uint64_t(Bit(ecx, 28)) << 8;
  if (Bit(ecx, 27) && Bit(ecx, 28) && (g_source->xgetbv(0) & 6u) == 6u) m |= DSP_CPU_AVX_OS;
  m |= uint64_t(Bit(ecx, 25)) << 10;
  m |= uint64_t(Bit(ecx, 1)) << 11;
  g_dspCpuFeatureMask = m;
  g_dspCpuFeaturesRead = 1;
  *mask = m;
  return 1;
}

DspStatus DspGetCpuFeatures(uint64_t *mask, uint32_t regs[4]) {
  if (!mask) return DSP_ERR_NULL_POINTER;
  uint32_t words[2];
  std::memcpy(words, mask, sizeof words);
  // The mask doubles as input: with both marker words in it, regs brings a leaf in regs[0] and a
  // subleaf in regs[2]. The test must come before *mask is overwritten, and a caller has to set
  // the marker again for each request.
  const bool request = words[0] == kMarkerLow && words[1] == kMarkerHigh;
  uint64_t value = 0;
  if (!DspReadCpuFeatureMask(&value)) return DSP_NO_CPUID;
  *mask = value;
  if (regs) {
    if (request)
      DspCpuid(regs, regs[0], regs[2]);
    else
      DspCpuid(regs, 1, 0);
  }
  return DSP_OK;
}

DspStatus DspSelectCpuVariant() {
  uint64_t mask = 0;
  DspCpuVariant variant = DSP_VARIANT_GENERIC;
  if (DspGetCpuFeatures(&mask, nullptr) == DSP_OK) {
    // Strongest first, so the first hit wins. AVX needs both the processor bit and the system's
    // support; with the processor bit alone, the choice falls through to the SSE levels.
    if ((mask & DSP_CPU_AVX) && (mask & DSP_CPU_AVX_OS))
      variant = DSP_VARIANT_AVX;
    else if (mask & DSP_CPU_SSE41)
      variant = DSP_VARIANT_SSE41;
    else if (mask & DSP_CPU_SSSE3)
      variant = DSP_VARIANT_SSSE3;
    else if (mask & DSP_CPU_SSE3)
      variant = DSP_VARIANT_SSE3;
    else if (mask & DSP_CPU_SSE2)
      variant = DSP_VARIANT_SSE2;
  }
  g_dspCpuType = variant;
  // The vendor changes only the status, as the variant is already stored. Without CPUID the result
  // is the generic variant and DSP_WARN_NOT_INTEL.
  return DspCpuIsGenuineIntel() ? DSP_OK : DSP_WARN_NOT_INTEL;
}

// Maps an external processor code to a variant, such as 70 to variant 5 (AVX). CPUID is not
// consulted, so the caller answers for the processor supporting it. An unknown code leaves the
// current selection unchanged.
DspStatus DspSelectCpuVariantByCode(int code) {
  struct Entry {
    int code;
    DspCpuVariant variant;
  };
  static constexpr Entry kCodes[] = {
      {-1, 0}, {0, 0},  {1, 0},  {2, 0},  {3, 0},  {4, 0},  {5, 0},  {16, 0}, {64, 0}, {96, 0},
      {6, 1},  {7, 1},  {9, 1},  {17, 1}, {65, 1}, {8, 2},  {10, 2}, {11, 2}, {32, 2}, {66, 2},
      {33, 3}, {34, 3}, {36, 3}, {67, 3}, {35, 4}, {37, 4}, {38, 4}, {68, 4}, {69, 4}, {70, 5},
  };
  for (const Entry &e : kCodes) {
    if (e.code == code) {
      g_dspCpuType = e.variant;
      return DSP_OK;
    }
  }
  return DSP_WARN_UNKNOWN_CPU_CODE;
}

DspCpuVariant DspGetCpuVariant() { return g_dspCpuType; }

uint32_t DspCpuMaxLeaf() {
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 0, 0);
  return r[0];
}

int DspCpuHasTsc() { return DspHasCpuid() ? int(Bit(Leaf1(3), 4)) : 0; }
int DspCpuHasMmx() { return DspHasCpuid() ? int(Bit(Leaf1(3), 23)) : 0; }
int DspCpuHasSse() { return DspHasCpuid() ? int(Bit(Leaf1(3), 25)) : 0; }
int DspCpuHasSse2() { return DspHasCpuid() ? int(Bit(Leaf1(3), 26)) : 0; }
int DspCpuHasSse3() { return DspHasCpuid() ? int(Bit(Leaf1(2), 0)) : 0; }
int DspCpuHasSsse3() { return DspHasCpuid() ? int(Bit(Leaf1(2), 9)) : 0; }
int DspCpuHasSse41() { return DspHasCpuid() ? int(Bit(Leaf1(2), 19)) : 0; }
int DspCpuHasSse42() { return DspHasCpuid() ? int(Bit(Leaf1(2), 20)) : 0; }
int DspCpuHasMovbe() { return DspHasCpuid() ? int(Bit(Leaf1(2), 22)) : 0; }

int DspCpuHasHyperThreading() {
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 1, 0);
  // EBX bits 16 to 23 count logical processors and mean something only when EDX bit 28 is set; a
  // count of 1 still gives 0.
  return Bit(r[3], 28) && ((r[1] >> 16) & 0xFF) > 1 ? 1 : 0;
}

int DspCpuCoreCount() {
  if (DspCpuMaxLeaf() < 4) return 1;
  uint32_t r[4];
  DspCpuid(r, 4, 0);
  // The top six bits hold the count less one: EAX = 0x1C000121 gives 7 + 1 = 8.
  return int(r[0] >> 26) + 1;
}

int DspCpuHas64BitMode() {
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 0x80000000u, 0);
  // Leaf 0x80000000 returns the highest extended leaf, so the long mode bit is read only where its
  // leaf exists.
  if (r[0] < 0x80000001u) return 0;
  DspCpuid(r, 0x80000001u, 0);
  return int(Bit(r[3], 29));
}

namespace {

// Collects the descriptor bytes of CPUID leaf 2; false without the
// single-iteration encoding.
bool Leaf2Descriptors(uint8_t bytes[16], int &count) {
  count = 0;
  if (!DspHasCpuid() || DspCpuMaxLeaf() < 2) return false;
  uint32_t r[4];
  DspCpuid(r, 2, 0);
  if ((r[0] & 0xFF) != 1) return false;
  for (int reg = 0; reg < 4; ++reg) {
    // A set top bit means the register holds no descriptors. The low byte of EAX is the iteration
    // count, so at most 3 + 12 = 15 bytes are stored, within the 16 provided.
    if (r[reg] & 0x80000000u) continue;
    for (int b = reg == 0 ? 1 : 0; b < 4; ++b) {
      uint8_t v = uint8_t(r[reg] >> (8 * b));
      if (v) bytes[count++] = v;
    }
  }
  return true;
}

bool HasDescriptor(const uint8_t *bytes, int count, int descriptor) {
  for (int i = 0; i < count; ++i)
    if (bytes[i] == descriptor) return true;
  return false;
}

}  // namespace

int DspLookupCacheSize(const int *table) {
  uint8_t bytes[16];
  int count = 0;
  if (!table || !Leaf2Descriptors(bytes, count)) return -1;
  // The table holds (descriptor, value) pairs ended by a zero descriptor; the first match in table
  // order decides, not the order in the registers.
  for (const int *p = table; p[0] != 0; p += 2)
    if (HasDescriptor(bytes, count, p[0])) return p[1];
  return -1;
}

// Must stay sorted from largest to smallest, because DspStreamingCacheBytes stops at the first
// descriptor present.
const uint8_t kDspCacheDescriptors[][2] = {
    {0xEC, 0x35},                                                       // 24 MiB
    {0xEB, 0x93},                                                       // 18 MiB
    {0x4D, 0x16},                                                       // 16 MiB
    {0xEA, 0x34}, {0x4C, 0x34},                                         // 12 MiB
    {0xE4, 0x15}, {0xDE, 0x15}, {0x4B, 0x15}, {0x47, 0x15},             // 8 MiB
    {0x4E, 0x33}, {0x4A, 0x33},                                         // 6 MiB
    {0xE3, 0x14}, {0xDD, 0x14}, {0xD8, 0x14}, {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14},  // 4 MiB
    {0x48, 0x32},                                                       // 3 MiB
    {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13}, {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13},                                         // 2 MiB
    {0xD6, 0x12}, {0xD1, 0x12}, {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12}, {0x78, 0x12},
    {0x84, 0x12}, {0x44, 0x12},                                         // 1 MiB
    {0xD0, 0x11}, {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11},
    {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11},                           // 512 KiB
    {0, 0},
};

int DspStreamingCacheBytes() {
  if (!DspCpuIsGenuineIntel()) return 0;
  uint8_t bytes[16];
  int count = 0;
  if (!Leaf2Descriptors(bytes, count)) return 0;
  for (const auto *e = kDspCacheDescriptors; e[0][0] != 0; ++e) {
    if (HasDescriptor(bytes, count, (*e)[0])) {
      const uint8_t c = (*e)[1];
      // Code 0x35 gives 3 << (5 + 18) = 25165824 bytes, which is 24 MiB.
      return int(uint32_t(c >> 4) << ((c & 15) + 18));
    }
  }
  return 0;
}

uint32_t DspGetSseControl() { return _mm_getcsr(); }
void DspLoadSseControl(uint32_t value) { _mm_setcsr(value); }

uint32_t DspResetSseControl() {
  uint32_t old = _mm_getcsr();
  // The power-on value: all exceptions masked, flags clear, rounding to nearest, denormals kept.
  _mm_setcsr(0x1F80);
  return old;
}

uint32_t DspSetSseControlMasked(uint32_t value, uint32_t mask) {
  uint32_t old = _mm_getcsr();
  // Only bits set in mask change: 0x1F80 with value and mask 0x8000 becomes 0x9F80.
  _mm_setcsr((old & ~mask) | (value & mask));
  return old;
}

void DspSetSseRounding(uint32_t rounding) {
  const uint32_t kRound = 0x6000;
  uint32_t old = _mm_getcsr();
  // Bits 13 and 14 select the rounding; the register is written only when they differ.
  if ((old & kRound) != (rounding & kRound)) _mm_setcsr((old & ~kRound) | (rounding & kRound));
}

int DspIsNan(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  // An all-ones exponent with a nonzero fraction is NaN; infinity has the same exponent but a zero
  // fraction. The sign is masked off.
  return ((b >> 52) & 0x7FF) == 0x7FF && (b & ((uint64_t(1) << 52) - 1)) != 0 ? 1 : 0;
}

int DspIsFinite(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  return ((b >> 52) & 0x7FF) != 0x7FF ? 1 : 0;
}
