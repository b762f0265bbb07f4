/*
 * Scales float audio by a gain and can hold it back to imitate an effect with delay. Process
 * queues the raw input and TakeQueue applies the gain on the way out, so a gain loaded meanwhile
 * also affects audio already waiting. Flush delivers what is left.
 */
#include "test_effects.h"

#include <cstring>

#include "graphfilters/WaveFields.h"

SAFEARRAY* CTestEffect::TakeQueue()
{
    std::vector<float> out(m_queue.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = m_queue[i] * m_gain;
    m_queue.clear();
    return MakeFloatBlock(out.data(), out.size());
}

HRESULT CTestEffect::Process(SAFEARRAY* input, SAFEARRAY** output)
{
    std::vector<float> in = ReadFloatBlock(input);
    inputs.push_back(in);
    if (m_passThrough) return S_OK;
    m_queue.insert(m_queue.end(), in.begin(), in.end());
    const std::size_t c = channels > 0 ? static_cast<std::size_t>(channels) : 1;
    // The hold counts frames: with stereo and a hold of 500, 998 queued floats give an empty
    // block, and 1000 release the whole queue.
    if (m_queue.size() / c < m_hold) {
        *output = MakeFloatBlock(nullptr, 0);
        return S_OK;
    }
    *output = TakeQueue();
    return S_OK;
}

HRESULT CTestEffect::Flush(SAFEARRAY** remainder)
{
    if (m_queue.empty()) return S_OK;
    *remainder = TakeQueue();
    return S_OK;
}

HRESULT CTestEffect::GetPages(CAUUID* pages)
{
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

HRESULT CTestEffect::SetFormat(LONG sampleRate, SHORT ch)
{
    rate = sampleRate;
    channels = ch;
    ++formatCalls;
    return S_OK;
}

HRESULT CTestEffect::Save(IStream* stream)
{
    return stream->Write(&m_gain, sizeof m_gain, nullptr);
}

HRESULT CTestEffect::Load(IStream* stream)
{
    float g = 0;
    ULONG read = 0;
    const HRESULT hr = stream->Read(&g, sizeof g, &read);
    // A short read counts as failure and keeps the old gain.
    if (FAILED(hr) || read != sizeof g) return E_FAIL;
    m_gain = g;
    return S_OK;
}

HRESULT CTestEffect::GetName(BSTR* name)
{
    *name = SysAllocString("Test effect");
    return S_OK;
}
