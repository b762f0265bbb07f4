#pragma once
// Runs a list of effects over a section of a document inside a filter graph:
// the engine source filter reads the section, one filter per effect processes
// it (effects inside the wrapper filter, effect filters as they are), and the
// engine render filter writes the result into a sink (processing) or to the
// playback device (preview, looping until stopped).
//
// Called from the user-interface thread only; the graph streams on its own
// threads. Every wait is bounded by the graph's state time-out.
//
// While a preview runs its effects are in preview mode (IPreviewMode, for
// those that have one): Run and Resume of a preview switch it on before the
// graph starts, Stop, Pause, Reset and the destructor switch it off, so an
// effect applied after its preview runs its best way.
#include <cstdint>
#include <vector>

#include "appcore/Section.h"
#include "com/unknown.h"
#include "directshow/interfaces.h"
#include "enginedevices/audio_devices.h"

class CTransformGraph {
public:
    CTransformGraph();
    ~CTransformGraph();
    CTransformGraph(const CTransformGraph&) = delete;
    CTransformGraph& operator=(const CTransformGraph&) = delete;

    // Drops the filters and effects and starts over with an empty graph; the
    // device and the section stay.
    void Reset();
    // Appends an effect (IAudioTransform or an effect filter's IBaseFilter)
    // in processing order; the graph keeps a reference.
    bool AddTransform(IUnknown* effect);
    void SetBitsPerSample(short bits) { m_nBitsPerSample = bits; }

    bool BuildForProcessing(const CSection& range, IUnknown* audioSource, IUnknown* sink, int channelMask);
    bool BuildForPreview(const CSection& range, IUnknown* audioSource, int channelMask, IAudioOutputDevice* device);

    void Run();
    void Stop();
    bool IsRunning();
    void Pause();
    void Resume();
    std::int64_t GetPosition();
    std::int64_t GetSourcePosition();
    void SetChannelMask(int mask);

    bool ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream);
    CComPtr<IBaseFilter> GetTransformFilter(IUnknown* effect);

    // What the graph reported about its end since it last started:
    // EC_COMPLETE once every renderer has received end of stream,
    // EC_ERRORABORT when streaming failed, 0 while neither happened.
    long PollCompletion();
    // Waits up to ms for that report (the same value PollCompletion gives).
    long WaitForCompletion(DWORD ms);
    IMediaControl* GetControl() const { return m_pControl; }

private:
    void CreateGraph();
    bool RemoveClock();
    bool ChainEffects();
    // The graph's ends over [range) of audioSource: the source filter (reading
    // blockFrames at a time, round and round with loop) and the render filter
    // into sink, restoring the channels outside channelMask.
    bool AddSourceFilter(const CSection& range, IUnknown* audioSource, bool loop, LONG blockFrames);
    bool AddRenderFilter(const CSection& range, IUnknown* audioSource, IUnknown* sink, bool loop, int channelMask);
    // Starts the built graph from where its source stands.
    void StartStreaming();
    void TellPreview(bool on);

    CComPtr<IGraphBuilder> m_pGraph;
    CComPtr<IMediaControl> m_pControl;
    CComPtr<IBaseFilter> m_pSource;
    CComPtr<IBaseFilter> m_pRenderer;
    CComPtr<IAudioOutputDevice> m_pDevice;
    CSection m_section;
    std::int64_t m_nPausedAt = -1;
    std::vector<CComPtr<IUnknown>> m_transforms;
    short m_nBitsPerSample = 16;
    long m_completion = 0;
    bool m_bPreviewBuilt = false; // the last build was BuildForPreview
};
