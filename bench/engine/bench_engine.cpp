// Engine figures: undo snapshot, envelope, stream throughput (beside a plain
// memory copy of the same data), an import's path (storage writes of two
// sizes, append to a document, read back) at three lengths, and temporary
// disk use.
//
//   bench_engine                       all of them (the disk run takes a while)
//   bench_engine --benchmark_filter=Peaks
//   bench_engine --benchmark_filter=ImportPath
//
// Documents are real: their samples are written through a temporary storage
// into blocks on disk, as an import would.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "block_store.h"
#include "com/com.h"
#include "com/connection_point.h"
#include "engine/engine.h"
#include "temp_folder.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

constexpr LONG kRate = 44100;
constexpr SHORT kChannels = 2;

struct EngineSetUp {
    EngineSetUp()
    {
        CoInitialize();
        EngineRegisterClasses();
    }
};
void Init() { static EngineSetUp once; }

// Bytes the engine's session folder occupies on disk, once every block made
// so far is on disk and every dropped one has given its space back.
std::uint64_t TempDiskBytes()
{
    auto store = sv::engine::DefaultStore();
    if (!store) return 0;
    sv::engine::BlockCache::Instance().WriteBackAll();
    store->WaitForFrees();
    std::uint64_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(store->Folder())) {
        struct stat st{};
        if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_blocks) * 512u;
    }
    return total;
}

SAFEARRAY* NewBlock(std::size_t elements) { return SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(elements)); }

// Writes `frames` frames of a tone through a storage at `bits`; returns its source.
CComPtr<IAudioSource> WriteTone(LONGLONG frames, SHORT bits, float gain = 0.5f)
{
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    storage->SetFormat(kRate, kChannels);
    storage->SetSampleFormat(bits, 0);
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    const std::size_t chunk = 16384;
    SAFEARRAY* block = NewBlock(chunk * kChannels);
    float* data = nullptr;
    double phase = 0.0;
    for (LONGLONG done = 0; done < frames;) {
        const auto n = static_cast<std::size_t>(std::min<LONGLONG>(static_cast<LONGLONG>(chunk), frames - done));
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        for (std::size_t i = 0; i < n; ++i) {
            const float v = gain * static_cast<float>(std::sin(phase));
            data[2 * i] = v;
            data[2 * i + 1] = -v;
            phase += 0.0627;
        }
        SafeArrayUnaccessData(block);
        if (n < chunk) {
            SAFEARRAYBOUND b{static_cast<ULONG>(n * kChannels), 0};
            SafeArrayRedim(block, &b);
        }
        sink->Write(block);
        done += static_cast<LONGLONG>(n);
    }
    SafeArrayDestroy(block);
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    return source;
}

CComPtr<IAudioData> Document(LONGLONG frames, SHORT bits)
{
    CComPtr<IAudioData> audio;
    CoCreateInstance(CLSID_AudioData, audio);
    audio->SetFormat(kRate, kChannels, bits);
    auto source = WriteTone(frames, bits);
    audio->Append(source, 0, frames);
    return audio;
}

// The three-hour document shared by the snapshot and envelope runs.
IAudioData* ThreeHours()
{
    static CComPtr<IAudioData> doc = [] {
        Init();
        return Document(3LL * 3600 * kRate, 16);
    }();
    return doc;
}

// An undo list as the editor keeps it: a clone per step.
class CHistory final : public CComObject<CHistory, IAudioDataEvents> {
public:
    HRESULT FireStoreUndo(BSTR, IUnknown* data) override
    {
        auto before = CComPtr<IUnknown>(data).As<IAudioData>();
        CComPtr<IAudioData> copy;
        CoCreateInstance(CLSID_AudioData, copy);
        before->CloneTo(copy);
        steps.push_back(copy);
        return S_OK;
    }
    std::vector<CComPtr<IAudioData>> steps;
};

DWORD Connect(IAudioData* audio, IUnknown* sink)
{
    CComPtr<IConnectionPoint> point;
    CComPtr<IAudioData>(audio).As<IConnectionPointContainer>()->FindConnectionPoint(IID_IAudioDataEvents, &point);
    DWORD cookie = 0;
    point->Advise(sink, &cookie);
    return cookie;
}

void Unadvise(IAudioData* audio, DWORD cookie)
{
    CComPtr<IConnectionPoint> point;
    CComPtr<IAudioData>(audio).As<IConnectionPointContainer>()->FindConnectionPoint(IID_IAudioDataEvents, &point);
    point->Unadvise(cookie);
}

constexpr std::size_t kRoundTripFrames = 16u << 20; // 128 MiB of stereo float frames

