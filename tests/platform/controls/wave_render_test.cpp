// Off-screen drawing of the waveform: what lands in each pixel column must
// be what the audio's peaks say.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "wave_render.h"

using namespace sv::controls;

namespace {

// Rows of column x inside a lane painted in one of the waveform colours.
struct PaintRun {
    int top = -1;
    int bottom = -1;
};
PaintRun PaintedRun(const Canvas& c, int x, LaneRows lane, const WaveLook& look)
{
    PaintRun r;
    for (int y = lane.top; y < lane.bottom; ++y) {
        Rgb p = c.At(x, y);
        if (p == look.peak || p == look.rms || p == look.inactivePeak || p == look.inactiveRms) {
            if (r.top < 0)
                r.top = y;
            r.bottom = y;
        }
    }
    return r;
}

// First half: a 441 Hz sine of amplitude 0.8 in channel 0 and 0.4 in
// channel 1; second half silence.
CComPtr<IAudioData> SineThenSilence(std::int64_t frames)
{
    return MakeAudio(44100, 2, frames, [frames](std::int64_t i, int c) {
        if (i >= frames / 2)
            return 0.0f;
        double a = c == 0 ? 0.8 : 0.4;
        return static_cast<float>(a * std::sin(2 * std::numbers::pi * 441.0 * double(i) / 44100.0));
    });
}

// A render of a recording of `frames` frames, all in view, of `channels`
// channels, all selected, without the cursor, into a canvas of
// width x height; a test changes what it tests before Render.
struct WaveShot {
    WaveModel model;
    WaveScene scene;
    WaveLook look;
    Canvas canvas;
    WaveRenderer renderer;

    WaveShot(std::int64_t frames, int channels, int width, int height)
    {
        model.Reset(frames);
        scene.channels = channels;
        scene.channelMask = (1u << channels) - 1;
        scene.showCursor = false;
        canvas.Resize(width, height);
    }
    void Render(IAudioData* data) { renderer.Render(canvas, data, model, scene, look); }
    PaintRun Painted(int x, LaneRows lane) const { return PaintedRun(canvas, x, lane, look); }
};

} // namespace

TEST(WaveRender, ColumnExtentsMatchThePeaksAtSeveralZooms)
{
    const std::int64_t frames = 441000; // 10 s
    CComPtr<IAudioData> data = SineThenSilence(frames);
    const int width = 400, height = 200;
    WaveShot shot(frames, 2, width, height);

    // Whole recording, a middle part around the change to silence, and a
    // close-up of 4000 frames.
    const FrameRange views[] = {{0, frames}, {frames / 2 - 50000, frames / 2 + 50000}, {1000, 5000}};
    for (FrameRange v : views) {
        shot.model.SetView(v.start, v.end);
        shot.Render(data);
        std::vector<float> peaks(static_cast<std::size_t>(width) * 2 * 3);
        ASSERT_EQ(data->GetPeaks(v.start, v.end, width, peaks.data(), static_cast<LONG>(peaks.size())), S_OK);
        int sineColumns = 0, silentColumns = 0;
        for (int x = 0; x < width; ++x) {
            for (int ch = 0; ch < 2; ++ch) {
                LaneRows lane = LaneOf(ch, 2, height);
                float lo = peaks[(static_cast<std::size_t>(x) * 2 + static_cast<std::size_t>(ch)) * 3];
                float hi = peaks[(static_cast<std::size_t>(x) * 2 + static_cast<std::size_t>(ch)) * 3 + 1];
                PaintRun run = shot.Painted(x, lane);
                ASSERT_GE(run.top, 0) << "column " << x << " channel " << ch;
                EXPECT_EQ(run.top, WaveRenderer::AmplitudeToRow(hi, lane, 100)) << "column " << x;
                EXPECT_EQ(run.bottom, WaveRenderer::AmplitudeToRow(lo, lane, 100)) << "column " << x;
                if (hi - lo > 0.5f)
                    ++sineColumns;
                if (hi == 0.0f && lo == 0.0f) {
                    // Silence is one row on the zero line.
                    EXPECT_EQ(run.top, run.bottom);
                    EXPECT_EQ(run.top, WaveRenderer::AmplitudeToRow(0.0f, lane, 100));
                    ++silentColumns;
                }
            }
        }
        if (v.start == 0 && v.end == frames) {
            EXPECT_NEAR(sineColumns, width, 4); // channel 0 spans 1.6, channel 1 0.8
            EXPECT_NEAR(silentColumns, width, 4);
        }
    }
}

