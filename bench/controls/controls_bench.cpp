// How long the wave display takes to draw a full window of a three-hour
// stereo recording: peaks from the audio object, pixels into the canvas,
// the canvas onto a bitmap through a memory DC, as a paint does.
// Target: at most 5 ms of CPU per paint at every zoom. The recording is
// rendered music and speech with no block repeated (recording_fixture.h).
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "benchsupport/bench_process.h"
#include "canvas_blit.h"
#include "com/com.h"
#include "engine/engine.h"
#include "recording_fixture.h"
#include "wave_render.h"
#include "win32/safearray.h"

using namespace sv::controls;

namespace {

constexpr LONG kRate = 44100;
constexpr int kWidth = 1920;
constexpr int kHeight = 1000;

constexpr std::int64_t kSeconds = 3 * 3600;

IAudioData* ThreeHours() { return bench::RealRecording(kSeconds); }

// A recording in a model (all of it in view), with the canvas and the
// bitmap of a full window; nothing without a recording.
struct FullWindow {
    CComPtr<IAudioData> data;
    LONGLONG length = 0;
    WaveModel model;
    WaveRenderer renderer;
    Canvas canvas;
    wxBitmap target;

    explicit FullWindow(IAudioData* recording) : data(recording)
    {
        if (!data)
            return;
        data.As<IAudioSource>()->GetLength(&length);
        model.Reset(length);
        canvas.Resize(kWidth, kHeight);
        target.Create(kWidth, kHeight, 24);
    }
    // One paint: render, then the canvas into the bitmap through a memory DC.
    void Paint()
    {
        WaveScene scene;
        scene.channels = 2;
        scene.channelMask = 3;
        scene.gridLines = 4;
        renderer.Render(canvas, data, model, scene);
        wxMemoryDC dc(target);
        DrawCanvas(dc, canvas, 0, 0);
    }
};

// Visible length in seconds (0 = the whole recording) as the argument.
void BM_FullWindowRedraw(benchmark::State& state)
{
    FullWindow w(ThreeHours());
    if (!w.data) {
        state.SkipWithError("no recording");
        return;
    }
    const std::int64_t visible = state.range(0) == 0 ? w.length : state.range(0) * kRate / 1000;
    const std::int64_t start = w.length / 3;
    w.model.SetView(start, start + visible);
    w.model.SetSelection(start + visible / 4, start + visible / 2);
    w.model.SetCursor(start + visible / 3);
    for (auto _ : state)
        w.Paint();
    state.counters["visible_s"] = double(visible) / kRate;
}
BENCHMARK(BM_FullWindowRedraw)->Arg(0)->Arg(3'600'000)->Arg(600'000)->Arg(60'000)->Arg(10'000)->Arg(1'000)->Arg(44)->Unit(benchmark::kMillisecond);

// Scrolling by a tenth of the view at one minute visible: each step draws
// a new range (as a scroll bar drag does).
void BM_ScrollStep(benchmark::State& state)
{
    FullWindow w(ThreeHours());
    if (!w.data) {
        state.SkipWithError("no recording");
        return;
    }
    w.model.SetView(0, kRate * 60);
    for (auto _ : state) {
        if (!w.model.Scroll(kRate * 6))
            w.model.SetView(0, kRate * 60);
        w.Paint();
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

// `--memory file.wav`: the file's frames into a document's storage at 16
// bits, then full paints at several zooms; prints the resident memory before
// the file, after it and at its peak (the engine's and the display's share
// of an editor's memory, without the editor's windows).
int MemoryRun(const char* path)
{
    const long base = StatusKiB("VmRSS:");
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f || info.channels != 2) return 1;
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    storage->SetSampleFormat(16, DITHER_NONE);
    auto sink = storage.As<IAudioSink>();
    sink->SetFormat(info.samplerate, 2);
    sink->Begin();
    constexpr sf_count_t kChunk = 65536;
    std::int64_t total = 0;
    for (;;) {
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(kChunk * 2));
        float* p = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
        const sf_count_t got = sf_readf_float(f, p, kChunk);
        SafeArrayUnaccessData(block);
        if (got > 0 && got < kChunk) {
            SafeArrayDestroy(block);
            block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(got * 2));
            sf_seek(f, -got, SEEK_CUR);
            SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
            sf_readf_float(f, p, got);
            SafeArrayUnaccessData(block);
        }
        if (got > 0) sink->Write(block);
        SafeArrayDestroy(block);
        if (got <= 0) break;
        total += got;
    }
    sf_close(f);
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    CComPtr<IAudioData> data;
    CoCreateInstance(CLSID_AudioData, data);
    data->SetFormat(info.samplerate, 2, 16);
    data->Append(source, 0, total);
    source.Release();
    storage.Release();
    const long opened = StatusKiB("VmRSS:");
    FullWindow w(data);
    for (std::int64_t visible : {total, total / 10, std::int64_t(info.samplerate) * 600, std::int64_t(info.samplerate) * 60}) {
        for (std::int64_t start = 0; start + visible <= total; start += std::max<std::int64_t>(visible, total / 8)) {
            w.model.SetView(start, start + visible);
            w.Paint();
        }
    }
    std::printf("%s: %.1f h, resident %.1f MiB before the file, %.1f MiB open, %.1f MiB after the paints, peak %.1f MiB\n",
                path, double(total) / info.samplerate / 3600.0, base / 1024.0, opened / 1024.0,
                StatusKiB("VmRSS:") / 1024.0, StatusKiB("VmHWM:") / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char name[] = "bench_controls";
    char* wxArgv[] = {name, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 1; // needs a display (xvfb-run)
    wxInitAllImageHandlers();
    EngineRegisterClasses();
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) {
        const int rc = MemoryRun(argv[2]);
        wxEntryCleanup();
        return rc;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
