#include "effect_chain.h"

#include <cstring>

#include "win32/safearray.h"

namespace sv::engine {

namespace {

struct ArrayOwner {
    SAFEARRAY* a = nullptr;
    ~ArrayOwner() { if (a) SafeArrayDestroy(a); }
};

SAFEARRAY* ToArray(const std::vector<float>& values)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    if (!a) return nullptr;
    if (!values.empty()) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(a, &data))) {
            SafeArrayDestroy(a);
            return nullptr;
        }
        std::memcpy(data, values.data(), values.size() * sizeof(float));
        SafeArrayUnaccessData(a);
    }
    return a;
}

HRESULT FromArray(SAFEARRAY* a, std::vector<float>& values)
{
    VARTYPE vt = VT_EMPTY;
    if (SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetVartype(a, &vt)) || vt != VT_R4) return DISP_E_BADVARTYPE;
    const auto n = static_cast<std::size_t>(SafeArrayGetTotalCount(a));
    values.resize(n);
    if (n == 0) return S_OK;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(a, &data);
    if (FAILED(hr)) return hr;
    std::memcpy(values.data(), data, n * sizeof(float));
    SafeArrayUnaccessData(a);
    return S_OK;
}

} // namespace

HRESULT EffectChain::Add(IUnknown* transform)
{
    if (!transform) return E_POINTER;
    CComPtr<IAudioTransform> t = CComPtr<IUnknown>(transform).As<IAudioTransform>();
    if (!t) return E_NOINTERFACE;
    effects_.push_back(std::move(t));
    return S_OK;
}

HRESULT EffectChain::Start(LONG sampleRate, SHORT channels)
{
    channels_ = channels > 0 ? channels : SHORT{1};
    for (auto& e : effects_) {
        HRESULT hr = e->SetFormat(sampleRate, channels);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = e->Reset())) return hr;
    }
    return S_OK;
}

HRESULT EffectChain::RunFrom(std::size_t first, std::vector<float>& in, std::vector<float>& out)
{
    std::vector<float> current;
    current.swap(in);
    for (std::size_t i = first; i < effects_.size() && !current.empty(); ++i) {
        ArrayOwner input{ToArray(current)};
        if (!input.a) return E_OUTOFMEMORY;
        ArrayOwner output;
        HRESULT hr = effects_[i]->Process(input.a, &output.a);
        if (FAILED(hr)) return hr;
        if (output.a && FAILED(hr = FromArray(output.a, current))) return hr;
    }
    out.insert(out.end(), current.begin(), current.end());
    return S_OK;
}

HRESULT EffectChain::Process(const float* samples, LONGLONG frames, std::vector<float>& out)
{
    out.clear();
    std::vector<float> in(samples, samples + frames * channels_);
    return RunFrom(0, in, out);
}

HRESULT EffectChain::Flush(std::vector<float>& out)
{
    out.clear();
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        ArrayOwner tail;
        HRESULT hr = effects_[i]->Flush(&tail.a);
        if (FAILED(hr)) return hr;
        if (!tail.a) continue;
        std::vector<float> rest;
        if (FAILED(hr = FromArray(tail.a, rest))) return hr;
        if (FAILED(hr = RunFrom(i + 1, rest, out))) return hr;
    }
    return S_OK;
}

} // namespace sv::engine
