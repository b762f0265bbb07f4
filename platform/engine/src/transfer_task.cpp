/*
 * Moves audio from a source to a sink as a task: Init checks and keeps both ends, then Run pumps
 * blocks between them while passing on progress and abort requests.
 */
#include "transfer_task.h"

#include "source_pump.h"

namespace sv::engine {

CTransferTask::CTransferTask() { SetDescription("Transfer"); }

HRESULT CTransferTask::Init(IUnknown* source, IUnknown* sink)
{
    if (!source || !sink)
        return E_POINTER;
    // Any result but S_FALSE bars new ends, just as a running task does.
    VARIANT_BOOL running = VARIANT_FALSE;
    HRESULT outcome = S_FALSE;
    IsRunning(&running);
    GetResult(&outcome);
    if (running || outcome != S_FALSE)
        return E_UNEXPECTED;
    CComPtr<IAudioSource> s = CComPtr<IUnknown>(source).As<IAudioSource>();
    CComPtr<IAudioSink> k = CComPtr<IUnknown>(sink).As<IAudioSink>();
    if (!s || !k)
        return E_NOINTERFACE;
    // Both interfaces are in hand before either member changes.
    source_ = std::move(s);
    sink_ = std::move(k);
    initialised_ = true;
    return S_OK;
}

HRESULT CTransferTask::Run()
{
    if (!initialised_)
        return E_UNEXPECTED;
    return PumpSource(source_.Get(), sink_.Get(), kBlockFrames, [this] { return IsAborting(); },
                      [this](float share) { SetProgress(share); });
}

} // namespace sv::engine
