/*
 * Renders samples arriving at an input pin and coordinates that streaming thread with stop
 * requests. The pin passes types and samples to its owner, and m_streamLock keeps rendering, end
 * of stream and stop work apart. A stop that cannot get the lock in time leaves m_stopPending set,
 * and whoever next holds the lock completes it.
 */
#include "directshow/base_renderer.h"

#include <chrono>

HRESULT CBaseRenderer::CInputPin::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    // The owner decides first, so a type it refuses is never stored in the pin.
    const HRESULT hr = m_owner->SetMediaType(mt);
    return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(mt);
}

HRESULT CBaseRenderer::CInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    return hr == S_OK ? m_owner->Receive(sample) : hr;
}

HRESULT CBaseRenderer::OnStartStreaming()
{
    std::lock_guard lock(m_streamLock);
    // A stop left over from the last run must finish now, or its flag would end the new run.
    FinishPendingStopLocked();
    m_eos = false;
    m_pSink = GetEventSink();
    const HRESULT hr = OnRenderStart();
    if (FAILED(hr)) m_pSink = nullptr; // the filter stays stopped: no stop will come to let go
    return hr;
}

HRESULT CBaseRenderer::OnStopStreaming()
{
    std::unique_lock lock(m_streamLock, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(StateTimeout()))) {
        // A sample is stuck in rendering; it finishes the stop when it returns.
        m_stopPending = true;
        return S_FALSE;
    }
    m_stopPending = true;
    FinishPendingStopLocked();
    return S_OK;
}

void CBaseRenderer::FinishPendingStopLocked()
{
    // The exchange lets one caller do the stop work per request. The caller must hold
    // m_streamLock.
    if (!m_stopPending.exchange(false)) return;
    OnRenderStop();
    m_eos = true;
    m_pSink = nullptr;
}

bool CBaseRenderer::IsTransitionPending(DWORD ms)
{
    if (CBaseFilter::IsTransitionPending(ms)) return true;
    if (!m_stopPending) return false;
    std::unique_lock lock(m_streamLock, std::defer_lock);
    // INFINITE needs a plain lock, as its numeric value would be a finite wait.
    const bool locked = ms == INFINITE ? (lock.lock(), true) : lock.try_lock_for(std::chrono::milliseconds(ms));
    if (!locked) return true;
    FinishPendingStopLocked();
    return false;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    std::lock_guard lock(m_streamLock);
    HRESULT hr = S_OK;
    if (m_state == State_Stopped) {
        hr = VFW_E_WRONG_STATE;
    } else if (m_eos) {
        hr = VFW_E_SAMPLE_REJECTED_EOS;
    } else {
        hr = DoRenderSample(sample);
        if (FAILED(hr) && m_pSink) m_pSink->Notify(EC_ERRORABORT, hr, 0);
    }
    // Reached on every path, so a stop that timed out during rendering completes here.
    FinishPendingStopLocked();
    return hr;
}

HRESULT CBaseRenderer::EndOfStream()
{
    std::lock_guard lock(m_streamLock);
    if (m_state == State_Stopped || m_eos) {
        FinishPendingStopLocked();
        return S_OK;
    }
    m_eos = true;
    const HRESULT hr = OnEndOfStream();
    if (m_pSink) {
        if (FAILED(hr)) {
            m_pSink->Notify(EC_ERRORABORT, hr, 0);
        } else {
            m_pSink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
        }
    }
    return S_OK;
}
