/*
 * Turns arriving samples into float blocks for the sink, with channels whose mask bit is clear
 * replaced by the same frames of the unprocessed source. DoRenderSample converts straight into the
 * sink's block when every channel bit is set, and otherwise fills a vector for RenderFloats. Both
 * routes advance m_position, which wraps inside the range when m_wrap is set and otherwise limits
 * output to m_rangeEnd. Init resets the mask to all channels, so SetChannelMask has to come after
 * it.
 */
#include "graphfilters/KestruneRenderFilter.h"

#include <algorithm>
#include <cstring>

#include "com/out_value.h"
#include "graphfilters/SampleConverters.h"

CKestruneRenderFilter::CKestruneRenderFilter()
{
    m_clsid = CLSID_KestruneRenderFilter;
}

HRESULT CKestruneRenderFilter::GetClassID(CLSID* clsid)
{
    return ReturnOut(clsid, CLSID_AudioRender);
}

HRESULT CKestruneRenderFilter::CheckMediaType(const AM_MEDIA_TYPE& mt)
{
    return UsableWaveFields(mt, true) ? S_OK : E_INVALIDARG;
}

HRESULT CKestruneRenderFilter::SetMediaType(const AM_MEDIA_TYPE& mt)
{
    const std::optional<CWaveFields> f = UsableWaveFields(mt, true);
    if (!f) return E_INVALIDARG;
    m_format = *f;
    // The sink hears of the format only here. SetSink passes none on, so a sink has to be set
    // before the type is agreed.
    if (m_pSink) m_pSink->SetFormat(static_cast<LONG>(f->sampleRate), static_cast<SHORT>(f->channels));
    return S_OK;
}

HRESULT CKestruneRenderFilter::OnRenderStart()
{
    m_position = m_rangeStart;
    if (m_pUnprocessed) {
        // Zero means no open reader; OnRenderStop closes only a non-zero one.
        m_reader = 0;
        m_pUnprocessed->OpenReader(&m_reader);
    }
    if (m_pSink) {
        const HRESULT hr = m_pSink->Begin();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CKestruneRenderFilter::OnRenderStop()
{
    if (m_pSink) m_pSink->End();
    if (m_pUnprocessed && m_reader) m_pUnprocessed->CloseReader(m_reader);
    m_reader = 0;
    m_position = m_rangeStart;
    return S_OK;
}

HRESULT CKestruneRenderFilter::RenderFloats(std::vector<float>& block)
{
    const std::size_t channels = m_format.channels;
    LONGLONG frames = static_cast<LONGLONG>(block.size() / channels);
    // An end at or before the start means no limit on the output, not a range of nothing.
    const bool emptyRange = m_rangeEnd <= m_rangeStart;
    // With a range of 1000 to 1500, position 1400 and 256 frames arriving, only 100 are kept. Once
    // the position reaches the end, the block shrinks to nothing.
    if (!m_wrap && !emptyRange) {
        // Processing writes exactly the range: nothing past its end.
        frames = std::min(frames, std::max<LONGLONG>(m_rangeEnd - m_position, 0));
        block.resize(static_cast<std::size_t>(frames) * channels);
    }
    const int mask = m_mask;
    // One bit per channel, so stereo gives 3. Shifting a 32-bit value by 32 is undefined, hence
    // the separate case for 32 channels or more.
    const unsigned all = channels >= 32 ? ~0u : (1u << channels) - 1u;
    if (m_pUnprocessed && (static_cast<unsigned>(mask) & all) != all && frames > 0) {
        // Frames the original can still supply before the range ends. When wrapping this may be
        // fewer than the block holds, and the loop below fills the rest of those channels with
        // zeros.
        const LONGLONG k = std::min(frames, std::max<LONGLONG>(m_rangeEnd - m_position, 0));
        std::vector<float> original;
        if (k > 0) {
            SAFEARRAY* read = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(k * static_cast<LONGLONG>(channels)));
            m_pUnprocessed->Seek(m_reader, m_position);
            m_pUnprocessed->Read(m_reader, read);
            original = ReadFloatBlock(read);
            SafeArrayDestroy(read);
        }
        // A short or failed read is padded with zeros, so the indexing below stays inside the
        // vector.
        original.resize(static_cast<std::size_t>(std::max<LONGLONG>(k, 0)) * channels, 0.0f);
        for (std::size_t c = 0; c < channels; ++c) {
            // Set bits keep the processed samples. Channels from 32 up have no bit of their own
            // and take the original once this branch is entered.
            if (c < 32 && (static_cast<unsigned>(mask) >> c) & 1u) continue;
            for (LONGLONG j = 0; j < frames; ++j) {
                const std::size_t i = static_cast<std::size_t>(j) * channels + c;
                block[i] = j < k ? original[i] : 0.0f;
            }
        }
    }
    if (m_wrap) {
        // With a range of 1000 to 1500, position 1400 plus 256 frames gives 1000 + 656 % 500 =
        // 1156. The length test also keeps the modulo from dividing by zero.
        const LONGLONG length = m_rangeEnd - m_rangeStart;
        m_position = length <= 0 ? m_rangeStart : m_rangeStart + (m_position + frames - m_rangeStart) % length;
    } else {
        m_position += frames;
    }
    if (!m_pSink || block.empty()) return S_OK;
    SAFEARRAY* out = MakeFloatBlock(block.data(), block.size());
    if (!out) return E_OUTOFMEMORY;
    const HRESULT hr = m_pSink->Write(out);
    SafeArrayDestroy(out);
    // Success codes other than S_OK are flattened, so a sink's S_FALSE does not travel on as the
    // filter's answer.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CKestruneRenderFilter::DoRenderSample(IMediaSample* sample)
{
    const LONG length = sample->GetActualDataLength();
    const bool emptyRange = m_rangeEnd <= m_rangeStart;
    const std::size_t channels = m_format.channels;
    const unsigned all = channels >= 32 ? ~0u : (1u << channels) - 1u;
    const bool whole = (static_cast<unsigned>(m_mask) & all) == all;
    // Without a sink or data, the slower route below still keeps the position right.
    if (whole && length > 0 && m_pSink && channels > 0) {
        // Every channel is processed: the samples go from the buffer into
        // the sink's block in one conversion.
        LONGLONG frames = length / m_format.blockAlign;
        // The same cut and wrap as in RenderFloats; the two must stay in step, since either may
        // handle the next sample.
        if (!m_wrap && !emptyRange) frames = std::min(frames, std::max<LONGLONG>(m_rangeEnd - m_position, 0));
        if (m_wrap) {
            const LONGLONG span = m_rangeEnd - m_rangeStart;
            m_position = span <= 0 ? m_rangeStart : m_rangeStart + (m_position + frames - m_rangeStart) % span;
        } else {
            m_position += frames;
        }
        if (frames <= 0) return S_OK;
        const std::size_t count = static_cast<std::size_t>(frames) * channels;
        SAFEARRAY* out = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
        if (!out) return E_OUTOFMEMORY;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        void* floats = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(out, &floats))) {
            if (m_format.formatTag == WAVE_FORMAT_IEEE_FLOAT) std::memcpy(floats, data, count * sizeof(float));
            else ConvertIntToFloat(data, count, m_format.bitsPerSample, static_cast<float*>(floats));
            SafeArrayUnaccessData(out);
        }
        const HRESULT hr = m_pSink->Write(out);
        SafeArrayDestroy(out);
        return FAILED(hr) ? hr : S_OK;
    }
    std::vector<float> block;
    if (m_mask != 0 || emptyRange) {
        // An empty sample moves nothing, so the position stays.
        if (length == 0) return S_OK;
        block = SampleToFloats(sample, m_format);
    } else {
        // Every channel comes from the unprocessed stream.
        block.assign(static_cast<std::size_t>(length / m_format.blockAlign) * m_format.channels, 0.0f);
    }
    return RenderFloats(block);
}

