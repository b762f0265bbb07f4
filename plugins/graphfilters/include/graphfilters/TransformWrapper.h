#pragma once
// The transform wrapper filter: runs one effect (IAudioTransform) inside a
// graph as an in-place filter, and passes the effect's property pages,
// persistence, page connection and built-in presets through.
//
// It takes float (32 bits) and integer PCM of 8, 16, 24 or 32 bits; other
// widths are refused at connection, so the effect never sees audio it cannot
// read. 8- and 16-bit samples use the wrapper's own conversions (out of
// float: limited to -1..1 and truncated toward zero); 24 and 32 bits the
// shared converters.
#include <vector>

#include "common/IAudioTransform.h"
#include "common/IStaticFilterPreset.h"
#include "common/ITransformGUIConnect.h"
#include "directshow/transform_filter.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/WaveFields.h"

class CTransformWrapper final
    : public CComObject<CTransformWrapper, CTransInPlaceFilter, ISpecifyPropertyPages, IPersistStream,
                        IStaticFilterPreset, ITransformGUIConnect, IAudioTransformWrapper,
                        IAudioTransformWrapperChain> {
public:
    CTransformWrapper();
    ~CTransformWrapper() override = default;

    HRESULT GetClassID(CLSID* clsid) override;

    HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnSetInputType(const AM_MEDIA_TYPE& mt) override;
    HRESULT TransformAndDeliver(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    HRESULT GetPages(CAUUID* pages) override;
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT GetPresetCount(LONG* count) override;
    HRESULT GetPresetName(LONG index, WCHAR* name, LONG capacity) override;
    HRESULT SetPreset(LONG index) override;
    HRESULT Connect(IUnknown* page, IUnknown** transform) override;
    HRESULT Disconnect(IUnknown* page) override;
    HRESULT GetFormat(LONG* sampleRate, SHORT* channels) override;
    HRESULT SetTransform(IAudioTransform* transform) override;
    HRESULT AppendTransform(IAudioTransform* transform) override;

    // The conversions of the wrapper (exposed for tests).
    static void IntoFloats(const BYTE* data, std::size_t samples, const CWaveFields& f, float* out);
    static void OutOfFloats(const float* in, std::size_t samples, const CWaveFields& f, BYTE* out);

protected:
    HRESULT OnStartStreaming() override;

private:
    HRESULT DeliverPieces(const float* floats, std::size_t count, IMediaSample* first);
    template <class I>
    HRESULT EffectInterface(CComPtr<I>& out);
    std::vector<CComPtr<IAudioTransform>> Effects();

    CCriticalSection m_effectLock;
    CComPtr<IAudioTransform> m_pEffect;
    std::vector<CComPtr<IAudioTransform>> m_more; // run after m_pEffect, in order
    bool m_formatTold = false;
    CWaveFields m_format;
};
