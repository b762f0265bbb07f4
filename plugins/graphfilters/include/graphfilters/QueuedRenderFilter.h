#pragma once
// A renderer the caller drains: what it receives is queued as floats until
// IQueuedRenderer::Read takes it.
#include "common/AudioQueue.h"
#include "directshow/base_renderer.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/WaveFields.h"

class CQueuedRenderFilter final : public CComObject<CQueuedRenderFilter, CBaseRenderer, IQueuedRenderer> {
public:
    CQueuedRenderFilter() { m_clsid = CLSID_QueuedRenderFilter; }

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // Block size below 0: everything queued. Otherwise block size x channels
    // floats; when fewer are queued (after waiting up to 200 ms for more),
    // the queued floats fill the block's last positions after zeros.
    HRESULT Read(SAFEARRAY** block) override;
    HRESULT SetBlockSize(LONG frames) override;

private:
    CAudioQueue m_queue;
    CEvent m_dataAvailable{false, false};
    std::atomic<LONG> m_blockSize{-1};
    CWaveFields m_format;
};
