/*
 * Implements a float stream that can be checked by value: the source numbers its frames, the
 * doubler changes them inside the same sample, and the renderer appends what arrives to a list
 * guarded by a mutex. The type checks accept only IEEE float formats, which lets the copying loops
 * treat sample data as packed floats. Tests steer the filters through switches that are read anew
 * for every sample.
 */
#include "test_filters.h"

#include <cstring>

HRESULT CCountSource::Pin::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    const auto wf = GetWaveFormat(mt);
    return wf && wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wf->nChannels == 1 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCountSource::Pin::GetMediaType(int position, AM_MEDIA_TYPE* mt)
{
    if (position != 0) return S_FALSE;
    *mt = CreateAudioMediaType(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32);
    return S_OK;
}

HRESULT CCountSource::Pin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = 3;
    request->cbBuffer = 100 * sizeof(float);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
}

HRESULT CCountSource::Pin::FillBuffer(IMediaSample* sample)
{
    const long long first = next;
    if (failAt >= 0 && first >= failAt) return E_FAIL;
    long long frames = sample->GetSize() / static_cast<LONG>(sizeof(float));
    // With a total of 1050, the buffer starting at 1000 is cut from 100 frames to 50. The next
    // call gets 0 frames and returns S_FALSE, which ends the stream.
    if (total >= 0) frames = std::min(frames, total - first);
    if (frames <= 0) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (long long i = 0; i < frames; ++i) {
        const float v = static_cast<float>(first + i);
        std::memcpy(data + i * sizeof(float), &v, sizeof v);
    }
    sample->SetActualDataLength(static_cast<LONG>(frames * sizeof(float)));
    next = first + frames;
    return S_OK;
}

HRESULT CDoubler::CheckInputType(const AM_MEDIA_TYPE& mt)
{
    const auto wf = GetWaveFormat(mt);
    return wf && wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDoubler::Transform(IMediaSample* sample)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG n = sample->GetActualDataLength() / static_cast<LONG>(sizeof(float));
    for (LONG i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, data + i * sizeof(float), sizeof v);
        v *= 2;
        std::memcpy(data + i * sizeof(float), &v, sizeof v);
    }
    return S_OK;
}

HRESULT CCollectRenderer::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    if (refuseAll) return E_INVALIDARG;
    const auto wf = GetWaveFormat(mt);
    return wf && wf->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? S_OK : E_INVALIDARG;
}

HRESULT CCollectRenderer::DoRenderSample(IMediaSample* sample)
{
    m_entered.Set();
    if (m_hold) m_gate.Wait();
    // Tested after the gate, so an error set while a sample is held still applies to that sample,
    // and nothing of it is stored.
    if (FAILED(failWith.load())) return failWith;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG n = sample->GetActualDataLength() / static_cast<LONG>(sizeof(float));
    // Taken only now, so Collected() does not block while a sample waits at the gate.
    std::lock_guard lock(m_mutex);
    for (LONG i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, data + i * sizeof(float), sizeof v);
        m_data.push_back(v);
    }
    return S_OK;
}

std::vector<float> CCollectRenderer::Collected()
{
    std::lock_guard lock(m_mutex);
    return m_data;
}
