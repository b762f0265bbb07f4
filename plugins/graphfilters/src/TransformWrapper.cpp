#include "graphfilters/TransformWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphfilters/SampleConverters.h"

CTransformWrapper::CTransformWrapper()
{
    m_clsid = CLSID_TransformWrapper;
}

HRESULT CTransformWrapper::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = CLSID_TransformWrapper;
    return S_OK;
}

HRESULT CTransformWrapper::CheckInputType(const AM_MEDIA_TYPE& mt)
{
    return UsableWaveFields(mt, false) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransformWrapper::OnSetInputType(const AM_MEDIA_TYPE& mt)
{
    const std::optional<CWaveFields> f = UsableWaveFields(mt, false);
    if (!f) return VFW_E_TYPE_NOT_ACCEPTED;
    m_format = *f;
    CSingleLock lock(&m_effectLock, true);
    if (!m_formatTold && m_pEffect) {
        m_pEffect->SetFormat(static_cast<LONG>(f->sampleRate), static_cast<SHORT>(f->channels));
        m_formatTold = true;
    }
    return S_OK;
}

HRESULT CTransformWrapper::OnStartStreaming()
{
    CSingleLock lock(&m_effectLock, true);
    if (m_pEffect) m_pEffect->Reset();
    return S_OK;
}

void CTransformWrapper::IntoFloats(const BYTE* data, std::size_t samples, const CWaveFields& f, float* out)
{
    if (f.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        std::memcpy(out, data, samples * sizeof(float));
    } else if (f.bitsPerSample == 8) {
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>((data[i] - 128) / 127.0);
    } else if (f.bitsPerSample == 16) {
        for (std::size_t i = 0; i < samples; ++i) {
            const auto s = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            out[i] = static_cast<float>(s / 32767.0);
        }
    } else {
        ConvertIntToFloat(data, samples, f.bitsPerSample, out);
    }
}

void CTransformWrapper::OutOfFloats(const float* in, std::size_t samples, const CWaveFields& f, BYTE* out)
{
    if (f.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        std::memcpy(out, in, samples * sizeof(float));
    } else if (f.bitsPerSample == 8) {
        for (std::size_t i = 0; i < samples; ++i) {
            const double x = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
            out[i] = static_cast<BYTE>(static_cast<int>(std::trunc(x * 127.0)) + 128);
        }
    } else if (f.bitsPerSample == 16) {
        for (std::size_t i = 0; i < samples; ++i) {
            const double x = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(x * 32767.0)));
            out[2 * i] = static_cast<BYTE>(s & 0xFF);
            out[2 * i + 1] = static_cast<BYTE>(s >> 8);
        }
    } else {
        ConvertFloatToInt(in, samples, f.bitsPerSample, out);
    }
}

HRESULT CTransformWrapper::DeliverPieces(const std::vector<float>& floats, IMediaSample* first)
{
    const std::size_t channels = m_format.channels;
    std::size_t frames = floats.size() / channels;
    std::size_t done = 0;
    IMediaSample* target = first;
    while (done < frames) {
        CComPtr<IMediaSample> fresh;
        if (!target) {
            const HRESULT hr = m_output.GetDeliveryBuffer(&fresh, AM_GBF_NOTASYNCPOINT);
            if (FAILED(hr)) return hr;
            const REFERENCE_TIME zero = 0;
            fresh->SetTime(&zero, &zero);
            target = fresh;
        }
        BYTE* data = nullptr;
        target->GetPointer(&data);
        const std::size_t room = static_cast<std::size_t>(target->GetSize()) / m_format.blockAlign;
        const std::size_t piece = std::min(room, frames - done);
        if (piece == 0) return E_UNEXPECTED;
        OutOfFloats(floats.data() + done * channels, piece * channels, m_format, data);
        target->SetActualDataLength(static_cast<LONG>(piece * m_format.blockAlign));
        const HRESULT hr = m_output.Deliver(target);
        if (hr != S_OK) return hr;
        done += piece;
        target = nullptr;
    }
    return S_OK;
}

HRESULT CTransformWrapper::TransformAndDeliver(IMediaSample* sample)
{
    CComPtr<IAudioTransform> effect;
    {
        CSingleLock lock(&m_effectLock, true);
        effect = m_pEffect;
    }
    const std::size_t frames = static_cast<std::size_t>(sample->GetActualDataLength()) / m_format.blockAlign;
    const std::size_t count = frames * m_format.channels;
    std::vector<float> input(count);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (count) IntoFloats(data, count, m_format, input.data());
    if (!effect) return m_output.Deliver(sample);

    SAFEARRAY* in = MakeFloatBlock(input.data(), input.size());
    SAFEARRAY* out = nullptr;
    effect->Process(in, &out);
    SafeArrayDestroy(in);
    HRESULT hr = S_OK;
    if (out && SafeArrayGetDim(out) == 1) {
        const std::vector<float> produced = ReadFloatBlock(out);
        if (!produced.empty()) hr = DeliverPieces(produced, sample);
    } else {
        // No block back: the audio passes as it came (converted back).
        if (count) OutOfFloats(input.data(), count, m_format, data);
        hr = m_output.Deliver(sample);
    }
    SafeArrayDestroy(out);
    return hr;
}

