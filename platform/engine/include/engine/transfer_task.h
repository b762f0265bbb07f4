#pragma once
// The transfer job (CLSID_TransferTask): copies everything a source holds
// into a sink, from its first frame to its end, as an ICoreTask. It plays
// audio held in memory through a playback device (which answers
// IAudioSink) and copies one stream into a temporary storage alike.
//
//   CComPtr<ITransferTask> job;  CoCreateInstance(CLSID_TransferTask, job);
//   job->Init(source, sink);     job.As<ICoreTask>()->Start();
//
// The job tells the sink the source's format, then Begin, Write per block,
// End. Progress is the fraction of the source's frames written. Abort stops
// between blocks without End, so a sink that keeps only ended content holds
// nothing of an aborted run; a failed read or write ends the job with that
// error, also without End.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/types.h"

struct ITransferTask : IUnknown {
    static constexpr IID iid = IID_ITransferTask;
    // source must answer IAudioSource, sink IAudioSink; E_POINTER for a null
    // one, E_NOINTERFACE when one does not answer, E_UNEXPECTED once the
    // job was started. References to both are held until the job goes.
    virtual HRESULT Init(IUnknown* source, IUnknown* sink) = 0;
};
