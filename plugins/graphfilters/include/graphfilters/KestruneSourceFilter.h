#pragma once
// The engine source filter: pushes a section of an engine stream into the
// graph, once or in a loop, as float or integer PCM (preferred in that
// order: float 32, PCM 24, PCM 16, PCM 32).
#include <mutex>

#include "directshow/source_stream.h"
#include "engine/audio_stream.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/WaveFields.h"

class CKestruneSourceFilter;

class CKestruneOutputPin final : public CSourceStream {
public:
    explicit CKestruneOutputPin(CKestruneSourceFilter* filter);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IKestruneSource, forwarded by the filter.
    HRESULT SetSource(IUnknown* source);
    HRESULT SetLoop(short loop);
    HRESULT SetRange(LONGLONG start, LONGLONG end);
    HRESULT GetPosition(LONGLONG* position);
    HRESULT SetPosition(LONGLONG position);
    HRESULT SetBlockFrames(LONG frames);

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

private:
    bool InsideRangeLocked(LONGLONG position) const;

    std::mutex m_state; // never the filter lock: a stop holds that while it waits for the thread
    CComPtr<IAudioSource> m_pSource;
    AUDIOREADER m_reader = 0;
    LONGLONG m_position = -1;
    REFERENCE_TIME m_streamTime = 0;
    LONGLONG m_rangeStart = 0;
    LONGLONG m_rangeEnd = -1;
    LONGLONG m_end = 0; // the end the running stream stops at
    int m_loop = 0;
    bool m_seekPending = false;
    LONG m_blockFrames = 0; // 0: a twentieth of a second
    CWaveFields m_format;
};

class CKestruneSourceFilter final : public CComObject<CKestruneSourceFilter, CBaseFilter, IKestruneSource, IKestruneSourceBlocks> {
public:
    CKestruneSourceFilter();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    HRESULT SetSource(IUnknown* source) override { return m_pin.SetSource(source); }
    HRESULT SetLoop(short loop) override { return m_pin.SetLoop(loop); }
    HRESULT SetRange(LONGLONG start, LONGLONG end) override { return m_pin.SetRange(start, end); }
    HRESULT GetPosition(LONGLONG* position) override { return m_pin.GetPosition(position); }
    HRESULT SetPosition(LONGLONG position) override { return m_pin.SetPosition(position); }
    HRESULT SetBlockFrames(LONG frames) override { return m_pin.SetBlockFrames(frames); }

private:
    CKestruneOutputPin m_pin;
};
