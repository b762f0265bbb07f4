#pragma once
// Effects for graph tests: a gain that may hold frames back until enough
// have arrived (as effects with a look-ahead do), and that can also answer
// "no block" so the audio passes untouched.
#include <vector>

#include "com/unknown.h"
#include "common/IAudioTransform.h"

class CTestEffect final : public CComObject<CTestEffect, IAudioTransform> {
public:
    CTestEffect(float gain = 1.0f, std::size_t holdFrames = 0, bool passThrough = false)
        : m_gain(gain), m_hold(holdFrames), m_passThrough(passThrough) {}

    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override;
    HRESULT Flush(SAFEARRAY** remainder) override;
    HRESULT GetPages(CAUUID* pages) override;
    HRESULT Reset() override { m_queue.clear(); ++resets; return S_OK; }
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream) override;
    HRESULT GetSizeMax(DWORD* bytes) override { *bytes = sizeof(float); return S_OK; }
    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override;
    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }

    float m_gain;
    std::size_t m_hold;
    bool m_passThrough;
    LONG rate = 0;
    SHORT channels = 0;
    int formatCalls = 0;
    int resets = 0;
    std::vector<std::vector<float>> inputs; // every block seen

private:
    SAFEARRAY* TakeQueue();
    std::vector<float> m_queue;
};
