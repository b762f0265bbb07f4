/*
 * Sends audio blocks through a list of effects and on to a sink, either pushed in by a caller or
 * pulled from a source by a background job. Both ways meet in Write, which runs the chain and
 * passes the result to the sink through WriteOut. The expected order is sink, format, Begin, Write
 * calls, End; End drains what the effects still hold before it ends the sink. mutex_ guards the
 * chain, both ends and the scratch buffer.
 */
#include "chain_processor.h"

#include <cstring>

#include "source_pump.h"
#include "win32/safearray.h"

namespace sv::engine {

CChainProcessor::CChainProcessor() { SetDescription("Processing"); }

bool CChainProcessor::Running()
{
    VARIANT_BOOL running = VARIANT_FALSE;
    IsRunning(&running);
    return running != VARIANT_FALSE;
}

// Shared by SetSink and SetSource. The slot is replaced only after every check has passed, so a
// refused call leaves the earlier end in place.
template <class I>
HRESULT CChainProcessor::AttachEnd(IUnknown* end, CComPtr<I>& slot)
{
    if (!end) return E_POINTER;
    auto e = CComPtr<IUnknown>(end).As<I>();
    if (!e) return E_NOINTERFACE;
    if (Running()) return E_UNEXPECTED;
    std::lock_guard lock(mutex_);
    slot = std::move(e);
    return S_OK;
}

HRESULT CChainProcessor::SetSink(IUnknown* sink) { return AttachEnd(sink, sink_); }

HRESULT CChainProcessor::AddTransform(IUnknown* transform)
{
    if (Running()) return E_UNEXPECTED;
    std::lock_guard lock(mutex_);
    return chain_.Add(transform);
}

HRESULT CChainProcessor::SetSource(IUnknown* source) { return AttachEnd(source, source_); }

// The effects don't hear of the new format here; they receive the stored values when the chain is
// next started.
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

// Runs with mutex_ held, as does every sink call here, so a sink that calls back into a locking
// method of this object would deadlock. An effect may hold back its output, so an empty result is
// success and the sink sees no block.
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
    // Lets a caller write without Begin: the first block starts the chain with the stored format.
    if (!begun_) {
        HRESULT hr = chain_.Start(rate_, channels_);
        if (FAILED(hr)) return hr;
        begun_ = true;
    }
    // Counts whole frames: 7 values in stereo give 3 frames, and the odd value is not processed.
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
        // Cleared before the flush, so a second End doesn't drain the effects again, even after a
        // failed one.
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
        // The lock must end before the pump starts: Write takes the same non-recursive mutex. The
        // local pointer keeps the source alive if another one is set meanwhile.
        std::lock_guard lock(mutex_);
        source = source_;
        if (!source || !sink_) return E_UNEXPECTED;
    }
    // Blocks go through this object's own sink side (Write), so the chain
    // runs exactly as it does for a caller that writes to it.
    return PumpSource(source.Get(), static_cast<IAudioSink*>(this), kBlockFrames, [this] { return IsAborting(); },
                      [this](float share) { SetProgress(share); });
}

} // namespace sv::engine
