#pragma once
// The fixed part of the WAVE files we write: the RIFF header, a JUNK chunk
// that holds the place of the ds64 chunk, "fmt ", the descriptive chunks and
// the data chunk's header; and the sizes filled in once the data is written
// (RF64 form with 64-bit sizes when the RIFF size passes 4 GiB).
#include <cstdint>
#include <vector>

#include "win32/types.h"

namespace sv::filters {

// Everything before the samples. 8, 16 and 24 bits are integer PCM (8 bits
// unsigned), 32 bits IEEE float; more than two channels use the extensible
// format. The data chunk's size is left 0 for FinishWavHeader.
std::vector<std::uint8_t> BuildWavHeader(LONG rate, SHORT channels, SHORT bits, const std::vector<std::uint8_t>& meta);

// Writes the final sizes into a file whose header (BuildWavHeader, ending at
// dataOffset) and dataBytes of samples (plus a pad byte when odd) are
// written. rf64 forces the 64-bit form even for a small file. False with
// errno in err when a write fails.
bool FinishWavHeader(int fd, std::uint64_t dataOffset, std::uint64_t dataBytes, std::uint64_t frames, bool rf64,
                     int& err, std::uint64_t factOffset = 0);

// Offset of the frame count in the "fact" chunk that BuildWavHeader gives
// float data (every format but integer PCM needs one), 0 when the header
// has none. FinishWavHeader fills it in.
std::uint64_t WavFactCountOffset(const std::vector<std::uint8_t>& header);

} // namespace sv::filters
