/*
 * Collects rendered audio as floats in m_queue for an application to pull. DoRenderSample appends
 * and signals m_dataAvailable. Read drains everything when the block size is negative, and
 * otherwise returns exactly that many frames after at most one short wait, padded with silence.
 */
#include "com/out_value.h"
#include "graphfilters/QueuedRenderFilter.h"

namespace {
constexpr DWORD kReadWaitMs = 200;
}

HRESULT CQueuedRenderFilter::GetClassID(CLSID* clsid)
{
    return ReturnOut(clsid, CLSID_AudioRender);
}

HRESULT CQueuedRenderFilter::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    return UsableWaveFields(mt, true) ? S_OK : E_INVALIDARG;
}

HRESULT CQueuedRenderFilter::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    const std::optional<CWaveFields> f = UsableWaveFields(mt, true);
    if (!f) return E_INVALIDARG;
    m_format = *f;
    return S_OK;
}

HRESULT CQueuedRenderFilter::DoRenderSample(IMediaSample* sample)
{
    const std::vector<float> floats = SampleToFloats(sample, m_format);
    if (!floats.empty()) m_queue.Write(floats.data(), static_cast<int>(floats.size()));
    // Set even for an empty sample, so a waiting Read may wake and find nothing new.
    m_dataAvailable.Set();
    return S_OK;
}

HRESULT CQueuedRenderFilter::SetBlockSize(LONG frames)
{
    m_blockSize = frames;
    return S_OK;
}

HRESULT CQueuedRenderFilter::Read(SAFEARRAY** block)
{
    if (!block) return E_POINTER;
    *block = nullptr;
    const LONG frames = m_blockSize;
    std::vector<float> out;
    if (frames < 0) {
        out.resize(static_cast<std::size_t>(m_queue.GetCount()));
        // The second resize trims the block to what the queue really gave.
        out.resize(static_cast<std::size_t>(m_queue.Read(out.data(), static_cast<int>(out.size()))));
    } else {
        // A channel count of zero is treated as mono.
        const std::size_t n = static_cast<std::size_t>(frames) * std::max<WORD>(m_format.channels, 1);
        out.assign(n, 0.0f);
        if (static_cast<std::int64_t>(n) >= m_queue.GetCount()) m_dataAvailable.Wait(kReadWaitMs);
        const auto queued = static_cast<std::size_t>(m_queue.GetCount());
        // Silence goes in front: for 1024 values with 400 queued, 624 zeros come first and the
        // audio ends the block.
        if (queued < n)
            m_queue.Read(out.data() + (n - queued), static_cast<int>(queued));
        else
            m_queue.Read(out.data(), static_cast<int>(n));
    }
    *block = MakeFloatBlock(out.data(), out.size());
    return *block ? S_OK : E_OUTOFMEMORY;
}
