#pragma once
// Encodes float samples into the little-endian integer bytes of a file's
// resolution, rounding and clipping exactly as the engine's storage does
// (steps 1/127 unsigned with 128 as zero, 1/32767, 1/8388607; ties to even;
// NaN as zero; values beyond full scale clip). 32 bits copies the floats.
// Vectorised where the machine allows: writers use it so a save costs the
// disk's time, not the rounding's. Any thread may call it.
#include <cstddef>
#include <cstdint>

namespace sv::engine {

// Writes samples x BytesPerSample(bits) bytes to dst; bits other than 8, 16,
// 24 and 32 write nothing and answer false.
bool EncodeSamplesForFile(const float* src, std::size_t samples, int bits, std::uint8_t* dst);

} // namespace sv::engine
