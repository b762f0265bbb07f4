// The library's aligned memory. Each block starts on a 32-byte boundary at
// least one pointer's width past the start of the raw allocation; the raw
// address is kept in the pointer-sized slot just before the block.
#include "dsp_internal.h"

#include <cstdlib>
#include <cstring>

DspMemoryHooks g_dspMemoryHooks = {std::malloc, std::calloc, std::realloc, std::free};

void *DspAlignedAlloc(int size) {
  if (size <= 0) return nullptr;
  const size_t total = size_t(size) + 31 + sizeof(void *);
  auto *raw = static_cast<unsigned char *>(g_dspMemoryHooks.allocate(total));
  if (!raw) return nullptr;
  unsigned char *block = DspAlignUp32(raw + sizeof(void *));
  std::memcpy(block - sizeof(void *), &raw, sizeof(void *));
  return block;
}

void DspAlignedFree(void *block) {
  if (!block) return;
  void *raw = nullptr;
  std::memcpy(&raw, static_cast<unsigned char *>(block) - sizeof(void *), sizeof(void *));
  g_dspMemoryHooks.release(raw);
}

void *DspAlloc_AnyCpu(int size) { return size <= 0 ? nullptr : DspAlignedAlloc(size); }

void DspFree_AnyCpu(void *p) { DspAlignedFree(p); }
