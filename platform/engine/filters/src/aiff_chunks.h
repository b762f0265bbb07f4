#pragma once
// The marker and instrument chunks of AIFF / AIFF-C files: "MARK" (named
// positions) and "INST" (base note, detune, sustain and release loops that
// name their ends by marker). Markers that bound a loop become the loop;
// the others are labels. Every length is bounded by the bytes present.
#include "byte_source.h"
#include "wav_chunks.h"

namespace sv::filters {

// Fills markers and sampler data of `info` (other fields untouched). False
// when the source is not a FORM AIFF/AIFC file.
bool ParseAiffChunks(ByteSource& source, WavChunkInfo& info);

} // namespace sv::filters
