#include "chain_processor.h"

#include <cstring>

#include "win32/safearray.h"

namespace sv::engine {

CChainProcessor::CChainProcessor() { SetDescription("Processing"); }

bool CChainProcessor::Running()
{
    VARIANT_BOOL running = VARIANT_FALSE;
    IsRunning(&running);
    return running != VARIANT_FALSE;
}

HRESULT CChainProcessor::SetSink(IUnknown* sink)
{
    if (!sink) return E_POINTER;
    auto s = CComPtr<IUnknown>(sink).As<IAudioSink>();
    if (!s) return E_NOINTERFACE;
    if (Running()) return E_UNEXPECTED;
    std::lock_guard lock(mutex_);
    sink_ = std::move(s);
    return S_OK;
}

HRESULT CChainProcessor::AddTransform(IUnknown* transform)
{
    if (Running()) return E_UNEXPECTED;
    std::lock_guard lock(mutex_);
    return chain_.Add(transform);
}

HRESULT CChainProcessor::SetSource(IUnknown* source)
{
    if (!source) return E_POINTER;
    auto s = CComPtr<IUnknown>(source).As<IAudioSource>();
    if (!s) return E_NOINTERFACE;
    if (Running()) return E_UNEXPECTED;
    std::lock_guard lock(mutex_);
    source_ = std::move(s);
    return S_OK;
}

HRESULT CChainProcessor::SetFormat(LONG sampleRate, SHORT channels)
{
    if (sampleRate <= 0 || channels <= 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!sink_) return E_UNEXPECTED;
    rate_ = sampleRate;
    channels_ = channels;
    return sink_->SetFormat(sampleRate, channels);
}

HRESULT CChainProcessor::Begin()
{
    std::lock_guard lock(mutex_);
    if (!sink_) return E_UNEXPECTED;
    HRESULT hr = chain_.Start(rate_, channels_);
    if (FAILED(hr)) return hr;
    begun_ = true;
    return sink_->Begin();
}

HRESULT CChainProcessor::WriteOut(const std::vector<float>& samples)
{
    if (samples.empty()) return S_OK;
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(samples.size()));
    if (!block) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(block, &data);
    if (SUCCEEDED(hr)) {
        std::memcpy(data, samples.data(), samples.size() * sizeof(float));
        SafeArrayUnaccessData(block);
        hr = sink_->Write(block);
    }
    SafeArrayDestroy(block);
    return hr;
}

HRESULT CChainProcessor::Write(SAFEARRAY* block)
{
    if (!block) return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    std::lock_guard lock(mutex_);
    if (!sink_) return E_UNEXPECTED;
    if (chain_.Empty()) return sink_->Write(block);
    if (!begun_) {
        HRESULT hr = chain_.Start(rate_, channels_);
        if (FAILED(hr)) return hr;
        begun_ = true;
    }
    const auto frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / channels_;
    if (frames == 0) return S_OK;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(block, &data);
    if (FAILED(hr)) return hr;
    hr = chain_.Process(static_cast<const float*>(data), frames, scratch_);
    SafeArrayUnaccessData(block);
    if (FAILED(hr)) return hr;
    return WriteOut(scratch_);
}

HRESULT CChainProcessor::End()
{
    std::lock_guard lock(mutex_);
    if (!sink_) return E_UNEXPECTED;
    if (begun_) {
        begun_ = false;
        HRESULT hr = chain_.Flush(scratch_);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = WriteOut(scratch_))) return hr;
    }
    return sink_->End();
}

HRESULT CChainProcessor::Run()
{
    CComPtr<IAudioSource> source;
    {
        std::lock_guard lock(mutex_);
        source = source_;
        if (!source || !sink_) return E_UNEXPECTED;
    }
    LONG rate = 0;
    SHORT channels = 0;
    LONGLONG length = 0;
    HRESULT hr = source->GetFormat(&rate, &channels);
    if (SUCCEEDED(hr)) hr = source->GetLength(&length);
    if (FAILED(hr)) return hr;
    if (channels <= 0) return E_FAIL;
    CAudioSourceReader opened;
    if (FAILED(hr = opened.Open(source.Get()))) return hr;
    const AUDIOREADER reader = opened.Get();
    if (FAILED(hr = SetFormat(rate, channels)) || FAILED(hr = Begin())) return hr;
    LONGLONG done = 0;
    while (!IsAborting()) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(kBlockFrames) * static_cast<ULONG>(channels));
        if (!block) return E_OUTOFMEMORY;
        hr = source->Read(reader, block);
        const LONGLONG frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / channels;
        if (SUCCEEDED(hr) && frames > 0) hr = Write(block);
        SafeArrayDestroy(block);
        if (FAILED(hr)) return hr;
        if (frames == 0) break;
        done += frames;
        SetProgress(length > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(length)) : 1.0f);
    }
    if (IsAborting()) return E_ABORT;
    SetProgress(1.0f);
    return End();
}

} // namespace sv::engine
