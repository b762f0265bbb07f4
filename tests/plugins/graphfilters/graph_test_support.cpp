#include "graph_test_support.h"

#include <gtest/gtest.h>

#include "com/com.h"
#include "directshow/filter_graph.h"
#include "engine/engine.h"
#include "graphfilters/BrannocModule.h"
#include "graphfilters/WaveFields.h"

float TestSampleValue(long long frame, int channel)
{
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
    CComPtr<IAudioSink> sink = MakeResultStorage();
    sink->SetFormat(rate, channels);
    sink->Begin();
    std::vector<float> block;
    for (long long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) block.push_back(TestSampleValue(f, c));
    SAFEARRAY* array = MakeFloatBlock(block.data(), block.size());
    sink->Write(array);
    SafeArrayDestroy(array);
    sink->End();
    CComPtr<IAudioSource> source;
    sink.As<ITempStorage>()->GetSource(&source);
    return source;
}

std::vector<float> ReadAll(IAudioSource* source)
{
    std::vector<float> all;
    if (!source) return all;
    AUDIOREADER reader = 0;
    source->OpenReader(&reader);
    for (;;) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 4096);
        const HRESULT hr = source->Read(reader, block);
        std::vector<float> got = ReadFloatBlock(block);
        SafeArrayDestroy(block);
        all.insert(all.end(), got.begin(), got.end());
        if (hr != S_OK || got.empty()) break;
    }
    source->CloseReader(reader);
    return all;
}

std::vector<float> ReadStorage(IAudioSink* storage)
{
    CComPtr<IAudioSource> source;
    CComPtr<ITempStorage> temp;
    storage->QueryInterface(ITempStorage::iid, temp.AsVoidOut());
    if (temp) temp->GetSource(&source);
    return ReadAll(source);
}

CComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    CComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    IPin* pin = nullptr;
    ULONG n = 0;
    while (pins->Next(1, &pin, &n) == S_OK) {
        CComPtr<IPin> p = CComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION d;
        p->QueryDirection(&d);
        if (d == direction) return p;
    }
    return nullptr;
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
    if (FAILED(control->Run())) return 0;
    LONG code = 0;
    events->WaitForCompletion(30000, &code);
    control->Stop();
    return code;
}
