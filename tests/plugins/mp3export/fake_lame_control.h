#pragma once
// Control of the stand-in encoder library the filter tests bind instead of
// the real one. The stand-in writes recognisable bytes instead of MP3:
//   each chunk  "CHNK" + u32 sample count + i16 first sample + i16 last sample
//   the flush   "DONE"
//   the header  "VBRH" over the first four bytes of the finished file
// and records every call for the tests to look at.
#include <cstdint>

enum FakeLameStage : int {
    kFakeNoFailure = 0,
    kFakeFailInit = 1,
    kFakeFailEncode = 2,   // at the chunk given
    kFakeFailDeinit = 3,
    kFakeFailVbrHeader = 4,
};

extern "C" {
using PFN_FakeLameReset = void (*)();
using PFN_FakeLameFailAt = void (*)(int stage, int chunk);
// The 331 bytes of the configuration of the last beInitStream.
using PFN_FakeLameLastConfig = const std::uint8_t* (*)();
using PFN_FakeLameChunkCount = int (*)();
using PFN_FakeLameChunkSamples = std::uint32_t (*)(int index);
using PFN_FakeLameCounter = int (*)(); // calls of close / header
}

inline constexpr int kFakeChunkRecordBytes = 12;