HRESULT CTransformWrapper::EndOfStream()
{
    CComPtr<IAudioTransform> effect;
    {
        CSingleLock lock(&m_effectLock, true);
        effect = m_pEffect;
    }
    if (effect) {
        SAFEARRAY* rest = nullptr;
        effect->Flush(&rest);
        if (rest && SafeArrayGetDim(rest) == 1) {
            const std::vector<float> remainder = ReadFloatBlock(rest);
            SafeArrayDestroy(rest);
            const HRESULT hr = DeliverPieces(remainder, nullptr);
            if (FAILED(hr)) {
                m_output.DeliverEndOfStream();
                return hr;
            }
        } else {
            SafeArrayDestroy(rest);
        }
    }
    return m_output.DeliverEndOfStream();
}

template <class I>
HRESULT CTransformWrapper::EffectInterface(CComPtr<I>& out)
{
    CSingleLock lock(&m_effectLock, true);
    if (!m_pEffect) return E_FAIL;
    return m_pEffect->QueryInterface(I::iid, out.AsVoidOut());
}

HRESULT CTransformWrapper::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    CSingleLock lock(&m_effectLock, true);
    return m_pEffect ? m_pEffect->GetPages(pages) : S_OK;
}

HRESULT CTransformWrapper::Save(IStream* stream, BOOL)
{
    if (!stream) return E_POINTER;
    CSingleLock lock(&m_effectLock, true);
    if (!m_pEffect) return S_OK;
    const auto bytes = GuidToBytes(CLSID_TransformWrapper);
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr)) return hr;
    if (written != bytes.size()) return STG_E_MEDIUMFULL;
    return m_pEffect->Save(stream);
}

HRESULT CTransformWrapper::Load(IStream* stream)
{
    if (!stream) return E_POINTER;
    CSingleLock lock(&m_effectLock, true);
    if (!m_pEffect) return S_OK;
    std::uint8_t bytes[16] = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(bytes, sizeof bytes, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof bytes || GuidFromBytes(bytes) != CLSID_TransformWrapper) return E_FAIL;
    return m_pEffect->Load(stream);
}

HRESULT CTransformWrapper::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    CSingleLock lock(&m_effectLock, true);
    if (!m_pEffect) return S_OK;
    DWORD bytes = 0;
    const HRESULT hr = m_pEffect->GetSizeMax(&bytes);
    if (FAILED(hr)) return hr; // the effect cannot tell: neither can we
    size->QuadPart = ULONGLONG{bytes} + 16;
    return S_OK;
}

HRESULT CTransformWrapper::GetPresetCount(LONG* count)
{
    CComPtr<IStaticFilterPreset> presets;
    const HRESULT hr = EffectInterface(presets);
    return FAILED(hr) ? hr : presets->GetPresetCount(count);
}

HRESULT CTransformWrapper::GetPresetName(LONG index, WCHAR* name, LONG capacity)
{
    CComPtr<IStaticFilterPreset> presets;
    const HRESULT hr = EffectInterface(presets);
    return FAILED(hr) ? hr : presets->GetPresetName(index, name, capacity);
}

HRESULT CTransformWrapper::SetPreset(LONG index)
{
    CComPtr<IStaticFilterPreset> presets;
    const HRESULT hr = EffectInterface(presets);
    return FAILED(hr) ? hr : presets->SetPreset(index);
}

HRESULT CTransformWrapper::Connect(IUnknown* page, IUnknown** transform)
{
    CComPtr<ITransformGUIConnect> gui;
    return FAILED(EffectInterface(gui)) ? E_FAIL : gui->Connect(page, transform);
}

HRESULT CTransformWrapper::Disconnect(IUnknown* page)
{
    CComPtr<ITransformGUIConnect> gui;
    return FAILED(EffectInterface(gui)) ? E_FAIL : gui->Disconnect(page);
}

HRESULT CTransformWrapper::GetFormat(LONG* sampleRate, SHORT* channels)
{
    CComPtr<ITransformGUIConnect> gui;
    return FAILED(EffectInterface(gui)) ? E_FAIL : gui->GetFormat(sampleRate, channels);
}

HRESULT CTransformWrapper::SetTransform(IAudioTransform* transform)
{
    CSingleLock lock(&m_effectLock, true);
    m_pEffect = transform;
    return S_OK;
}
