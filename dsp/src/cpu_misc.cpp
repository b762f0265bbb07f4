// Processor information, the time-stamp counter and the x87 control and
// status words. Nothing in the program needs them; they complete the
// library's processor queries.
#include "dsp_internal.h"

#include <cstring>
#include <x86intrin.h>

// Decodes the processor signature and features into a DspCpuInfo, and reads or changes the x87
// words in either the hardware layout or a portable one. CPUID results come from the installed
// source, while the time stamp, FXSAVE and x87 instructions act on the real processor. A portable
// change reads the control word, converts it, merges under the mask, converts back and loads it.
uint32_t DspCpuReadInfo(DspCpuInfo *info) {
  std::memset(info, 0, sizeof *info);
  if (!DspHasCpuid()) return 0;
  uint32_t r[4];
  DspCpuid(r, 1, 0);
  const uint32_t eax = r[0], ecx = r[2], edx = r[3];
  // The fields stay raw, without merging the extended parts: EAX = 0x000906EA gives stepping 10,
  // model 14, family 6 and extended model 9.
  info->stepping = int(eax & 0xF);
  info->model = int((eax >> 4) & 0xF);
  info->family = int((eax >> 8) & 0xF);
  info->processorType = int((eax >> 12) & 0x3);
  info->extendedModel = int((eax >> 16) & 0xF);
  info->extendedFamily = int((eax >> 20) & 0xFF);
  info->featureEdx = edx;
  info->sse3 = int(ecx & 1);
  info->ssse3 = int((ecx >> 9) & 1);
  info->sse41 = int((ecx >> 19) & 1);
  info->sse42 = int((ecx >> 20) & 1);
  info->movbe = int((ecx >> 22) & 1);
  info->avx = int((ecx >> 28) & 1);
  info->osxsave = int((ecx >> 27) & 1);
  info->mmx = int((edx >> 23) & 1);
  info->sse = int((edx >> 25) & 1);
  info->sse2 = int((edx >> 26) & 1);
  info->hyperThreading = DspCpuHasHyperThreading();
  info->has64BitMode = DspCpuHas64BitMode();
  info->coreCount = DspCpuCoreCount();
  // This overwrites r, which is why the leaf 1 registers were copied out first.
  DspCpuid(r, 2, 0);
  info->leaf2Eax = r[0];
  info->leaf2Edx = r[3];
  return r[0];
}

uint64_t DspReadTimeStamp() { return __rdtsc(); }

int DspCpuHasDenormalsAreZero() {
  // FXSAVE needs 512 bytes aligned to 16.
  alignas(16) unsigned char area[512];
  std::memset(area, 0, sizeof area);
  __asm__ volatile("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, 4);
  // Bytes 28 to 31 hold the mask of MXCSR bits that may be set; bit 6 is denormals-are-zero. A
  // zero mask stands for a default without that bit.
  return mask != 0 && (mask & 0x40) ? 1 : 0;
}

uint16_t DspGetX87Control() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void DspLoadX87Control(uint16_t value) { __asm__ volatile("fldcw %0" : : "m"(value)); }

uint16_t DspSetX87ControlMasked(uint16_t value, uint16_t mask) {
  const uint16_t old = DspGetX87Control();
  DspLoadX87Control(uint16_t((old & ~mask) | (value & mask)));
  return old;
}

// value must lie within mask, since its bits are compared and merged unmasked, unlike in
// DspSetX87ControlMasked.
void DspSetX87ControlBits(uint16_t value, uint16_t mask) {
  const uint16_t old = DspGetX87Control();
  if ((old & mask) != value) DspLoadX87Control(uint16_t((old & ~mask) | value));
}

uint16_t DspGetX87Status() {
  uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

uint16_t DspGetAndClearX87Status() {
  // Read first, because FNCLEX wipes the exception flags being returned.
  const uint16_t sw = DspGetX87Status();
  __asm__ volatile("fnclex");
  return sw;
}

namespace {

struct BitPair {
  uint32_t x87, portable;
};
// Exception bits: the same positions in the control word (masks) and the status word (flags).
constexpr BitPair kExceptionBits[] = {{0x01, 0x10}, {0x02, 0x80000}, {0x04, 0x8},
                                      {0x08, 0x4},  {0x10, 0x2},     {0x20, 0x1}};

uint32_t ExceptionsToPortable(uint32_t word) {
  uint32_t p = 0;
  for (const BitPair &b : kExceptionBits)
    if (word & b.x87) p |= b.portable;
  return p;
}

uint32_t ControlToPortable(uint16_t cw) {
  uint32_t p = ExceptionsToPortable(cw);
  p |= uint32_t((cw >> 10) & 3) << 8;  // rounding: down 0x100, up 0x200, toward zero 0x300
  // Anything but 0 and 2 adds no bit, so absence of both precision flags means 64 bits.
  switch ((cw >> 8) & 3) {
    case 0: p |= 0x20000; break;  // 24 bits
    case 2: p |= 0x10000; break;  // 53 bits
    default: break;               // 64 bits
  }
  if (cw & 0x1000) p |= 0x40000;
  return p;
}

uint16_t PortableToControl(uint32_t p, uint16_t old) {
  // Clears the exception masks, precision, rounding and bit 12, the fields rebuilt below; other
  // bits keep their old values.
  uint16_t cw = uint16_t(old & ~0x1F3Fu);
  for (const BitPair &b : kExceptionBits)
    if (p & b.portable) cw = uint16_t(cw | b.x87);
  cw = uint16_t(cw | (((p >> 8) & 3) << 10));
  // The 24-bit flag wins if both precision flags are set.
  if (p & 0x20000)
    cw = uint16_t(cw | (0u << 8));
  else if (p & 0x10000)
    cw = uint16_t(cw | (2u << 8));
  else
    cw = uint16_t(cw | (3u << 8));
  if (p & 0x40000) cw = uint16_t(cw | 0x1000);
  return cw;
}

}  // namespace

uint32_t DspSetX87ControlPortable(uint32_t value, uint32_t mask) {
  const uint16_t old = DspGetX87Control();
  // With old = 0x037F, value 0x10000 and mask 0x30000, merged is 0x9001F and the loaded word
  // 0x027F.
  const uint32_t merged = (ControlToPortable(old) & ~mask) | (value & mask);
  DspLoadX87Control(PortableToControl(merged, old));
  return merged;
}

uint32_t DspGetX87StatusPortable() { return ExceptionsToPortable(DspGetX87Status()); }

uint32_t DspClearX87StatusPortable() { return ExceptionsToPortable(DspGetAndClearX87Status()); }
