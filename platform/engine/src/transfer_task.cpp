#include "transfer_task.h"

#include "win32/safearray.h"

namespace sv::engine {

CTransferTask::CTransferTask() { SetDescription("Transfer"); }

HRESULT CTransferTask::Init(IUnknown* source, IUnknown* sink)
{
    if (!source || !sink)
        return E_POINTER;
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
    source_ = std::move(s);
    sink_ = std::move(k);
    initialised_ = true;
    return S_OK;
}

HRESULT CTransferTask::Run()
{
    if (!initialised_)
        return E_UNEXPECTED;
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = source_->GetFormat(&rate, &channels);
    if (SUCCEEDED(hr))
        hr = source_->GetLength(&length);
    if (FAILED(hr))
        return hr;
    if (channels <= 0)
        return E_FAIL;
    CAudioSourceReader opened;
    if (FAILED(hr = opened.Open(source_)))
        return hr;
    const AUDIOREADER reader = opened.Get();
    if (FAILED(hr = sink_->SetFormat(rate, channels)) || FAILED(hr = sink_->Begin()))
        return hr;
    LONGLONG done = 0;
    while (!IsAborting()) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(kBlockFrames) * ULONG(channels));
        if (!block)
            return E_OUTOFMEMORY;
        hr = source_->Read(reader, block);
        const LONGLONG frames = LONGLONG(block->rgsabound[0].cElements) / channels;
        if (SUCCEEDED(hr) && frames > 0)
            hr = sink_->Write(block);
        SafeArrayDestroy(block);
        if (FAILED(hr))
            return hr;
        if (frames == 0)
            break;
        done += frames;
        SetProgress(length > 0 ? float(double(done) / double(length)) : 1.0f);
    }
    if (IsAborting())
        return E_ABORT;
    SetProgress(1.0f);
    return sink_->End();
}

} // namespace sv::engine
