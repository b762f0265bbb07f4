/*
 * Feeds audio pushed by an application into the graph. Write queues floats and blocks until
 * FillBuffer, on the streaming thread, has emptied the queue or the stream is over.
 * m_dataAvailable wakes FillBuffer, m_spaceAvailable makes a writer look at the queue again, and
 * m_stopped releases it for good. EndOfStream lets the queued audio play out before the stream
 * ends.
 */
#include "graphfilters/QueuedSourceFilter.h"

#include <algorithm>

namespace {
constexpr DWORD kDataWaitMs = 500;
}

CQueuedOutputPin::CQueuedOutputPin(CQueuedSourceFilter* filter) : CSourceStream(filter, "Output") {}

HRESULT CQueuedOutputPin::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    return UsableWaveFields(mt, false) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CQueuedOutputPin::GetMediaType(int position, AM_MEDIA_TYPE* mt)
{
    if (position < 0) return E_INVALIDARG;
    // Nothing to propose before SetFormat: the caller must tell the format.
    if (m_channels <= 0 || m_sampleRate <= 0) return S_FALSE;
    return ProposedSourceType(position, static_cast<WORD>(m_channels), static_cast<DWORD>(m_sampleRate), mt);
}

HRESULT CQueuedOutputPin::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    const std::optional<CWaveFields> f = UsableWaveFields(mt, false);
    if (!f) return VFW_E_TYPE_NOT_ACCEPTED;
    m_format = *f;
    return CSourceStream::SetMediaType(mt);
}

HRESULT CQueuedOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const LONG align = m_format.blockAlign;
    LONG bytes = static_cast<LONG>(m_format.avgBytesPerSec / 20);
    // Whole frames, at least one: 16-bit stereo at 22050 Hz gives 4410 bytes, cut to 4408.
    bytes = std::max<LONG>(align, bytes - bytes % align);
    request->cBuffers = 4;
    request->cbBuffer = bytes;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

HRESULT CQueuedOutputPin::Active()
{
    // Leftovers of the last run are cleared before the base class starts the thread that uses
    // them.
    m_queue.Reset();
    m_ending = false;
    m_stopped.Reset();
    const HRESULT hr = CSourceStream::Active();
    // With no thread to drain the queue, a writer would otherwise wait forever.
    if (FAILED(hr)) m_stopped.Set();
    return hr;
}

HRESULT CQueuedOutputPin::OnThreadDestroy()
{
    // The stream is over (ended, failed downstream or stopped): nobody
    // drains the queue any more.
    m_stopped.Set();
    return S_OK;
}

HRESULT CQueuedOutputPin::Inactive()
{
    // Wake a writer first: nobody drains the queue any more.
    m_stopped.Set();
    // Also ends FillBuffer's wait, so the thread notices the stop without sitting out the timeout.
    m_dataAvailable.Set();
    return CSourceStream::Inactive();
}

HRESULT CQueuedOutputPin::SetFormat(LONG sampleRate, short channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    return S_OK;
}

HRESULT CQueuedOutputPin::Write(SAFEARRAY* block)
{
    if (m_pFilter->State() != State_Running) return VFW_E_WRONG_STATE;
    const std::vector<float> floats = ReadFloatBlock(block);
    m_queue.Write(floats.data(), static_cast<int>(floats.size()));
    m_dataAvailable.Set();
    // m_stopped has to stay first: the loop recognises a stop by index 0.
    CEvent* const waits[] = {&m_stopped, &m_spaceAvailable};
    // A wake-up alone proves nothing, since FillBuffer signals space on entry while audio may
    // still be queued.
    while (m_queue.GetCount() > 0) {
        if (WaitForAnyEvent(waits) == WAIT_OBJECT_0) {
            m_queue.Reset();
            return E_ABORT;
        }
    }
    return S_OK;
}

HRESULT CQueuedOutputPin::EndOfStream()
{
    if (m_pFilter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    // Set before the event, so the woken thread finds the flag.
    m_ending = true;
    m_dataAvailable.Set();
    return S_OK;
}

HRESULT CQueuedOutputPin::FillBuffer(IMediaSample* sample)
{
    m_spaceAvailable.Set();
    if (m_queue.GetCount() == 0) {
        if (m_ending) return S_FALSE;
        m_dataAvailable.Wait(kDataWaitMs);
        if (StopRequested()) return S_FALSE;
        if (m_queue.GetCount() == 0) {
            if (m_ending) return S_FALSE;
            // Nothing came in time: an empty sample goes out and the stream stays alive for the
            // next call.
            sample->SetActualDataLength(0);
            return S_OK;
        }
    }
    const std::size_t channels = m_format.channels;
    // Limited by the room in the sample and by the whole frames queued.
    const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(sample->GetSize()) / m_format.blockAlign,
                                                     static_cast<std::size_t>(m_queue.GetCount()) / channels);
    std::vector<float> floats(frames * channels);
    m_queue.Read(floats.data(), static_cast<int>(floats.size()));
    FloatsToSample(floats.data(), frames, sample, m_format);
    // Releases the writer now instead of at the next call.
    if (m_queue.GetCount() == 0) m_spaceAvailable.Set();
    return S_OK;
}
