// Processor detection and the choice of the kernel library's processor variant.
//
// The library exists in six variants that compute the same results and differ
// only in the instructions they may use. DspSelectCpuVariant reads the
// processor's features once (CPUID leaf 1 and, for the AVX register state,
// XGETBV) and records the variant that serves every later call. It runs once
// at start-up, before any thread that could call a kernel exists; afterwards
// the choice is only read.
//
// All processor access goes through a DspCpuIdSource. The default source runs
// the real instructions; tests install a synthetic one to play any processor.
#pragma once

#include "dsp/dsp.h"

#include <cstdint>

using DspCpuVariant = int32_t;

enum : DspCpuVariant {
  DSP_VARIANT_GENERIC = 0,  // any processor, no SIMD
  DSP_VARIANT_SSE2 = 1,
  DSP_VARIANT_SSE3 = 2,
  DSP_VARIANT_SSSE3 = 3,
  DSP_VARIANT_SSE41 = 4,
  DSP_VARIANT_AVX = 5,      // AVX enabled by the OS; kernels still use 128-bit registers
};

inline constexpr int kDspVariantCount = 6;

// Feature mask bits (CPUID leaf 1 unless said otherwise).
enum : uint64_t {
  DSP_CPU_MMX = 1u << 0,        // EDX 23
  DSP_CPU_SSE = 1u << 1,        // EDX 25
  DSP_CPU_SSE2 = 1u << 2,       // EDX 26
  DSP_CPU_SSE3 = 1u << 3,       // ECX 0
  DSP_CPU_SSSE3 = 1u << 4,      // ECX 9
  DSP_CPU_MOVBE = 1u << 5,      // ECX 22
  DSP_CPU_SSE41 = 1u << 6,      // ECX 19
  DSP_CPU_SSE42 = 1u << 7,      // ECX 20
  DSP_CPU_AVX = 1u << 8,        // ECX 28
  DSP_CPU_AVX_OS = 1u << 9,     // ECX 27 and 28, and XGETBV(0) bits 1 and 2
  DSP_CPU_AES = 1u << 10,       // ECX 25
  DSP_CPU_PCLMULQDQ = 1u << 11, // ECX 1
};

// Where processor information comes from. Every member must be set.
struct DspCpuIdSource {
  int (*hasCpuid)();                                              // 1 when CPUID exists
  void (*cpuid)(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf); // EAX, EBX, ECX, EDX
  uint64_t (*xgetbv)(uint32_t index);                             // only run when OSXSAVE is set
};

// Installs a source (null: the processor itself) and forgets the cached
// feature mask. Not thread-safe: for start-up and tests only.
void DspSetCpuIdSource(const DspCpuIdSource *source);

// Chooses the variant from the feature mask: AVX with OS support 5, SSE4.1 4,
// SSSE3 3, SSE3 2, SSE2 1, else 0. Returns DSP_OK, or DSP_WARN_NOT_INTEL when
// CPUID is missing or the vendor is not "GenuineIntel" (the variant is chosen
// from the features all the same).
DspStatus DspSelectCpuVariant();

// Sets the variant from a numeric processor code (see the table in the
// implementation); DSP_WARN_UNKNOWN_CPU_CODE and no change for other codes.
DspStatus DspSelectCpuVariantByCode(int code);

// The variant every dispatch stub uses now.
DspCpuVariant DspGetCpuVariant();

// The feature mask (computed once and cached). DSP_NO_CPUID when the processor
// has no CPUID (nothing written), -8 for a null mask. When regs is given it
// receives leaf 1 (EAX, EBX, ECX, EDX); when the 8 bytes at mask held the
// request marker 0x69746567, 0x616F666E on entry, regs receives instead the
// leaf in regs[0] and sub-leaf in regs[2] that the caller put there.
DspStatus DspGetCpuFeatures(uint64_t *mask, uint32_t regs[4]);

// 1 and the mask stored, or 0 when CPUID is missing.
int DspReadCpuFeatureMask(uint64_t *mask);

int DspHasCpuid();
void DspCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subLeaf);
int DspCpuIsGenuineIntel();
int DspCpuAvxEnabledByOs();

// Small processor queries (1 or 0 unless said).
uint32_t DspCpuMaxLeaf();
int DspCpuHasTsc();
int DspCpuHasMmx();
int DspCpuHasSse();
int DspCpuHasSse2();
int DspCpuHasSse3();
int DspCpuHasSsse3();
int DspCpuHasSse41();
int DspCpuHasSse42();
int DspCpuHasMovbe();
int DspCpuHasHyperThreading();
int DspCpuCoreCount();
int DspCpuHas64BitMode();

// Walks a caller's list of (descriptor, size) pairs ended by a zero descriptor
// and returns the size of the first pair whose descriptor is one of the
// descriptor bytes of CPUID leaf 2; -1 when leaf 2 has no single-iteration
// encoding or nothing matches.
int DspLookupCacheSize(const int *table);

// What DspCpuReadInfo fills in.
struct DspCpuInfo {
  int stepping, model, family, processorType, extendedModel, extendedFamily;  // CPUID 1 EAX fields
  uint32_t featureEdx;                                                         // CPUID 1 EDX
  int sse3, ssse3, sse41, sse42, movbe, avx, osxsave, mmx, sse, sse2;
  int hyperThreading, has64BitMode, coreCount;
  uint32_t leaf2Eax, leaf2Edx;
};
// Fills info and returns CPUID leaf 2 EAX.
uint32_t DspCpuReadInfo(DspCpuInfo *info);

uint64_t DspReadTimeStamp();

// 1 when the FXSAVE image reports an MXCSR mask with denormals-are-zero (bit 6).
int DspCpuHasDenormalsAreZero();

// x87 control and status words. The portable forms use the C run time's
// bits: exception masks invalid 0x10, denormal 0x80000, zero-divide 0x8,
// overflow 0x4, underflow 0x2, inexact 0x1; rounding down 0x100, up 0x200,
// toward zero 0x300; precision 24 bits 0x20000, 53 bits 0x10000, 64 bits 0;
// affine infinity 0x40000.
uint16_t DspGetX87Control();
void DspLoadX87Control(uint16_t value);
uint16_t DspSetX87ControlMasked(uint16_t value, uint16_t mask);  // returns the old word
void DspSetX87ControlBits(uint16_t value, uint16_t mask);        // loads only when the masked bits differ
uint16_t DspGetX87Status();
uint16_t DspGetAndClearX87Status();
uint32_t DspSetX87ControlPortable(uint32_t value, uint32_t mask);  // returns the merged portable value
uint32_t DspGetX87StatusPortable();
uint32_t DspClearX87StatusPortable();

// SSE control register (MXCSR).
uint32_t DspGetSseControl();
void DspLoadSseControl(uint32_t value);
uint32_t DspResetSseControl();  // loads 0x1F80, returns the previous value
uint32_t DspSetSseControlMasked(uint32_t value, uint32_t mask);
void DspSetSseRounding(uint32_t rounding);  // rounding: MXCSR bits 13-14 in place

int DspIsNan(double x);
int DspIsFinite(double x);
