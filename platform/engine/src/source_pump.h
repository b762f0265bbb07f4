#pragma once
// The block loop of the jobs that play a source into a sink (the transfer
// job, the chain processor): one definition of how a whole source is read,
// handed on and reported.
#include "engine/audio_stream.h"
#include "win32/safearray.h"

namespace sv::engine {

// Reads `source` from its start in blocks of `blockFrames` frames and hands
// each one to `sink` between its SetFormat/Begin and End. `aborting()` is
// asked before each block (true ends the loop with E_ABORT, End not
// called); `progress(share)` gets the share of the source's length done,
// 0 to 1. Answers the first failure of either side, E_FAIL for a source
// without channels, else the HRESULT of the sink's End. Runs on the job's
// worker thread.
template <class Aborting, class Progress>
HRESULT PumpSource(IAudioSource* source, IAudioSink* sink, LONG blockFrames, Aborting aborting, Progress progress)
{
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = ReadSourceFormat(source, rate, channels, length);
    if (FAILED(hr)) return hr;
    if (channels <= 0) return E_FAIL;
    CAudioSourceReader opened;
    if (FAILED(hr = opened.Open(source))) return hr;
    const AUDIOREADER reader = opened.Get();
    if (FAILED(hr = sink->SetFormat(rate, channels)) || FAILED(hr = sink->Begin())) return hr;
    LONGLONG done = 0;
    while (!aborting()) {
        const auto samples = static_cast<ULONG>(blockFrames) * static_cast<ULONG>(channels);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, samples);
        if (!block) return E_OUTOFMEMORY;
        hr = source->Read(reader, block);
        const LONGLONG frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / channels;
        if (SUCCEEDED(hr) && frames > 0) hr = sink->Write(block);
        SafeArrayDestroy(block);
        if (FAILED(hr)) return hr;
        if (frames == 0) break;
        done += frames;
        progress(length > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(length)) : 1.0f);
    }
    if (aborting()) return E_ABORT;
    progress(1.0f);
    return sink->End();
}

} // namespace sv::engine