HRESULT CKestruneRenderFilter::OnEndOfStream()
{
    // For a range of 1000 to 1500 that stopped at 1450, the 50 missing frames go out as one block.
    // RenderFloats still fills channels with a clear mask bit from the original, so only the
    // processed ones are silent.
    if (m_wrap || m_rangeEnd <= m_rangeStart || m_position >= m_rangeEnd) return S_OK;
    // Frames held back and never delivered: make the result whole.
    std::vector<float> block(static_cast<std::size_t>(m_rangeEnd - m_position) * m_format.channels, 0.0f);
    return RenderFloats(block);
}

HRESULT CKestruneRenderFilter::SetSink(IUnknown* sink)
{
    CComPtr<IAudioSink> s;
    // An object without IAudioSink leaves the pointer null, which the render methods take as no
    // sink; the call succeeds all the same.
    if (sink) sink->QueryInterface(IAudioSink::iid, s.AsVoidOut());
    m_pSink = s;
    return S_OK;
}

HRESULT CKestruneRenderFilter::Init(IUnknown* unprocessed, LONGLONG start, LONGLONG end, int wrap)
{
    CComPtr<IAudioSource> s;
    if (unprocessed) unprocessed->QueryInterface(IAudioSource::iid, s.AsVoidOut());
    m_pUnprocessed = s;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_position = start;
    // All bits set: every channel is taken from the processed audio.
    m_mask = -1;
    m_wrap = wrap;
    return S_OK;
}

HRESULT CKestruneRenderFilter::SetChannelMask(int mask)
{
    m_mask = mask;
    return S_OK;
}

HRESULT CKestruneRenderFilter::GetBitsPerSample(short* bits)
{
    return ReturnOut(bits, static_cast<short>(m_format.bitsPerSample));
}

HRESULT CKestruneRenderFilter::GetAvgBytesPerSec(LONG* bytes)
{
    return ReturnOut(bytes, static_cast<LONG>(m_format.avgBytesPerSec));
}

HRESULT CKestruneRenderFilter::GetSampleRate(LONG* rate)
{
    return ReturnOut(rate, static_cast<LONG>(m_format.sampleRate));
}

HRESULT CKestruneRenderFilter::GetChannels(short* channels)
{
    return ReturnOut(channels, static_cast<short>(m_format.channels));
}
