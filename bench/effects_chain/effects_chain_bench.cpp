// Three effects over ten minutes of stereo: as a chain in the processing
// graph (the way "Apply" of the chain pane and plug-in effects run) against
// the same three effects called directly on the same blocks in a loop.
#include <benchmark/benchmark.h>

#include <cmath>

#include "com/com.h"
#include "common/IAudioTransform.h"
#include "effectsgraph/DXFilterTask.h"
#include "graph_test_support.h"
#include "win32/safearray.h"

namespace {

constexpr long long kFrames = 10LL * 60 * 44100;
constexpr short kChannels = 2;
constexpr long long kBlockFrames = 16384;

// A soft clipper: real arithmetic per sample, no state.
class CClipEffect final : public CComObject<CClipEffect, IAudioTransform> {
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
        for (ULONG i = 0; i < n; ++i) dst[i] = std::tanh(1.5f * src[i]);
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
    HRESULT GetName(BSTR* name) override { *name = SysAllocString("Clip"); return S_OK; }
    HRESULT SetSection(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT Reserved3(LONG, LONG) override { return E_NOTIMPL; }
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

BENCHMARK(DirectLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ChainInGraph)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
