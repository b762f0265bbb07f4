// Three effects over ten minutes of stereo: as a chain in the processing
// graph (the way "Apply" of the chain pane and plug-in effects run) against
// the same three effects called directly on the same blocks in a loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "com/com.h"
#include "common/IAudioTransform.h"
#include "effectsgraph/DXFilterTask.h"
#include "effectsgraph/TransformGraph.h"
#include "enginedevices/analyzer.h"
#include "enginedevices/engine_devices.h"
#include "graph_test_support.h"
#include "win32/safearray.h"

namespace {

constexpr long long kFrames = 10LL * 60 * 44100;
constexpr short kChannels = 2;
constexpr long long kBlockFrames = 16384;

// An effect that maps the samples of each block on their own, with no state
// from one block to the next: Derived gives the name (kName) and the map of
// a block (MapBlock(src, dst, count)).
template <class Derived>
class CBlockMapEffect : public CComObject<Derived, IAudioTransform> {
public:
    HRESULT Process(SAFEARRAY* in, SAFEARRAY** out) override
    {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(in, 1, &lo);
        SafeArrayGetUBound(in, 1, &hi);
        const ULONG n = ULONG(hi - lo + 1);
        *out = SafeArrayCreateVector(VT_R4, 0, n);
        float* src = nullptr;
        float* dst = nullptr;
        SafeArrayAccessData(in, reinterpret_cast<void**>(&src));
        SafeArrayAccessData(*out, reinterpret_cast<void**>(&dst));
        static_cast<Derived*>(this)->MapBlock(src, dst, n);
        SafeArrayUnaccessData(*out);
        SafeArrayUnaccessData(in);
        return S_OK;
    }
    HRESULT Flush(SAFEARRAY** out) override { *out = nullptr; return S_OK; }
    HRESULT GetPages(CAUUID*) override { return E_NOTIMPL; }
    HRESULT Reset() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT Save(IStream*) override { return S_OK; }
    HRESULT Load(IStream*) override { return S_OK; }
    HRESULT GetSizeMax(DWORD* n) override { *n = 0; return S_OK; }
    HRESULT Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { *name = SysAllocString(Derived::kName); return S_OK; }
    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }
};

// A soft clipper: real arithmetic per sample, no state.
class CClipEffect final : public CBlockMapEffect<CClipEffect> {
public:
    static constexpr const char* kName = "Clip";
    void MapBlock(const float* src, float* dst, ULONG n)
    {
        for (ULONG i = 0; i < n; ++i) dst[i] = std::tanh(1.5f * src[i]);
    }
};

CComPtr<IAudioSource> Document()
{
    static CComPtr<IAudioSource> doc = [] {
        RegisterGraphTestClasses();
        return MakeTestDocument(kFrames, kChannels, 44100);
    }();
    return doc;
}

void ChainInGraph(benchmark::State& state)
{
    CComPtr<IAudioSource> doc = Document();
    for (auto _ : state) {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task("Effect Chain", doc, storage, 0xFFFF, CSection(0, kFrames));
        for (int i = 0; i < 3; ++i) task.AddTransform(CClipEffect::Create());
        task.Start();
        task.Graph().WaitForCompletion(600000);
        benchmark::DoNotOptimize(task.IsRunning());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void DirectLoop(benchmark::State& state)
{
    CComPtr<IAudioSource> doc = Document();
    for (auto _ : state) {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CComPtr<IAudioTransform> fx[3] = {CClipEffect::Create(), CClipEffect::Create(), CClipEffect::Create()};
        storage->SetFormat(44100, kChannels);
        storage->Begin();
        AUDIOREADER reader = 0;
        doc->OpenReader(&reader);
        for (;;) {
            SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(kBlockFrames * kChannels));
            if (doc->Read(reader, block) != S_OK) {
                SafeArrayDestroy(block);
                break;
            }
            for (auto& e : fx) {
                SAFEARRAY* out = nullptr;
                e->Process(block, &out);
                SafeArrayDestroy(block);
                block = out;
            }
            storage->Write(block);
            SafeArrayDestroy(block);
        }
        doc->CloseReader(reader);
        storage->End();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// A gain whose value the "page" changes while the preview plays; a block
// takes the value it finds when it starts.
class CLiveGain final : public CBlockMapEffect<CLiveGain> {
public:
    static constexpr const char* kName = "Gain";
    void MapBlock(const float* src, float* dst, ULONG n)
    {
        const float g = gain.load();
        for (ULONG i = 0; i < n; ++i) dst[i] = g * src[i];
    }

    std::atomic<float> gain{1.0f};
};

using Clock = std::chrono::steady_clock;

// Stamps the first block the device plays, and the first one that carries
// silence (what the gain gives once the page set it to 0).
class CPlayStamps final : public CComObject<CPlayStamps, IAnalyzer> {
public:
    HRESULT Process(LONGLONG, SAFEARRAY* block) override
    {
        const auto now = Clock::now().time_since_epoch().count();
        long long none = 0;
        first.compare_exchange_strong(none, now);
        float* data = nullptr;
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(block, 1, &lo);
        SafeArrayGetUBound(block, 1, &hi);
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        bool silent = hi >= lo;
        for (LONG i = 0; silent && i <= hi - lo; ++i) silent = data[i] == 0.0f;
        SafeArrayUnaccessData(block);
        none = 0;
        if (silent) quiet.compare_exchange_strong(none, now);
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetPreferredSize(LONG*, LONG*) override { return E_NOTIMPL; }

    std::atomic<long long> first{0};
    std::atomic<long long> quiet{0};
};

double MsSince(Clock::time_point from, long long stamp)
{
    return std::chrono::duration<double, std::milli>(Clock::duration(stamp) - from.time_since_epoch()).count();
}

void WaitFor(const std::atomic<long long>& stamp)
{
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (stamp.load() == 0 && Clock::now() < until) std::this_thread::yield();
}

// From Play to the first block the playback device takes, and from a
// settings change to the first block that carries it, at the device's real
// pace (the null device plays in real time).
void PreviewLatency(benchmark::State& state)
{
    EngineDevicesRegisterClasses();
    EngineDevicesSetClockRate(1.0);
    CComPtr<IAudioSource> doc = Document();
    CComPtr<IAudioOutputDevice> device;
    CoCreateInstance(CLSID_NullOutputDriver, device);
    double worstStart = 0.0, worstFollow = 0.0;
    for (auto _ : state) {
        auto stamps = CPlayStamps::Create();
        device->AddAnalyzer(stamps);
        auto gain = CLiveGain::Create();
        CTransformGraph graph;
        for (int i = 0; i < 2; ++i) graph.AddTransform(CClipEffect::Create());
        graph.AddTransform(gain);
        graph.BuildForPreview(CSection(44100, 10 * 44100), doc, 0xFFFF, device);
        const auto play = Clock::now();
        graph.Run();
        WaitFor(stamps->first);
        const double start = MsSince(play, stamps->first.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto change = Clock::now();
        gain->gain = 0.0f;
        WaitFor(stamps->quiet);
        const double follow = MsSince(change, stamps->quiet.load());
        graph.Stop();
        device->RemoveAnalyzer(stamps);
        state.SetIterationTime((start + follow) / 1000.0);
        worstStart = std::max(worstStart, start);
        worstFollow = std::max(worstFollow, follow);
    }
    state.counters["start_ms_worst"] = worstStart;
    state.counters["follow_ms_worst"] = worstFollow;
}

// CPU is the whole process's (the graph works on its own threads), which
// compares the two fairly on a busy machine; Time is the wall clock.
BENCHMARK(DirectLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(ChainInGraph)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(PreviewLatency)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
