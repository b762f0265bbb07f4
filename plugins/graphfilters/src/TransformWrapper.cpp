/*
 * Runs audio through a chain of IAudioTransform effects, m_pEffect first and then m_more, and
 * delivers the result downstream. TransformAndDeliver turns a sample into a float block, passes it
 * along the chain and has DeliverPieces convert the outcome back; EndOfStream sends the effects'
 * tails out the same way. m_effectLock guards the chain, but processing uses a copy of it, so that
 * lock is not held while an effect works. Presets, property pages, saved state and GUI calls
 * concern the first effect alone.
 */
#include "graphfilters/TransformWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "com/out_value.h"
#include "graphfilters/SampleConverters.h"

CTransformWrapper::CTransformWrapper()
{
    m_clsid = CLSID_TransformWrapper;
}

HRESULT CTransformWrapper::GetClassID(CLSID* clsid)
{
    return ReturnOut(clsid, CLSID_TransformWrapper);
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
    // Effects get the format once: after the flag is set, later input types are not passed on from
    // here. The flag stays clear while there is no effect to tell.
    if (!m_formatTold && m_pEffect) {
        m_pEffect->SetFormat(static_cast<LONG>(f->sampleRate), static_cast<SHORT>(f->channels));
        for (auto& more : m_more) more->SetFormat(static_cast<LONG>(f->sampleRate), static_cast<SHORT>(f->channels));
        m_formatTold = true;
    }
    return S_OK;
}

HRESULT CTransformWrapper::OnStartStreaming()
{
    CSingleLock lock(&m_effectLock, true);
    if (m_pEffect) m_pEffect->Reset();
    for (auto& more : m_more) more->Reset();
    return S_OK;
}

// The 8- and 16-bit loops use the same scales as ConvertIntToFloat, which handles the other
// widths.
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
            // Truncates toward zero where ConvertFloatToInt rounds: 0.5 gives 63 + 128 = 191 here
            // and 192 there.
            const double x = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
            out[i] = static_cast<BYTE>(static_cast<int>(std::trunc(x * 127.0)) + 128);
        }
    } else if (f.bitsPerSample == 16) {
        for (std::size_t i = 0; i < samples; ++i) {
            // Clamping first keeps the product within 32767 either way, so the cast to 16 bits
            // cannot overflow.
            const double x = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(x * 32767.0)));
            out[2 * i] = static_cast<BYTE>(s & 0xFF);
            out[2 * i + 1] = static_cast<BYTE>(s >> 8);
        }
    } else {
        ConvertFloatToInt(in, samples, f.bitsPerSample, out);
    }
}

namespace {

// A float block's samples in place (null with count 0 for anything else);
// the block stays accessed until the view goes.
class CFloatView {
public:
    explicit CFloatView(SAFEARRAY* block)
    {
        VARTYPE vt = VT_EMPTY;
        // Each early return leaves m_block null, so the destructor releases only an access that
        // was really made.
        if (!block || SafeArrayGetDim(block) != 1 || FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4) return;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(block, 1, &lower);
        SafeArrayGetUBound(block, 1, &upper);
        void* p = nullptr;
        if (upper < lower || FAILED(SafeArrayAccessData(block, &p))) return;
        m_block = block;
        m_data = static_cast<float*>(p);
        // Both bounds are inclusive, so 0 to 99 makes 100 floats.
        m_count = static_cast<std::size_t>(upper - lower) + 1;
    }
    ~CFloatView()
    {
        if (m_block) SafeArrayUnaccessData(m_block);
    }
    // A copy would release the same access twice.
    CFloatView(const CFloatView&) = delete;
    CFloatView& operator=(const CFloatView&) = delete;
    float* Data() const { return m_data; }
    std::size_t Count() const { return m_count; }

private:
    SAFEARRAY* m_block = nullptr;
    float* m_data = nullptr;
    std::size_t m_count = 0;
};

} // namespace

