// Import of a one-hour 16-bit stereo WAV file into a document (import filter
// -> temporary storage -> audio data) and export of that document back to a
// WAV file, each beside the bare libsndfile operation on the same file:
//   decode reference: sf_readf_float over the file;
//   write reference: sf_writef_float of as many frames from memory.
// Targets: import at least 0.8 x the decode reference's speed, export at
// least 0.8 x the write reference's. The file is made in a private temporary
// folder during set-up and deleted, with everything else written, at exit.
// SV_BENCH_MINUTES shortens the file for a quick run.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "benchsupport/wav_write.h"
#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "win32/paths.h"
#include "win32/profile.h"
#include "win32/safearray.h"

namespace {

// Times import and export by driving the engine's COM-style filters the way a caller would: create
// the object, open it on a path with a sink or source, then start its task and wait for the
// result. The benchmarks share one fixture holding the generated WAV file and the most recently
// imported document. Import sends the file through a filter into temporary storage and appends
// that storage's source to a new audio data object, which export later reads back. Export
// therefore depends on a successful import earlier in the same process, and the registration order
// at the end provides it.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// Counted in frames, not samples, so a stereo buffer for one block holds 131072 values.
constexpr sf_count_t kBlock = 65536;

struct Fixture {
    std::filesystem::path folder;
    std::string wav;
    sf_count_t frames = 0;
    CComPtr<IAudioData> document; // filled by the import benchmark