void BM_SinkThenReaderRoundTrip(benchmark::State& state)
{
    Init();
    std::vector<float> frames(kRoundTripFrames * kChannels);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i % 977) * 0.001f;
    const std::size_t chunk = 16384;
    SAFEARRAY* block = NewBlock(chunk * kChannels);
    for (auto _ : state) {
        CComPtr<ITempStorage> storage;
        CoCreateInstance(CLSID_TempStorage, storage);
        storage->SetFormat(kRate, kChannels);
        auto sink = storage.As<IAudioSink>();
        sink->Begin();
        for (std::size_t at = 0; at < kRoundTripFrames; at += chunk) {
            void* data = nullptr;
            SafeArrayAccessData(block, &data);
            std::memcpy(data, frames.data() + at * kChannels, chunk * kChannels * sizeof(float));
            SafeArrayUnaccessData(block);
            sink->Write(block);
        }
        sink->End();
        CComPtr<IAudioSource> source;
        storage->GetSource(&source);
        AUDIOREADER reader = 0;
        source->OpenReader(&reader);
        for (std::size_t at = 0; at < kRoundTripFrames; at += chunk) {
            source->Read(reader, block);
            void* data = nullptr;
            SafeArrayAccessData(block, &data);
            benchmark::DoNotOptimize(data);
            SafeArrayUnaccessData(block);
        }
        source->CloseReader(reader);
    }
    SafeArrayDestroy(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size() * sizeof(float)));
}
BENCHMARK(BM_SinkThenReaderRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same data copied into a buffer and back out, in the same block size.
void BM_MemcpyRoundTrip(benchmark::State& state)
{
    std::vector<float> frames(kRoundTripFrames * kChannels, 0.25f);
    std::vector<float> store(frames.size());
    std::vector<float> out(16384 * kChannels);
    const std::size_t chunk = 16384 * kChannels;
    for (auto _ : state) {
        for (std::size_t at = 0; at < frames.size(); at += chunk)
            std::memcpy(store.data() + at, frames.data() + at, chunk * sizeof(float));
        for (std::size_t at = 0; at < frames.size(); at += chunk) {
            std::memcpy(out.data(), store.data() + at, chunk * sizeof(float));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames.size() * sizeof(float)));
}
BENCHMARK(BM_MemcpyRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// An import's path through the engine: `minutes` of 16-bit stereo written
// to a storage in writes of `writeFrames` frames, then appended to a
// document, then read back through the document's reader. Throughput per
// written second should not depend on the length (appends are amortised
// constant time); the counters split the three phases.
void BM_ImportPath16bit(benchmark::State& state)
{
    Init();
    const LONGLONG frames = state.range(0) * 60LL * kRate;
    const auto writeFrames = static_cast<std::size_t>(state.range(1));
    std::vector<float> pattern(writeFrames * kChannels);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = 0.4f * std::sin(static_cast<float>(i) * 0.013f) + 0.0001f * static_cast<float>(i % 7);
    SAFEARRAY* block = NewBlock(pattern.size());
    {
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::memcpy(data, pattern.data(), pattern.size() * sizeof(float));
        SafeArrayUnaccessData(block);
    }
    SAFEARRAY* readBlock = NewBlock(65536 * kChannels);
    // The engine's store outlives each import, as it does in the editor
    // (documents, clipboard and undo history keep it): this storage holds it.
    CComPtr<ITempStorage> keeper;
    CoCreateInstance(CLSID_TempStorage, keeper);
    double writeSeconds = 0, appendSeconds = 0, readSeconds = 0, dropSeconds = 0;
    for (auto _ : state) {
      std::chrono::steady_clock::time_point t3;
      {
        const auto t0 = std::chrono::steady_clock::now();
        CComPtr<ITempStorage> storage;
        CoCreateInstance(CLSID_TempStorage, storage);
        storage->SetFormat(kRate, kChannels);
        storage->SetSampleFormat(16, 0);
        auto sink = storage.As<IAudioSink>();
        sink->Begin();
        // The same block over and over (the storage copies what it is given).
        for (LONGLONG done = 0; done < frames; done += static_cast<LONGLONG>(writeFrames)) sink->Write(block);
        sink->End();
        const auto t1 = std::chrono::steady_clock::now();
        CComPtr<IAudioSource> content;
        storage->GetSource(&content);
        CComPtr<IAudioData> audio;
        CoCreateInstance(CLSID_AudioData, audio);
        audio->SetFormat(kRate, kChannels, 16);
        LONGLONG length = 0;
        content->GetLength(&length);
        audio->Append(content, 0, length);
        const auto t2 = std::chrono::steady_clock::now();
        auto source = audio.As<IAudioSource>();
        AUDIOREADER reader = 0;
        source->OpenReader(&reader);
        LONGLONG read = 0;
        for (;;) {
            SAFEARRAYBOUND b{65536u * kChannels, 0};
            SafeArrayRedim(readBlock, &b);
            if (source->Read(reader, readBlock) != S_OK) break;
            read += static_cast<LONGLONG>(SafeArrayGetTotalCount(readBlock)) / kChannels;
        }
        source->CloseReader(reader);
        t3 = std::chrono::steady_clock::now();
        if (read != length || length < frames) state.SkipWithError("short content");
        writeSeconds += std::chrono::duration<double>(t1 - t0).count();
        appendSeconds += std::chrono::duration<double>(t2 - t1).count();
        readSeconds += std::chrono::duration<double>(t3 - t2).count();
      }
        // Letting go of the document and the storage (their disk space goes
        // back on the store's own thread).
        dropSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t3).count();
    }
    SafeArrayDestroy(block);
    SafeArrayDestroy(readBlock);
    const double n = static_cast<double>(state.iterations());
    state.counters["write_ms"] = 1000.0 * writeSeconds / n;
    state.counters["append_ms"] = 1000.0 * appendSeconds / n;
    state.counters["read_ms"] = 1000.0 * readSeconds / n;
    state.counters["drop_ms"] = 1000.0 * dropSeconds / n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frames * kChannels * 2);
}
BENCHMARK(BM_ImportPath16bit)
    ->ArgNames({"minutes", "write_frames"})
    ->Args({10, 65536})
    ->Args({30, 65536})
    ->Args({60, 65536})
    ->Args({60, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_UndoSnapshot3h(benchmark::State& state)
{
    IAudioData* doc = ThreeHours();
    auto history = CHistory::Create();
    DWORD cookie = Connect(doc, static_cast<IAudioDataEvents*>(history.Get()));
    const std::uint64_t diskBefore = TempDiskBytes();
    CComBSTR name("Edit");
    for (auto _ : state) {
        doc->BeginEdit(1, name);
        doc->EndEdit();
        state.PauseTiming();
        history->steps.clear();
        state.ResumeTiming();
    }
    state.counters["disk_bytes_added"] = static_cast<double>(TempDiskBytes() - diskBefore);
    Unadvise(doc, cookie);
}
BENCHMARK(BM_UndoSnapshot3h)->Unit(benchmark::kMicrosecond);

void BM_Peaks3hInto2000Columns(benchmark::State& state)
{
    IAudioData* doc = ThreeHours();
    LONGLONG length = 0;
    CComPtr<IAudioData>(doc).As<IAudioSource>()->GetLength(&length);
    std::vector<float> peaks(2000 * kChannels * 3);
    for (auto _ : state) {
        doc->GetPeaks(0, length, 2000, peaks.data(), static_cast<LONG>(peaks.size()));
        benchmark::DoNotOptimize(peaks.data());
    }
}
BENCHMARK(BM_Peaks3hInto2000Columns)->Unit(benchmark::kMillisecond);

// Temporary disk of a one-hour 16-bit stereo document, then after 20
// whole-document edits (each a task result written at 32-bit float and put in
// place as one undo step), then after the history is dropped. Ratios are to
// the document's 16-bit PCM size.
void BM_TempDisk1h16bit(benchmark::State& state)
{
    Init();
    const LONGLONG frames = 3600LL * kRate;
    const double pcm = static_cast<double>(frames) * kChannels * 2;
    for (auto _ : state) {
        const std::uint64_t base = TempDiskBytes();
        auto doc = Document(frames, 16);
        state.counters["ratio_open"] = static_cast<double>(TempDiskBytes() - base) / pcm;
        auto history = CHistory::Create();
        DWORD cookie = Connect(doc, static_cast<IAudioDataEvents*>(history.Get()));
        CComPtr<IAudioSource> lastResult;
        for (int edit = 0; edit < 20; ++edit) {
            lastResult = WriteTone(frames, 32, 0.4f - 0.01f * static_cast<float>(edit));
            doc->BeginEdit(1, CComBSTR("Effect"));
            doc->Delete(0, frames);
            doc->InsertRange(0, lastResult, 0, frames);
            doc->EndEdit();
        }
        state.counters["ratio_20_edits_with_last_result"] = static_cast<double>(TempDiskBytes() - base) / pcm;
        lastResult = nullptr; // the storage that held it is gone with it
        state.counters["ratio_20_edits"] = static_cast<double>(TempDiskBytes() - base) / pcm;
        Unadvise(doc, cookie);
        const auto t0 = std::chrono::steady_clock::now();
        history->steps.clear(); // what closing a document with its undo list does
        state.counters["discard_history_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.counters["ratio_history_dropped"] = static_cast<double>(TempDiskBytes() - base) / pcm;
    }
}
BENCHMARK(BM_TempDisk1h16bit)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
