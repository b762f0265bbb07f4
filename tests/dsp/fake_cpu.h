// A synthetic processor for the detection and streaming-store tests.
#pragma once

#include "dsp/cpu.h"

#include <cstdint>
#include <cstring>

namespace dsptest {

struct FakeCpu {
  bool hasCpuid = true;
  char vendor[13] = "GenuineIntel";
  uint32_t maxLeaf = 4;
  uint32_t leaf1[4] = {0, 0, 0, 0};   // EAX, EBX, ECX, EDX
  uint32_t leaf2[4] = {0, 0, 0, 0};
  uint64_t xcr0 = 0;
  int xgetbvCalls = 0;

  static FakeCpu &Current() {
    static FakeCpu cpu;
    return cpu;
  }

  // Installs this processor (a fresh copy of *this) as the library's source.
  void Install() const {
    Current() = *this;
    static const DspCpuIdSource source = {
        [] { return Current().hasCpuid ? 1 : 0; },
        [](uint32_t r[4], uint32_t leaf, uint32_t) {
          const FakeCpu &c = Current();
          r[0] = r[1] = r[2] = r[3] = 0;
          if (leaf == 0) {
            r[0] = c.maxLeaf;
            std::memcpy(&r[1], c.vendor, 4);
            std::memcpy(&r[3], c.vendor + 4, 4);
            std::memcpy(&r[2], c.vendor + 8, 4);
          } else if (leaf == 1) {
            std::memcpy(r, c.leaf1, sizeof c.leaf1);
          } else if (leaf == 2) {
            std::memcpy(r, c.leaf2, sizeof c.leaf2);
          }
        },
        [](uint32_t) {
          ++Current().xgetbvCalls;
          return Current().xcr0;
        },
    };
    DspSetCpuIdSource(&source);
  }
};

}  // namespace dsptest
