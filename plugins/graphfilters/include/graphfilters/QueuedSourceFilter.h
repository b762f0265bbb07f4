#pragma once
// A source the caller feeds: IQueuedSource::Write queues float blocks that
// the pin's streaming thread delivers in the connected format.
//
// Write returns once the streaming thread has taken every float of the block,
// or with E_ABORT when the graph stops or the stream ends first (the rest is
// dropped); it also
// refuses at once (VFW_E_WRONG_STATE) while the graph does not run. End of
// stream is delivered by the streaming thread after the queue has been
// drained, so it never overtakes queued audio.
#include <atomic>

#include "common/AudioQueue.h"
#include "directshow/source_stream.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/WaveFields.h"

class CQueuedSourceFilter;

class CQueuedOutputPin final : public CSourceStream {
public:
    explicit CQueuedOutputPin(CQueuedSourceFilter* filter);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT SetFormat(LONG sampleRate, short channels);
    HRESULT Write(SAFEARRAY* block);
    HRESULT EndOfStream() override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadDestroy() override;

private:
    CAudioQueue m_queue;
    CEvent m_dataAvailable{false, false};
    CEvent m_spaceAvailable{false, false};
    CEvent m_stopped{true, true}; // set while the pin does not stream
    std::atomic<bool> m_ending{false};
    LONG m_sampleRate = 0;
    short m_channels = 0;
    CWaveFields m_format;
};

class CQueuedSourceFilter final : public CComObject<CQueuedSourceFilter, CBaseFilter, IQueuedSource> {
public:
    CQueuedSourceFilter() : m_pin(this) { m_clsid = CLSID_QueuedSourceFilter; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    HRESULT SetFormat(LONG sampleRate, short channels) override { return m_pin.SetFormat(sampleRate, channels); }
    HRESULT Write(SAFEARRAY* block) override { return m_pin.Write(block); }
    HRESULT EndOfStream() override { return m_pin.EndOfStream(); }

private:
    CQueuedOutputPin m_pin;
};
