#include "wave_render.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_data.h"

namespace sv::controls {

LaneRows LaneOf(int channel, int channels, int height)
{
    channels = std::max(channels, 1);
    std::int64_t h = std::max(height, 0);
    return {static_cast<int>(h * channel / channels), static_cast<int>(h * (channel + 1) / channels)};
}

int ChannelAtRow(int y, int channels, int height)
{
    if (channels <= 0 || y < 0 || y >= height)
        return -1;
    for (int c = 0; c < channels; ++c) {
        LaneRows l = LaneOf(c, channels, height);
        if (y >= l.top && y < l.bottom)
            return c;
    }
    return -1;
}

int WaveRenderer::AmplitudeToRow(float v, const LaneRows& lane, int zoomPercent)
{
    int top = lane.top + kLaneInset;
    int bottom = lane.bottom - 1 - kLaneInset;
    if (bottom < top)
        return top;
    double mid = (top + bottom) / 2.0;
    double half = (bottom - top) / 2.0;
    double y = mid - double(v) * half * zoomPercent / 100.0;
    y = std::clamp(y, double(top), double(bottom));
    return static_cast<int>(std::lround(y));
}

void WaveRenderer::Render(Canvas& canvas, IAudioData* data, const WaveModel& model, const WaveScene& scene,
                          const WaveLook& look)
{
    const int width = canvas.Width();
    const int height = canvas.Height();
    canvas.Fill(look.background);
    if (width <= 0 || height <= 0 || scene.channels <= 0)
        return;

    const FrameRange view = model.View();
    const FrameRange sel = model.Selection();
    const int channels = scene.channels;

    // Selection shading, lane gaps, zero lines.
    int selX0 = static_cast<int>(std::floor(model.FrameToX(sel.start, width)));
    int selX1 = static_cast<int>(std::ceil(model.FrameToX(sel.end, width)));
    if (sel.Length() > 0 && selX1 == selX0)
        ++selX1;
    for (int c = 0; c < channels; ++c) {
        LaneRows lane = LaneOf(c, channels, height);
        bool active = (scene.channelMask >> c) & 1u;
        if (active && sel.Length() > 0)
            canvas.FillRect(selX0, lane.top, selX1, lane.bottom, look.selectionBack);
        if (c > 0)
            canvas.HLine(0, width - 1, lane.top, look.laneGap);
        int zero = AmplitudeToRow(0.0f, lane, 100);
        canvas.HLine(0, width - 1, zero, look.zeroLine);
    }

    // Waveform.
    if (data && view.Length() > 0) {
        const std::int64_t frames = view.Length();
        const bool sampleMode = frames < width;
        // In sample mode one frame past the view keeps the line going to the edge.
        int cols = sampleMode ? static_cast<int>(std::min(frames + 1, model.Length() - view.start)) : width;
        std::int64_t end = sampleMode ? view.start + cols : view.end;
        if (cols > 0) {
            std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(channels) * 3;
            peaks_.assign(count, 0.0f);
            if (FAILED(data->GetPeaks(view.start, end, cols, peaks_.data(), static_cast<LONG>(count))))
                std::fill(peaks_.begin(), peaks_.end(), 0.0f);
            for (int c = 0; c < channels; ++c) {
                LaneRows lane = LaneOf(c, channels, height);
                bool active = (scene.channelMask >> c) & 1u;
                Rgb peakColour = active ? look.peak : look.inactivePeak;
                Rgb rmsColour = active ? look.rms : look.inactiveRms;
                auto at = [&](int col, int k) {
                    return peaks_[(static_cast<std::size_t>(col) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 3 + static_cast<std::size_t>(k)];
                };
                if (!sampleMode) {
                    for (int x = 0; x < cols; ++x) {
                        float lo = at(x, 0), hi = at(x, 1), rms = at(x, 2);
                        int yHi = AmplitudeToRow(hi, lane, scene.verticalZoomPercent);
                        int yLo = AmplitudeToRow(lo, lane, scene.verticalZoomPercent);
                        canvas.VLine(x, yHi, yLo, peakColour);
                        if (rms > 0.0f) {
                            int rHi = std::max(yHi, AmplitudeToRow(std::min(rms, hi), lane, scene.verticalZoomPercent));
                            int rLo = std::min(yLo, AmplitudeToRow(std::max(-rms, lo), lane, scene.verticalZoomPercent));
                            if (rHi < rLo - 1)
                                canvas.VLine(x, rHi + 1, rLo - 1, rmsColour);
                        }
                    }
                } else {
                    // One frame per column: join the samples, mark them when
                    // they are far enough apart to be told apart.
                    int prevX = 0, prevY = 0;
                    bool dots = double(width) / double(frames) >= 6.0;
                    for (int i = 0; i < cols; ++i) {
                        int x = static_cast<int>(std::lround(model.FrameToX(view.start + i, width) + 0.5 * double(width) / double(frames)));
                        int y = AmplitudeToRow(at(i, 1), lane, scene.verticalZoomPercent);
                        if (i > 0)
                            canvas.Line(prevX, prevY, x, y, peakColour);
                        if (dots)
                            canvas.FillRect(x - 1, y - 1, x + 2, y + 2, peakColour);
                        prevX = x;
                        prevY = y;
                    }
                }
            }
        }
    }

    // Grid lines divide the selection into equal parts.
    if (scene.gridLines > 0 && sel.Length() > 0) {
        for (int g = 1; g <= scene.gridLines; ++g) {
            std::int64_t f = sel.start + sel.Length() * g / (scene.gridLines + 1);
            int x = static_cast<int>(std::lround(model.FrameToX(f, width)));
            for (int c = 0; c < channels; ++c) {
                LaneRows lane = LaneOf(c, channels, height);
                canvas.DottedVLine(x, lane.top, lane.bottom - 1, look.grid);
            }
        }
    }

    for (std::int64_t m : scene.markers) {
        double mx = model.FrameToX(m, width);
        if (mx >= 0 && mx < width)
            canvas.DottedVLine(static_cast<int>(std::lround(mx)), 0, height - 1, look.marker);
    }

    if (scene.showCursor) {
        double cx = model.FrameToX(model.Cursor(), width);
        if (cx >= 0 && cx <= width) {
            int x = std::min(static_cast<int>(std::lround(cx)), width - 1);
            canvas.VLine(x, 0, height - 1, look.cursor);
        }
    }
}

} // namespace sv::controls
