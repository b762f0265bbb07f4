#pragma once
// Streams of float sample blocks: the engine's readable source and writable sink.
//
// A block is a one-dimensional SAFEARRAY of VT_R4 with lower bound 0 holding
// whole frames, channels interleaved; frames = elements / channels. A block
// passed in stays the caller's.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/safearray.h"
#include "win32/types.h"

// Handle of a private reader of one source. 0 is never a valid reader.
using AUDIOREADER = LONG;

struct IAudioSource : IUnknown {
    static constexpr IID iid = IID_IAudioSource;

    // Fills the caller-sized block from the reader's position and moves the
    // reader on. The block is shrunk (in place, same array) to the whole frames
    // read: 0 elements at the end of the source. S_OK when frames were read,
    // S_FALSE at the end, E_INVALIDARG for an unknown or closed reader,
    // DISP_E_BADVARTYPE for a block that is not a vector of floats.
    // Safe to call on a worker thread while the owner edits the source: a
    // reader sees the content as of OpenReader or its latest Seek.
    virtual HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) = 0;
    // Moves the reader to a frame; positions past the end read nothing.
    virtual HRESULT Seek(AUDIOREADER reader, LONGLONG frame) = 0;
    virtual HRESULT GetFormat(LONG* sampleRate, SHORT* channels) = 0;
    virtual HRESULT GetLength(LONGLONG* frames) = 0;
    // A private reader at frame 0; readers of one source are independent.
    virtual HRESULT OpenReader(AUDIOREADER* reader) = 0;
    virtual HRESULT CloseReader(AUDIOREADER reader) = 0;
};

struct IAudioSink : IUnknown {
    static constexpr IID iid = IID_IAudioSink;

    // Appends the block's whole frames to the content begun last.
    virtual HRESULT Write(SAFEARRAY* block) = 0;
    // Starts new content; what an earlier Begin collected is dropped.
    virtual HRESULT Begin() = 0;
    // Ends the content; what was written becomes readable as a whole.
    virtual HRESULT End() = 0;
    // Rate and channel count of the frames that follow; set before Begin.
    virtual HRESULT SetFormat(LONG sampleRate, SHORT channels) = 0;
};

// The source's rate, channel count and length in frames: the first failure
// of its GetFormat and GetLength. Values are not checked.
inline HRESULT ReadSourceFormat(IAudioSource* source, LONG& rateHz, SHORT& channels, LONGLONG& lengthFrames)
{
    HRESULT hr = source->GetFormat(&rateHz, &channels);
    if (SUCCEEDED(hr)) hr = source->GetLength(&lengthFrames);
    return hr;
}

// A reader of one source for the length of a scope: opened by Open, closed
// when the object goes. The source must outlive it.
class CAudioSourceReader {
public:
    CAudioSourceReader() = default;
    ~CAudioSourceReader()
    {
        if (source_) source_->CloseReader(reader_);
    }
    CAudioSourceReader(const CAudioSourceReader&) = delete;
    CAudioSourceReader& operator=(const CAudioSourceReader&) = delete;

    // Opens a reader of source once; the HRESULT of OpenReader.
    HRESULT Open(IAudioSource* source)
    {
        AUDIOREADER reader = 0;
        const HRESULT hr = source->OpenReader(&reader);
        if (SUCCEEDED(hr)) source_ = source, reader_ = reader;
        return hr;
    }
    AUDIOREADER Get() const { return reader_; }

private:
    IAudioSource* source_ = nullptr;
    AUDIOREADER reader_ = 0;
};