// An effect may return more audio than one buffer holds, so it goes out in parts: 5000 frames with
// room for 2205 leave as 2205, 2205 and 590. The first part reuses the given sample if there is
// one; the others ask the output pin for new buffers.
HRESULT CTransformWrapper::DeliverPieces(const float* floats, std::size_t count, IMediaSample* first)
{
    const std::size_t channels = m_format.channels;
    std::size_t frames = count / channels;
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
        // With no room for even one frame, the loop would never advance.
        if (piece == 0) return E_UNEXPECTED;
        OutOfFloats(floats + done * channels, piece * channels, m_format, data);
        target->SetActualDataLength(static_cast<LONG>(piece * m_format.blockAlign));
        const HRESULT hr = m_output.Deliver(target);
        // S_FALSE stops the loop too, since downstream uses it to say that it wants no more.
        if (hr != S_OK) return hr;
        done += piece;
        // A delivered sample may still be in use downstream, so the next part takes a fresh one.
        target = nullptr;
    }
    return S_OK;
}

// The copied pointers hold references, so an effect replaced in the middle of a block lives until
// that block is done. Without a first effect the list is empty, whatever m_more contains.
std::vector<CComPtr<IAudioTransform>> CTransformWrapper::Effects()
{
    CSingleLock lock(&m_effectLock, true);
    std::vector<CComPtr<IAudioTransform>> all;
    if (!m_pEffect) return all;
    all.reserve(1 + m_more.size());
    all.push_back(m_pEffect);
    all.insert(all.end(), m_more.begin(), m_more.end());
    return all;
}

namespace {

// Runs `block` through effects [first, last); the block is consumed. An
// effect that gives no block back passes what it got.
SAFEARRAY* RunThrough(const std::vector<CComPtr<IAudioTransform>>& effects, std::size_t first, std::size_t last,
                      SAFEARRAY* block)
{
    for (std::size_t i = first; i < last && i < effects.size() && block; ++i) {
        SAFEARRAY* out = nullptr;
        effects[i]->Process(block, &out);
        if (out && SafeArrayGetDim(out) == 1) {
            // An effect may hand back the very block it was given, which must then survive.
            if (out != block) SafeArrayDestroy(block);
            block = out;
        } else if (out && out != block) {
            // A result that is not one-dimensional is dropped and the previous block goes on to
            // the next effect.
            SafeArrayDestroy(out);
        }
    }
    return block;
}

// A block holding a's floats followed by b's (either may be null); both
// are consumed.
SAFEARRAY* Join(SAFEARRAY* a, SAFEARRAY* b)
{
    // With one side missing, the other is handed over as it is, without a copy.
    if (!a) return b;
    if (!b) return a;
    SAFEARRAY* joined = nullptr;
    {
        // The inner scope ends the views before the blocks are destroyed; an array still being
        // accessed cannot be freed.
        CFloatView x(a), y(b);
        joined = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(x.Count() + y.Count()));
        if (joined) {
            CFloatView out(joined);
            if (x.Count()) std::memcpy(out.Data(), x.Data(), x.Count() * sizeof(float));
            if (y.Count()) std::memcpy(out.Data() + x.Count(), y.Data(), y.Count() * sizeof(float));
        }
    }
    SafeArrayDestroy(a);
    SafeArrayDestroy(b);
    // Null if the allocation failed, and both inputs are gone even then.
    return joined;
}

} // namespace

HRESULT CTransformWrapper::TransformAndDeliver(IMediaSample* sample)
{
    const std::vector<CComPtr<IAudioTransform>> effects = Effects();
    // Without effects the sample passes on untouched, with no conversion.
    if (effects.empty()) return m_output.Deliver(sample);
    const std::size_t frames = static_cast<std::size_t>(sample->GetActualDataLength()) / m_format.blockAlign;
    const std::size_t count = frames * m_format.channels;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The samples go into the effect's block and come back out of the
    // effect's block straight from and into the sample: one copy each way.
    SAFEARRAY* in = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(count));
    if (!in) return E_OUTOFMEMORY;
    // An empty block is still shown to the effects, but it has no data to fill.
    if (count) {
        CFloatView view(in);
        IntoFloats(data, count, m_format, view.Data());
    }
    SAFEARRAY* out = nullptr;
    // The first effect is handled apart from RunThrough because the sample still holds the
    // original bytes, which can be delivered unconverted if a lone effect returns nothing.
    effects[0]->Process(in, &out);
    if (!out || SafeArrayGetDim(out) != 1) {
        if (out && out != in) SafeArrayDestroy(out);
        if (effects.size() == 1) {
            // No block back: the audio passes as it came.
            SafeArrayDestroy(in);
            return m_output.Deliver(sample);
        }
        out = in; // the next effect takes the block as it came
        in = nullptr;
    }
    // Frees the input unless the effect returned that same block or it has just become out.
    if (in && in != out) SafeArrayDestroy(in);
    out = RunThrough(effects, 1, effects.size(), out);
    HRESULT hr = S_OK;
    {
        CFloatView produced(out);
        // If the effects produced nothing, nothing is delivered for this sample and the call still
        // succeeds.
        if (produced.Count()) hr = DeliverPieces(produced.Data(), produced.Count(), sample);
    }
    SafeArrayDestroy(out);
    return hr;
}

