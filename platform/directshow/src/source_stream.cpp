#include "directshow/source_stream.h"

#include <dlfcn.h>

#include <thread>

#include "com/com.h"

namespace {

// A streaming thread runs this module's code until its very last instruction,
// after it has let go of every object: a server that carries these classes
// must then never be unloaded, or the thread would return into unmapped code.
void KeepThisModuleLoaded()
{
    static const bool pinned = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KeepThisModuleLoaded), &info) && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return true;
    }();
    static_cast<void>(pinned);
}

} // namespace

struct CSourceStream::ThreadState {
    CEvent run{false, true};
    CEvent done{false, true};
    std::atomic<bool> stop{false};
};

CSourceStream::~CSourceStream() = default;

bool CSourceStream::StopRequested() const
{
    const std::shared_ptr<ThreadState> state = m_thread;
    return !state || state->stop.load();
}

HRESULT CSourceStream::Active()
{
    if (m_thread) {
        // A stop that timed out: the old thread still runs.
        if (m_thread->done.Wait(0) != WAIT_OBJECT_0) return VFW_E_WRONG_STATE;
        m_thread.reset();
    }
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    hr = OnThreadCreate();
    if (FAILED(hr)) {
        CBaseOutputPin::Inactive();
        return hr;
    }
    KeepThisModuleLoaded();
    auto state = std::make_shared<ThreadState>();
    m_thread = state;
    try {
        std::thread([this, state, keep = CComPtr<IBaseFilter>(m_pFilter), sink = m_pFilter->GetEventSink()]() mutable {
            CoInitialize();
            ThreadProc(state, sink);
            CoUninitialize();
            // Let go of the filter and the graph before telling that the
            // thread is over; the filter may end here.
            sink = nullptr;
            keep = nullptr;
            state->done.Set();
        }).detach();
    } catch (const std::system_error&) {
        m_thread.reset();
        OnThreadDestroy();
        CBaseOutputPin::Inactive();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CSourceStream::ThreadProc(const std::shared_ptr<ThreadState>& state, IMediaEventSink* sink)
{
    state->run.Wait();
    HRESULT hr = S_OK;
    while (!state->stop) {
        CComPtr<IMediaSample> sample;
        hr = GetDeliveryBuffer(&sample);
        if (FAILED(hr)) break;
        hr = FillBuffer(sample);
        if (state->stop) break;
        if (hr == S_OK) {
            hr = Deliver(sample);
            if (hr != S_OK) break; // downstream refused: it has reported why
            continue;
        }
        // The error is told before end of stream, so that the graph's owner
        // never takes a failed stream for a complete one.
        if (FAILED(hr) && sink) sink->Notify(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
        hr = S_OK;
        break;
    }
    if (FAILED(hr) && !state->stop && sink) sink->Notify(EC_ERRORABORT, hr, 0);
    OnThreadDestroy();
}

HRESULT CSourceStream::Run(REFERENCE_TIME)
{
    if (m_thread) m_thread->run.Set();
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    std::shared_ptr<ThreadState> state = m_thread;
    if (state) {
        state->stop = true;
        state->run.Set();
    }
    CBaseOutputPin::Inactive();
    if (!state) return S_OK;
    if (state->done.Wait(m_pFilter->StateTimeout()) != WAIT_OBJECT_0) return S_FALSE;
    m_thread.reset();
    return S_OK;
}

bool CSourceStream::IsTransitionPending(DWORD ms)
{
    std::shared_ptr<ThreadState> state = m_thread;
    if (!state || m_pFilter->State() != State_Stopped) return false;
    return state->done.Wait(ms) != WAIT_OBJECT_0;
}
