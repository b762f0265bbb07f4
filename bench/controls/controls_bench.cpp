// How long the wave display takes to draw a full window of a three-hour
// stereo recording: peaks from the audio object, pixels into the canvas,
// the canvas onto a bitmap through a memory DC, as a paint does.
// Target: at most 5 ms of CPU per paint at every zoom. The recording is
// rendered music and speech with no block repeated (recording_fixture.h).
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "canvas_blit.h"
#include "com/com.h"
#include "engine/engine.h"
#include "recording_fixture.h"
#include "wave_render.h"

using namespace sv::controls;

namespace {

constexpr LONG kRate = 44100;
constexpr int kWidth = 1920;
constexpr int kHeight = 1000;

constexpr std::int64_t kSeconds = 3 * 3600;

IAudioData* ThreeHours() { return bench::RealRecording(kSeconds); }

// One paint: render, then the canvas into a bitmap through a memory DC.
void Paint(WaveRenderer& renderer, Canvas& canvas, IAudioData* data, const WaveModel& model, wxBitmap& target)
{
    WaveScene scene;
    scene.channels = 2;
    scene.channelMask = 3;
    scene.gridLines = 4;
    renderer.Render(canvas, data, model, scene);
    wxMemoryDC dc(target);
    DrawCanvas(dc, canvas, 0, 0);
}

// Visible length in seconds (0 = the whole recording) as the argument.
void BM_FullWindowRedraw(benchmark::State& state)
{
    CComPtr<IAudioData> data = ThreeHours();
    if (!data) {
        state.SkipWithError("no recording");
        return;
    }
    LONGLONG length = 0;
    data.As<IAudioSource>()->GetLength(&length);
    WaveModel model;
    model.Reset(length);
    const std::int64_t visible = state.range(0) == 0 ? length : state.range(0) * kRate / 1000;
    const std::int64_t start = length / 3;
    model.SetView(start, start + visible);
    model.SetSelection(start + visible / 4, start + visible / 2);
    model.SetCursor(start + visible / 3);
    WaveRenderer renderer;
    Canvas canvas;
    canvas.Resize(kWidth, kHeight);
    wxBitmap target(kWidth, kHeight, 24);
    for (auto _ : state)
        Paint(renderer, canvas, data, model, target);
    state.counters["visible_s"] = double(visible) / kRate;
}
BENCHMARK(BM_FullWindowRedraw)->Arg(0)->Arg(3'600'000)->Arg(600'000)->Arg(60'000)->Arg(10'000)->Arg(1'000)->Arg(44)->Unit(benchmark::kMillisecond);

// Scrolling by a tenth of the view at one minute visible: each step draws
// a new range (as a scroll bar drag does).
void BM_ScrollStep(benchmark::State& state)
{
    CComPtr<IAudioData> data = ThreeHours();
    if (!data) {
        state.SkipWithError("no recording");
        return;
    }
    LONGLONG length = 0;
    data.As<IAudioSource>()->GetLength(&length);
    WaveModel model;
    model.Reset(length);
    model.SetView(0, kRate * 60);
    WaveRenderer renderer;
    Canvas canvas;
    canvas.Resize(kWidth, kHeight);
    wxBitmap target(kWidth, kHeight, 24);
    for (auto _ : state) {
        if (!model.Scroll(kRate * 6))
            model.SetView(0, kRate * 60);
        Paint(renderer, canvas, data, model, target);
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
