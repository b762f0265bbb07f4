#pragma once
// The wave-format fields a filter keeps of its connection, and the checks
// and sample conversions that go with them.
#include <cstdint>
#include <optional>
#include <vector>

#include "directshow/interfaces.h"
#include "win32/safearray.h"

struct CWaveFields {
    WORD formatTag = 0; // 1 (integer PCM) or 3 (float) once resolved
    WORD channels = 0;
    DWORD sampleRate = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
    WORD extraSize = 0;
};

// The fields of an audio type in a wave-format record whose tag is PCM or
// float (an extensible record resolved to one of them), with a layout the
// converters can walk: channels > 0, whole bytes per sample (8, 16, 24 or 32
// bits; 32 for float) and block align = bytes x channels. nullopt otherwise.
std::optional<CWaveFields> UsableWaveFields(const AM_MEDIA_TYPE& mt, bool allowExtensible);

// The type a source pin proposes at `position` for audio of `channels` and
// `sampleRate`: float 32, then PCM 24, 16 and 32 bits. S_FALSE past the
// last, E_INVALIDARG for a negative position.
HRESULT ProposedSourceType(int position, WORD channels, DWORD sampleRate, AM_MEDIA_TYPE* mt);

// The sample's whole frames as floats (float copied, integers converted by
// the shared converters).
std::vector<float> SampleToFloats(IMediaSample* sample, const CWaveFields& format);
// Writes frames of floats into the sample's buffer (as many as fit) and sets
// its data length; answers the frames written.
std::size_t FloatsToSample(const float* data, std::size_t frames, IMediaSample* sample, const CWaveFields& format);

// A float block (SAFEARRAY of VT_R4, lower bound 0) holding a copy of data.
SAFEARRAY* MakeFloatBlock(const float* data, std::size_t count);
// The floats of a one-dimensional float block (any lower bound).
std::vector<float> ReadFloatBlock(SAFEARRAY* block);
