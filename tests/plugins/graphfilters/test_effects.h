#pragma once
// Effects for graph tests: a gain that may hold frames back until enough
// have arrived (as effects with a look-ahead do), and that can also answer
// "no block" so the audio passes untouched. It keeps the preview mode it is
// told and the mode each of its runs started in.
#include <atomic>
#include <vector>

#include "com/unknown.h"
#include "common/EngineEffects.h"
#include "common/IAudioTransform.h"

class CTestEffect final : public CComObject<CTestEffect, IAudioTransform> {
public:
    CTestEffect(float gain = 1.0f, std::size_t holdFrames = 0, bool passThrough = false)
        : m_gain(gain), m_hold(holdFrames), m_passThrough(passThrough) {}

    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override;
    HRESULT Flush(SAFEARRAY** remainder) override;
    HRESULT GetPages(CAUUID* pages) override;
    HRESULT Reset() override
    {
        m_queue.clear();
        ++resets;
        previewAtReset.push_back(preview.load());
        return S_OK;
    }
    HRESULT SetFormat(LONG sampleRate, SHORT channels) override;
    HRESULT Save(IStream* stream) override;
    HRESULT Load(IStream* stream) override;
    HRESULT GetSizeMax(DWORD* bytes) override { *bytes = sizeof(float); return S_OK; }
    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override;
    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }

    // IPreviewMode, answered by a member (deriving from it too would make
    // IUnknown an ambiguous base for the callers that take IUnknown*).
    HRESULT QueryExtraInterface(REFIID riid, void** ppv)
    {
        if (riid == IID_IPreviewMode) {
            *ppv = static_cast<IPreviewMode*>(&m_previewMode);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    float m_gain;
    std::size_t m_hold;
    bool m_passThrough;
    LONG rate = 0;
    SHORT channels = 0;
    int formatCalls = 0;
    int resets = 0;
    std::atomic<bool> preview{false};
    std::vector<bool> previewAtReset; // read once the graph has stopped
    std::vector<std::vector<float>> inputs; // every block seen

private:
    struct PreviewMode final : IPreviewMode {
        explicit PreviewMode(CTestEffect& owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_owner.QueryInterface(riid, ppv); }
        ULONG AddRef() override { return m_owner.AddRef(); }
        ULONG Release() override { return m_owner.Release(); }
        HRESULT SetPreview(VARIANT_BOOL on) override
        {
            m_owner.preview.store(on != VARIANT_FALSE);
            return S_OK;
        }
        HRESULT GetPreview(VARIANT_BOOL* on) override
        {
            *on = m_owner.preview.load() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        CTestEffect& m_owner;
    };

    SAFEARRAY* TakeQueue();
    PreviewMode m_previewMode{*this};
    std::vector<float> m_queue;
};
