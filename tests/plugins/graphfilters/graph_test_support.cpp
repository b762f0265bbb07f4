/*
 * Generates predictable audio, wires filters into a graph, runs it and reads the result back, so
 * tests can check output against a formula. Classes are registered first, since storages are
 * created through COM. ConnectChain then joins the filters in list order, RunToCompletion plays
 * the graph, and ReadStorage fetches what arrived in the sink.
 */
#include "graph_test_support.h"

#include <gtest/gtest.h>

#include "com/com.h"
#include "directshow/filter_graph.h"
#include "engine/engine.h"
#include "graphfilters/BrannocModule.h"
#include "graphfilters/WaveFields.h"
#include "testsupport/audio_samples.h"

float TestSampleValue(long long frame, int channel)
{
    // Frame 321, channel 1: 11877 + 1001 = 12878, modulo 2000 is 878, less 1000 is -122, giving
    // -122/1024. As 37 and 2000 share no factor, a channel repeats only after 2000 frames.
    const long long v = (frame * 37 + channel * 1001) % 2000 - 1000;
    return static_cast<float>(v) / 1024.0f;
}

void RegisterGraphTestClasses()
{
    ASSERT_EQ(S_OK, EngineRegisterClasses());
    ASSERT_EQ(S_OK, FilterGraphRegisterClasses());
    ASSERT_EQ(S_OK, BrannocRegisterClasses());
}

CComPtr<IAudioSink> MakeResultStorage()
{
    CComPtr<IAudioSink> sink;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, sink));
    return sink;
}

CComPtr<IAudioSource> MakeTestDocument(long long frames, short channels, long rate)
{
    return SourceOf(StorageWith(rate, channels, frames, TestSampleValue, 32, std::size_t(frames)));
}

std::vector<float> ReadAll(IAudioSource* source) { return ReadAllSamples(source); }

std::vector<float> ReadStorage(IAudioSink* storage)
{
    CComPtr<IAudioSource> source;
    CComPtr<ITempStorage> temp;
    storage->QueryInterface(ITempStorage::iid, temp.AsVoidOut());
    if (temp) temp->GetSource(&source);
    return ReadAll(source);
}

HRESULT ConnectChain(IGraphBuilder* graph, const std::vector<IBaseFilter*>& filters)
{
    for (IBaseFilter* f : filters) {
        const HRESULT hr = graph->AddFilter(f, nullptr);
        if (FAILED(hr)) return hr;
    }
    for (std::size_t i = 1; i < filters.size(); ++i) {
        const HRESULT hr =
            graph->ConnectDirect(FirstPin(filters[i - 1], PINDIR_OUTPUT), FirstPin(filters[i], PINDIR_INPUT), nullptr);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

LONG RunToCompletion(IGraphBuilder* graph)
{
    CComPtr<IMediaControl> control = CComPtr<IGraphBuilder>(graph).As<IMediaControl>();
    CComPtr<IMediaEvent> events = CComPtr<IGraphBuilder>(graph).As<IMediaEvent>();
    // A failed start also returns 0, so callers can't tell it from a time-out.
    if (FAILED(control->Run())) return 0;
    LONG code = 0;
    events->WaitForCompletion(30000, &code);
    control->Stop();
    return code;
}