HRESULT CTransformWrapper::EndOfStream()
{
    // Each effect first takes what the effects before it let out at the end,
    // then lets out its own tail.
    const std::vector<CComPtr<IAudioTransform>> effects = Effects();
    SAFEARRAY* pending = nullptr;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // With two effects, the first one's tail is processed by the second before the second is
        // flushed, so the audio keeps its order.
        if (pending) pending = RunThrough(effects, i, i + 1, pending);
        SAFEARRAY* rest = nullptr;
        effects[i]->Flush(&rest);
        // A tail of the wrong shape is thrown away, and what is already pending carries on.
        if (rest && SafeArrayGetDim(rest) != 1) {
            SafeArrayDestroy(rest);
            rest = nullptr;
        }
        pending = Join(pending, rest);
    }
    HRESULT hr = S_OK;
    if (pending) {
        {
            CFloatView remainder(pending);
            // There is no incoming sample to reuse here, so every part gets a buffer of its own.
            if (remainder.Count()) hr = DeliverPieces(remainder.Data(), remainder.Count(), nullptr);
        }
        SafeArrayDestroy(pending);
    }
    if (FAILED(hr)) {
        // The end is announced even after a failed delivery, so downstream is not left waiting;
        // the caller gets the earlier error.
        m_output.DeliverEndOfStream();
        return hr;
    }
    return m_output.DeliverEndOfStream();
}

template <class I>
HRESULT CTransformWrapper::EffectInterface(CComPtr<I>& out)
{
    // The lock covers only the query. The reference in out keeps the effect alive for the call
    // that the caller makes afterwards.
    CSingleLock lock(&m_effectLock, true);
    if (!m_pEffect) return E_FAIL;
    return m_pEffect->QueryInterface(I::iid, out.AsVoidOut());
}

HRESULT CTransformWrapper::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    // Cleared first, so that having no effect reads as an empty list.
    pages->cElems = 0;
    pages->pElems = nullptr;
    CSingleLock lock(&m_effectLock, true);
    return m_pEffect ? m_pEffect->GetPages(pages) : S_OK;
}

HRESULT CTransformWrapper::Save(IStream* stream, BOOL)
{
    if (!stream) return E_POINTER;
    CSingleLock lock(&m_effectLock, true);
    // Without an effect nothing is written, and Load in the same state reads nothing.
    if (!m_pEffect) return S_OK;
    // The stream holds the wrapper's 16-byte class id and then the effect's own data. Load relies
    // on this order.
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
    // A short read or another class id is refused before the effect sees any of the stream.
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
    // The 16 bytes are the class id that Save writes first, so an effect of 100 bytes reports 116.
    // Widening before the sum prevents overflow.
    size->QuadPart = ULONGLONG{bytes} + 16;
    return S_OK;
}

HRESULT CTransformWrapper::GetPresetCount(LONG* count)
{
    CComPtr<IStaticFilterPreset> presets;
    // The preset calls pass on the query's own error, while the GUI calls below turn it into
    // E_FAIL.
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
    // Replaces only the first effect; m_more stays. Null makes Effects return an empty list, so
    // the audio bypasses the whole chain. No format is passed on here, so the effect should be in
    // place before OnSetInputType runs.
    m_pEffect = transform;
    return S_OK;
}

HRESULT CTransformWrapper::AppendTransform(IAudioTransform* transform)
{
    if (!transform) return E_POINTER;
    // The chain grows only while the filter is stopped, so a new effect never joins in the middle
    // of a stream.
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    CSingleLock lock(&m_effectLock, true);
    // Joining after the input connected: it gets the format now.
    if (m_formatTold)
        transform->SetFormat(static_cast<LONG>(m_format.sampleRate), static_cast<SHORT>(m_format.channels));
    // The first effect appended to an empty wrapper becomes the main one, which answers the
    // preset, page and state calls; later ones only process audio.
    if (!m_pEffect) m_pEffect = transform;
    else m_more.emplace_back(transform);
    return S_OK;
}
