#pragma once
// The chain processor (CLSID_ChainProcessor): a sink that runs what is
// written through a list of effects (IAudioTransform) and writes the result
// into another sink, e.g. a playback device for a preview:
//
//   processor->SetSink(device);  processor->AddTransform(effect) per effect;
//   importFilter->Open(path, processor);   importFilter's job -> Start
//
// As a sink: SetFormat passes the format on to the sink; Begin gives every
// effect that format (IAudioTransform::SetFormat), resets it and begins the
// sink; Write processes the block in list order and writes what comes out;
// End flushes each effect's tail through the effects after it, then ends
// the sink. A failing effect or sink fails the Write or End that met it.
//
// It is also a job (ICoreTask) once given a source with SetSource: the job
// reads the source from its first frame to its end into itself, with
// progress as the fraction of the source's frames read, a waiting Abort
// (no End then) and the first failure as its result.
//
// The effects are shared objects: while a processor runs, nothing else may
// process through the same effect objects. Calls from one thread at a time.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/types.h"

struct IChainProcessor : IUnknown {
    static constexpr IID iid = IID_IChainProcessor;

    // The sink (IAudioSink) that receives the processed audio; E_NOINTERFACE
    // when it is none, E_UNEXPECTED while running.
    virtual HRESULT SetSink(IUnknown* sink) = 0;
    // Appends an effect (IAudioTransform), held by reference until the
    // processor goes; E_NOINTERFACE when it is none.
    virtual HRESULT AddTransform(IUnknown* transform) = 0;
    // The source (IAudioSource) the processor's own job reads.
    virtual HRESULT SetSource(IUnknown* source) = 0;
};