    Fixture()
    {
        const char* minutes = std::getenv("SV_BENCH_MINUTES");
        // Without the variable the file has 44100 * 60 * 60 = 158,760,000 frames. Text that atoi
        // reads as zero, or a negative number, is raised to one minute, or 2,646,000 frames. The
        // cast comes first so that the product is computed in sf_count_t.
        frames = static_cast<sf_count_t>(kRate) * 60 * (minutes ? std::max(1, std::atoi(minutes)) : 60);
        // The process id keeps runs going on at the same time out of each other's folder.
        folder = std::filesystem::path(GetTempFolder()) / ("bench-engine-io-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "storage");
        // The engine keeps document audio in the configured temporary folder.
        CoInitialize();
        EngineFiltersRegisterClasses();
        // Must be set before a benchmark creates its storage, so that the audio lands under the
        // fixture's folder and goes away with it.
        WriteProfileString("Directories", "Temporary", (folder / "storage").string().c_str());
        wav = (folder / "hour.wav").string();
        SNDFILE* f = CreateWav(wav, kRate, kChannels, SF_FORMAT_PCM_16);
        std::vector<short> block(static_cast<std::size_t>(kBlock * kChannels));
        // The fixed seed gives the same noise in each run, so timings of different runs refer to
        // the same samples.
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.0f, 300.0f);
        for (sf_count_t at = 0; at < frames; at += kBlock) {
            // The last block is usually partial: a full hour is 2422 whole blocks and a rest of
            // 31,808 frames.
            const sf_count_t n = std::min(kBlock, frames - at);
            for (sf_count_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(at + i) / kRate;
                const float tone = static_cast<float>(12000.0 * std::sin(2 * M_PI * 220.0 * t));
                // The tone peaks at 12000 and the noise has a standard deviation of 300, which
                // leaves ample room below 32767 for the cast to short. The right channel carries
                // the inverted tone with its own noise draw, so the channels differ.
                block[static_cast<std::size_t>(2 * i)] = static_cast<short>(tone + noise(rng));
                block[static_cast<std::size_t>(2 * i + 1)] = static_cast<short>(-tone + noise(rng));
            }
            sf_writef_short(f, block.data(), n);
        }
        sf_close(f);
    }
    ~Fixture()
    {
        // Let go of the document before its folder is deleted, since its audio may still be held
        // in files there.
        document = nullptr;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Files()
{
    // Built on the first call and destroyed at normal process exit. main makes that first call
    // itself, which keeps generating the file out of the timed loops.
    static Fixture fixture;
    return fixture;
}

// Starts the object's task and polls until it stops running, then returns the task's own result.
// An object without ICoreTask, or one whose Start fails, gives E_FAIL. The 2 ms sleep means a
// measured time can include a few milliseconds after the work has ended.
HRESULT RunToEnd(IUnknown* owner)
{
    CComPtr<ICoreTask> job;
    owner->QueryInterface(IID_ICoreTask, job.AsVoidOut());
    if (!job || FAILED(job->Start())) return E_FAIL;
    VARIANT_BOOL running = VARIANT_TRUE;
    while (SUCCEEDED(job->IsRunning(&running)) && running) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Preset to failure, so a GetResult call that stores nothing is not taken for success.
    HRESULT hr = E_FAIL;
    job->GetResult(&hr);
    return hr;
}

void SetBytes(benchmark::State& state)
{
    // Counts the audio as 16-bit samples, 4 bytes per stereo frame, even where floats are decoded
    // or written. Using one measure makes the byte rates of the benchmarks directly comparable; an
    // hour is 635,040,000 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Files().frames * kChannels * 2);
}

void BM_DecodeReference_Sndfile(benchmark::State& state)
{
    Fixture& fx = Files();
    std::vector<float> buffer(static_cast<std::size_t>(kBlock * kChannels));
    for (auto _ : state) {
        // libsndfile expects the format field to be zero when a file is opened for reading, hence
        // the cleared structure.
        SF_INFO info{};
        SNDFILE* f = sf_open(fx.wav.c_str(), SFM_READ, &info);
        sf_count_t total = 0, n;
        while ((n = sf_readf_float(f, buffer.data(), kBlock)) > 0) total += n;
        sf_close(f);
        benchmark::DoNotOptimize(total);
        if (total != fx.frames) state.SkipWithError("short decode");
    }
    SetBytes(state);
}

// A sink that only counts: the import filter's own share of an import.
class CountingSink final : public CComObject<CountingSink, IAudioSink> {
public:
    HRESULT Write(SAFEARRAY* block) override { elements += SafeArrayGetTotalCount(block); return S_OK; }
    HRESULT Begin() override { elements = 0; return S_OK; }
    HRESULT End() override { return S_OK; }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    // Samples over both channels, not frames, so a complete one-hour import gives 317,520,000.
    ULONGLONG elements = 0;
};

// Runs the same filter as the document import but without storage or audio data; the gap between
// the two times is roughly what those add.
void BM_ImportFilterOnly(benchmark::State& state)
{
    Fixture& fx = Files();
    for (auto _ : state) {
        CComPtr<IImportFilter> filter;
        CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, filter.AsVoidOut());
        auto sink = CountingSink::Create();
        CComBSTR path(fx.wav);
        if (FAILED(filter->Open(path, static_cast<IAudioSink*>(sink.Get()))) || FAILED(RunToEnd(filter)) ||
            sink->elements != static_cast<ULONGLONG>(fx.frames) * kChannels) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    SetBytes(state);
}

void BM_ImportIntoDocument(benchmark::State& state)
{
    Fixture& fx = Files();
    for (auto _ : state) {
        // Drops the previous iteration's document first, so the fixture does not keep two imports
        // alive at once. The release falls inside the timed loop.
        fx.document = nullptr;
        CComPtr<IImportFilter> filter;
        CoCreateInstance(CLSID_WavImportFilter, nullptr, CLSCTX_ALL, IID_IImportFilter, filter.AsVoidOut());
        CComPtr<ITempStorage> storage;
        CoCreateInstance(CLSID_TempStorage, storage);
        storage->SetSampleFormat(16, 0);
        CComBSTR path(fx.wav);
        // The storage acts as the filter's sink here and hands out a source for the same audio
        // below, which is requested after the task has ended.
        if (FAILED(filter->Open(path, storage.As<IAudioSink>())) || FAILED(RunToEnd(filter))) {
            state.SkipWithError("import failed");
            break;
        }
        CComPtr<IAudioData> audio;
        CoCreateInstance(CLSID_AudioData, audio);
        audio->SetFormat(kRate, kChannels, 16);
        CComPtr<IAudioSource> content;
        storage->GetSource(&content);
        LONGLONG length = 0;
        content->GetLength(&length);
        audio->Append(content, 0, length);
        if (length != fx.frames) state.SkipWithError("short import");
        // The document outlives the loop here; the last iteration's import is the one that gets
        // exported.
        fx.document = audio;
    }
    SetBytes(state);
}

void WriteReference(benchmark::State& state, bool durable)
{
    Fixture& fx = Files();
    std::vector<float> buffer(static_cast<std::size_t>(kBlock * kChannels));
    // One block of a sine at amplitude 0.3, inside the float range of -1 to 1, is written over and
    // over, so generating samples costs nothing in the timed loop.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = 0.3f * std::sin(static_cast<float>(i) * 0.01f);
    const std::string out = (fx.folder / "reference-out.wav").string();
    for (auto _ : state) {
        SNDFILE* f = CreateWav(out, kRate, kChannels, SF_FORMAT_PCM_16);
        for (sf_count_t at = 0; at < fx.frames; at += kBlock) sf_writef_float(f, buffer.data(), std::min(kBlock, fx.frames - at));
        if (durable) {
            // Brings the header's sizes up to date before the sync, so that the flushed file
            // already describes the data written so far.
            sf_command(f, SFC_UPDATE_HEADER_NOW, nullptr, 0);
            sf_write_sync(f);
        }
        sf_close(f);
    }
    // Deleting after the loop keeps the removal out of the measured time; iterations overwrite the
    // same file.
    std::filesystem::remove(out);
    SetBytes(state);
}

void BM_WriteReference_Sndfile(benchmark::State& state) { WriteReference(state, false); }
// The same with the file flushed to disk before it is closed, as the export
// filter does before it replaces the target.
void BM_WriteReference_SndfileDurable(benchmark::State& state) { WriteReference(state, true); }

void BM_ExportFromDocument(benchmark::State& state)
{
    Fixture& fx = Files();
    // The document is null when a benchmark filter left the import out, or when the import failed,
    // because it clears the old document before it starts.
    if (!fx.document) {
        state.SkipWithError("run the import benchmark first");
        return;
    }
    const std::string out = (fx.folder / "export-out.wav").string();
    for (auto _ : state) {
        CComPtr<IExportFilter> filter;
        CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_ALL, IID_IExportFilter, filter.AsVoidOut());
        filter->SetBitsPerSample(16);
        CComBSTR path(out);
        if (FAILED(filter->Open(path, fx.document.As<IAudioSource>())) || FAILED(RunToEnd(filter))) {
            state.SkipWithError("export failed");
            break;
        }
    }
    std::filesystem::remove(out);
    SetBytes(state);
}

} // namespace

// Real time is needed because RunToEnd sleeps while a task works: the calling thread's CPU time
// would miss work done on another thread. The fixed count of three replaces the library's own
// search for an iteration count.
BENCHMARK(BM_DecodeReference_Sndfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportFilterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportIntoDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteReference_Sndfile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteReference_SndfileDurable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportFromDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