TEST(WaveRender, FullScaleSineFillsTheLaneAndVerticalZoomClips)
{
    CComPtr<IAudioData> data = MakeAudio(44100, 1, 44100, [](std::int64_t i, int) {
        return static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 100.0 * double(i) / 44100.0));
    });
    WaveShot shot(44100, 1, 100, 101);
    LaneRows lane = LaneOf(0, 1, 101);
    const int top = lane.top + kLaneInset, bottom = lane.bottom - 1 - kLaneInset;

    shot.Render(data);
    PaintRun r = shot.Painted(50, lane);
    // Half scale reaches half way from the middle to the edges.
    EXPECT_NEAR(r.top, top + (bottom - top) / 4.0, 1.0);
    EXPECT_NEAR(r.bottom, bottom - (bottom - top) / 4.0, 1.0);

    shot.scene.verticalZoomPercent = 400; // 0.5 at 400 % is beyond the lane
    shot.Render(data);
    r = shot.Painted(50, lane);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(WaveRender, SelectionCursorAndUnselectedChannelsAreDrawnWhereTheyBelong)
{
    const std::int64_t frames = 1000;
    CComPtr<IAudioData> data = MakeAudio(1000, 2, frames, [](std::int64_t, int) { return 0.0f; });
    WaveShot shot(frames, 2, 100, 100);
    shot.model.SetSelection(250, 500);
    shot.model.SetCursor(750);
    shot.scene.showCursor = true;
    shot.scene.channelMask = 2; // only the second channel selected
    shot.scene.gridLines = 0;
    shot.scene.markers = {900};
    shot.Render(data);
    const Canvas& canvas = shot.canvas;
    const WaveLook& look = shot.look;
    LaneRows first = LaneOf(0, 2, 100), second = LaneOf(1, 2, 100);
    const int y0 = first.top + 5, y1 = second.top + 5;
    EXPECT_EQ(canvas.At(30, y1), look.selectionBack);
    EXPECT_EQ(canvas.At(30, y0), look.background) << "unselected channel not shaded";
    EXPECT_EQ(canvas.At(20, y1), look.background) << "before the selection";
    EXPECT_EQ(canvas.At(50, y1), look.background) << "the selection ends at frame 500";
    EXPECT_EQ(canvas.At(75, y0), look.cursor);
    EXPECT_EQ(canvas.At(75, y1), look.cursor);
    // A marker is a dotted line: every second row.
    int marked = 0;
    for (int y = 0; y < 100; ++y)
        marked += canvas.At(90, y) == look.marker;
    EXPECT_EQ(marked, 50);
}

TEST(WaveRender, CloseUpJoinsTheSamples)
{
    // Zoomed in to 20 frames over 200 pixels: a ramp becomes a line through
    // the sample points, not isolated columns.
    CComPtr<IAudioData> data = MakeAudio(1000, 1, 100, [](std::int64_t i, int) { return float(i) / 100.0f; });
    WaveShot shot(100, 1, 200, 100);
    shot.model.SetView(40, 60);
    shot.Render(data);
    LaneRows lane = LaneOf(0, 1, 100);
    int painted = 0, last = -1;
    for (int x = 5; x < 195; ++x) {
        PaintRun r = shot.Painted(x, lane);
        if (r.top < 0)
            continue;
        ++painted;
        // The line rises to the right (rows fall).
        if (last >= 0) {
            EXPECT_LE(r.top, last + 1) << x;
        }
        last = r.top;
    }
    EXPECT_EQ(painted, 190);
    EXPECT_NEAR(shot.Painted(100, lane).top, WaveRenderer::AmplitudeToRow(0.5f, lane, 100), 3);
}
