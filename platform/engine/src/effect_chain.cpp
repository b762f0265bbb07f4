/*
 * Runs blocks of floats through effects in order and hands the final result back as a vector.
 * Start must come first, since it sets the channel count that Process uses to size its block.
 * Process and Flush both feed RunFrom, which passes arrays from effect to effect and copies just
 * the last one out. Arrays made on the way are released by ArrayOwner, on error paths too.
 */
#include "effect_chain.h"

#include <cstring>

#include "win32/safearray.h"

namespace sv::engine {

namespace {

struct ArrayOwner {
    SAFEARRAY* a = nullptr;
    ~ArrayOwner() { if (a) SafeArrayDestroy(a); }
};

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

// Nothing is set up here: an effect added after Start has had neither SetFormat nor Reset until
// the next Start.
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

HRESULT EffectChain::RunFrom(std::size_t first, SAFEARRAY* input, std::vector<float>& out)
{
    // Blocks pass from one effect to the next as they are; only what comes
    // out of the last one is copied.
    ArrayOwner current{nullptr};
    SAFEARRAY* block = input;
    // An empty block ends the walk early, so later effects aren't called with nothing to work on.
    // When `first` is past the last effect, the loop is skipped and the input itself is the
    // result.
    for (std::size_t i = first; i < effects_.size() && SafeArrayGetTotalCount(block) > 0; ++i) {
        ArrayOwner output;
        HRESULT hr = effects_[i]->Process(block, &output.a);
        if (FAILED(hr)) return hr;
        // An effect that succeeds without returning an array leaves the block unchanged for the
        // next effect. Otherwise the swap keeps the new array alive in `current`, and `output`
        // frees the previous one, which the effect has finished reading.
        if (output.a) {
            std::swap(current.a, output.a);
            block = current.a;
        }
    }
    // FromArray overwrites its target, so once `out` holds earlier tails the new values go through
    // a temporary and are appended.
    if (out.empty()) return FromArray(block, out);
    std::vector<float> tail;
    HRESULT hr = FromArray(block, tail);
    if (FAILED(hr)) return hr;
    out.insert(out.end(), tail.begin(), tail.end());
    return S_OK;
}

HRESULT EffectChain::Process(const float* samples, LONGLONG frames, std::vector<float>& out)
{
    out.clear();
    SAFEARRAY* input = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(frames * channels_));
    if (!input) return E_OUTOFMEMORY;
    ArrayOwner owner{input};
    if (frames > 0) {
        void* data = nullptr;
        HRESULT hr = SafeArrayAccessData(input, &data);
        if (FAILED(hr)) return hr;
        std::memcpy(data, samples, static_cast<std::size_t>(frames * channels_) * sizeof(float));
        SafeArrayUnaccessData(input);
    }
    if (effects_.empty()) return FromArray(input, out);
    return RunFrom(0, input, out);
}

HRESULT EffectChain::Flush(std::vector<float>& out)
{
    out.clear();
    // Order matters: with effects A, B and C, A's tail runs through B and C before B is flushed,
    // so B has seen all its input by then. C's own tail goes straight to `out`.
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        ArrayOwner tail;
        HRESULT hr = effects_[i]->Flush(&tail.a);
        if (FAILED(hr)) return hr;
        if (!tail.a) continue;
        if (FAILED(hr = RunFrom(i + 1, tail.a, out))) return hr;
    }
    return S_OK;
}

} // namespace sv::engine
