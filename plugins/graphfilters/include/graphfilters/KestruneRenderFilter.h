#pragma once
// The engine render filter: converts what the graph produced to float
// blocks, puts the unprocessed audio back into the channels outside the
// mask and writes the blocks to an engine sink.
//
// Without wrap (processing) the filter writes exactly the range's length:
// frames beyond it are cut, and frames the graph did not deliver by end of
// stream are made up (silence in the processed channels, the unprocessed
// audio in the others). A sink that refuses a block or cannot begin stops
// the stream with that error.
#include "directshow/base_renderer.h"
#include "engine/audio_stream.h"
#include "common/BrannocInterfaces.h"
#include "graphfilters/WaveFields.h"

class CKestruneRenderFilter final : public CComObject<CKestruneRenderFilter, CBaseRenderer, IKestruneRenderer> {
public:
    CKestruneRenderFilter();

    HRESULT GetClassID(CLSID* clsid) override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT OnRenderStart() override;
    HRESULT OnRenderStop() override;
    HRESULT OnEndOfStream() override;

    HRESULT SetSink(IUnknown* sink) override;
    HRESULT Init(IUnknown* unprocessed, LONGLONG start, LONGLONG end, int wrap) override;
    HRESULT SetChannelMask(int mask) override;
    HRESULT GetBitsPerSample(short* bits) override;
    HRESULT GetAvgBytesPerSec(LONG* bytes) override;
    HRESULT GetSampleRate(LONG* rate) override;
    HRESULT GetChannels(short* channels) override;

private:
    // Merges and writes frames of processed floats (channels interleaved).
    HRESULT RenderFloats(std::vector<float>& block);

    CComPtr<IAudioSink> m_pSink;
    CComPtr<IAudioSource> m_pUnprocessed;
    AUDIOREADER m_reader = 0;
    LONGLONG m_rangeStart = 0;
    LONGLONG m_rangeEnd = 0;
    LONGLONG m_position = 0; // unprocessed position
    std::atomic<int> m_mask{-1};
    int m_wrap = 0;
    CWaveFields m_format;
};
