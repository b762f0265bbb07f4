#pragma once
// The format record of an engine stream and the interface that reports it.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/types.h"

// Format of a stream or a document, in the spirit of a wave format header:
// samples per second, interleaved channels, and the resolution the samples
// are kept at (8, 16, 24 integer bits or 32 for IEEE float). Streams always
// deliver 32-bit floats, full scale -1.0 .. +1.0; the resolution says how
// finely the values were stored.
struct AUDIOFORMAT {
    LONG nSamplesPerSec = 0;
    SHORT nChannels = 0;
    SHORT wBitsPerSample = 32;

    friend bool operator==(const AUDIOFORMAT&, const AUDIOFORMAT&) = default;
};

// Answered by import filters (the file's format) and by document audio.
struct IAudioFormat : IUnknown {
    static constexpr IID iid = IID_IAudioFormat;
    // Any out pointer may be null when the caller does not want that value.
    virtual HRESULT GetFormat(LONG* sampleRate, SHORT* channels, SHORT* bitsPerSample) = 0;
};
