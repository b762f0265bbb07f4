// How long the wave display takes to draw a full window of a three-hour
// stereo recording: peaks from the audio object, pixels into the canvas,
// the canvas into a wxBitmap through a wxMemoryDC, as a paint does.
// Target: under 16 ms at every zoom. The recording is one minute of signal
// appended 180 times; blocks are shared, so it costs one minute of disk,
// while the display sees 476 million frames.
#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "com/com.h"
#include "engine/engine.h"
#include "wave_render.h"
#include "win32/safearray.h"

using namespace sv::controls;

namespace {

constexpr LONG kRate = 44100;
constexpr int kWidth = 1920;
constexpr int kHeight = 1000;

CComPtr<IAudioData> ThreeHours()
{
    static CComPtr<IAudioData> data = [] {
        CComPtr<IAudioData> minute;
        CoCreateInstance(CLSID_AudioData, minute);
        minute->SetFormat(kRate, 2, 16);
        CComPtr<ITempStorage> storage;
        CoCreateInstance(CLSID_TempStorage, storage);
        auto sink = storage.As<IAudioSink>();
        sink->SetFormat(kRate, 2);
        sink->Begin();
        const std::int64_t frames = kRate * 60;
        for (std::int64_t pos = 0; pos < frames; pos += 16384) {
            std::int64_t n = std::min<std::int64_t>(16384, frames - pos);
            SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(n * 2));
            float* p = nullptr;
            SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
            for (std::int64_t i = 0; i < n; ++i) {
                double t = double(pos + i) / kRate;
                double env = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t / 7.0);
                p[i * 2] = static_cast<float>(0.8 * env * std::sin(2 * std::numbers::pi * 330.0 * t));
                p[i * 2 + 1] = static_cast<float>(0.6 * env * std::sin(2 * std::numbers::pi * 440.0 * t));
            }
            SafeArrayUnaccessData(block);
            sink->Write(block);
            SafeArrayDestroy(block);
        }
        sink->End();
        CComPtr<IAudioSource> source;
        storage->GetSource(&source);
        minute->Append(source, 0, frames);
        CComPtr<IAudioData> all;
        CoCreateInstance(CLSID_AudioData, all);
        all->SetFormat(kRate, 2, 16);
        for (int m = 0; m < 180; ++m)
            all->Append(minute, 0, frames);
        return all;
    }();
    return data;
}

// One paint: render, then the canvas into a bitmap through a memory DC.
void Paint(WaveRenderer& renderer, Canvas& canvas, IAudioData* data, const WaveModel& model, wxBitmap& target)
{
    WaveScene scene;
    scene.channels = 2;
    scene.channelMask = 3;
    scene.gridLines = 4;
    renderer.Render(canvas, data, model, scene);
    wxImage image(canvas.Width(), canvas.Height(), canvas.Data(), true);
    wxMemoryDC dc(target);
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}

// Visible length in seconds (0 = the whole recording) as the argument.
void BM_FullWindowRedraw(benchmark::State& state)
{
    CComPtr<IAudioData> data = ThreeHours();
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
BENCHMARK(BM_FullWindowRedraw)->Arg(0)->Arg(600'000)->Arg(10'000)->Arg(44)->Unit(benchmark::kMillisecond);

// Scrolling by a tenth of the view at one minute visible: each step draws
// a new range (as a scroll bar drag does).
void BM_ScrollStep(benchmark::State& state)
{
    CComPtr<IAudioData> data = ThreeHours();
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
