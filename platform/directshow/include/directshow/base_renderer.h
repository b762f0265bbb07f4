#pragma once
// A filter with one input pin that consumes what it receives.
//
// Without a clock every sample is rendered the moment it arrives. End of
// stream, while streaming, is reported to the graph as EC_COMPLETE (the graph
// tells its owner once every renderer has done so); a sample that fails to
// render stops the stream and is reported as EC_ERRORABORT. End of stream
// that arrives while stopped is ignored.
#include <mutex>

#include "directshow/base_filter.h"

class CBaseRenderer : public CBaseFilter {
public:
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE&) { return S_OK; }
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // Hooks run with the streaming lock held: streaming starts (stopped ->
    // paused), streaming stops, end of stream arrives (before EC_COMPLETE).
    virtual HRESULT OnRenderStart() { return S_OK; }
    virtual HRESULT OnRenderStop() { return S_OK; }
    virtual HRESULT OnEndOfStream() { return S_OK; }

    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    bool HasReachedEndOfStream() const { return m_eos; }

    class CInputPin final : public CBaseInputPin {
    public:
        CInputPin(CBaseRenderer* filter) : CBaseInputPin(filter, "Input"), m_owner(filter) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override { return m_owner->CheckMediaType(mt); }
        HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
        HRESULT Receive(IMediaSample* sample) override;
        HRESULT EndOfStream() override { return m_owner->EndOfStream(); }

    private:
        CBaseRenderer* m_owner;
    };

protected:
    explicit CBaseRenderer(const CLSID& clsid = GUID_NULL) : CBaseFilter(clsid), m_input(this) {}

    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;
    bool IsTransitionPending(DWORD ms) override;

    CInputPin m_input;

private:
    void FinishPendingStopLocked();

    std::timed_mutex m_streamLock; // held while a sample or end of stream is handled
    CComPtr<IMediaEventSink> m_pSink; // the graph's, while streaming
    std::atomic<bool> m_eos{false};
    std::atomic<bool> m_stopPending{false};
};
