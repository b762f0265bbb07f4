#pragma once
// The descriptive chunks of RIFF/RF64 WAVE files: markers (cue points named
// by "labl" and given a length by "ltxt" in the "adtl" list), sampler data
// and loops ("smpl"), tempo and key (the loop-information chunk "acid") and
// text tags (the "INFO" list). Reading takes any file and trusts nothing:
// every length is bounded by the bytes really present. Writing produces the
// same chunks, each padded to an even size.
#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "file_tags.h"

namespace sv::filters {

struct WavMarker {
    std::int64_t position = 0; // frames from the start of the data
    std::int64_t length = 0;   // frames; > 0 makes it a region
    bool isRegion = false;
    std::string name;          // UTF-8
};

struct WavLoop {
    std::int64_t start = 0;  // first frame of the loop
    std::int64_t length = 1; // frames in the loop (end - start + 1 in the chunk)
    std::int32_t count = 0;  // 0: endless
    std::int32_t type = 0;   // kLoopForward, kLoopAlternating or kLoopBackward
};

// Loop types as the "smpl" chunk numbers them.
inline constexpr std::int32_t kLoopForward = 0;
inline constexpr std::int32_t kLoopAlternating = 1; // forward, then backward (ping-pong)
inline constexpr std::int32_t kLoopBackward = 2;

struct WavSampler {
    bool present = false;
    std::int32_t unityNote = 60;
    std::uint32_t pitchFraction = 0;
    std::vector<WavLoop> loops;
};

struct WavTempo {
    bool present = false;
    std::int16_t key = 0;      // 0 none, 2..13 C..B
    std::int16_t meterBeats = 4;
    std::int16_t meterUnit = 4;
    std::int32_t beats = 0;
    float tempo = 120.0f;
};

struct WavChunkInfo {
    bool rf64 = false;
    std::int32_t sampleRateHz = 0; // when writing: gives the sampler chunk its sample period
    std::uint64_t dataOffset = 0; // first byte of the sample data
    std::uint64_t dataBytes = 0;  // bounded by the file's size
    bool hasData = false;
    FileTags tags;
    std::vector<WavMarker> markers; // in the order of the cue list
    WavSampler sampler;
    WavTempo tempo;
};

// Parses the chunks of a WAVE file. False when the source is not a RIFF or
// RF64 WAVE file; true otherwise, with whatever could be read (damaged
// chunks are skipped, never read past the end).
bool ParseWavChunks(ByteSource& source, WavChunkInfo& info);

// Bounds markers and loops to audio of `lengthFrames` frames, as a file
// written by another program may place them anywhere: a label past the end
// goes to the end, a region or loop is cut at the end (a region left with
// no length becomes a label there).
void BoundMarkersToLength(WavChunkInfo& info, std::int64_t lengthFrames);

// The descriptive chunks for `info` (markers, sampler, tempo, tags), ready to
// be written between "fmt " and "data". Empty parts give no chunk.
std::vector<std::uint8_t> BuildWavMetaChunks(const WavChunkInfo& info);

// Text of a chunk: UTF-8 kept, other bytes taken as Latin-1; ends at the
// first NUL; trailing spaces dropped.
std::string DecodeChunkText(const std::uint8_t* bytes, std::size_t size);

} // namespace sv::filters
