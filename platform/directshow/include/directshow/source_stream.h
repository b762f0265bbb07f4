#pragma once
// An output pin that pushes samples on a streaming thread of its own.
//
// The thread is made when the filter leaves the stopped state and starts
// filling when the filter runs. It asks FillBuffer for each sample: S_OK
// delivers it, S_FALSE ends the stream (end of stream is sent downstream),
// an error ends it too and is reported to the graph as EC_ERRORABORT. A
// stop wakes the thread (the allocator is decommitted) and waits for it up to
// the graph's state time-out; the thread holds its filter while it lives, so
// a stop that timed out completes safely later.
//
// FillBuffer runs without the filter lock; state it shares with the graph's
// owner needs a lock of its own (never the filter lock, which a stop holds
// while it waits for the thread).
#include <atomic>
#include <memory>

#include "directshow/base_filter.h"

class CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(CBaseFilter* filter, const char* name) : CBaseOutputPin(filter, name) {}
    ~CSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Run(REFERENCE_TIME start) override;
    bool IsTransitionPending(DWORD ms) override;

protected:
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Before the thread starts, on the thread that pauses the filter; an
    // error refuses the state change.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    // On the streaming thread, when it ends.
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    // True once a stop was asked; long waits inside FillBuffer poll it.
    bool StopRequested() const;

private:
    struct ThreadState;
    void ThreadProc(const std::shared_ptr<ThreadState>& state, IMediaEventSink* sink);

    std::shared_ptr<ThreadState> m_thread;
};
