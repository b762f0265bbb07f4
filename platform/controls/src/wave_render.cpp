/*
 * Turns peak data and a WaveModel's ranges into pixels, one horizontal lane per channel. Render
 * picks one of two paths by comparing the frames in view with the canvas width: RenderEnvelope
 * composes whole pixel rows, while a closer zoom fills the background and then joins single
 * samples by lines. Both paths get their lanes from LaneOf and their rows from AmplitudeToRow, and
 * both finish with DrawOverlays, which has to run last to stay visible. The peak and row buffers
 * are members reused from one call to the next, so one renderer cannot serve two Render calls at
 * once.
 */
#include "wave_render.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_data.h"

namespace sv::controls {

LaneRows LaneOf(int channel, int channels, int height)
{
    channels = std::max(channels, 1);
    // 64 bits wide, so that the products below do not overflow an int.
    std::int64_t h = std::max(height, 0);
    // A lane's bottom is computed just like the next lane's top, so lanes meet without gaps or
    // overlap and the last ends at height. 100 rows for 3 channels give 0 .. 33, 33 .. 66 and 66
    // .. 100.
    return {static_cast<int>(h * channel / channels), static_cast<int>(h * (channel + 1) / channels)};
}

int ChannelAtRow(int y, int channels, int height)
{
    if (channels <= 0 || y < 0 || y >= height)
        return -1;
    // Searching the lanes, rather than inverting the division, keeps the answer in step with
    // LaneOf's rounding. Lanes left without rows, when channels outnumber rows, never match.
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
    // A lane of fewer than five rows has nothing left between its insets.
    if (bottom < top)
        return top;
    double mid = (top + bottom) / 2.0;
    double half = (bottom - top) / 2.0;
    // Rows count downwards, so a positive amplitude is subtracted. In a lane of rows 0 .. 100 the
    // area is 2 .. 97 and mid 49.5: amplitude 1 gives row 2, and so does 0.5 at 200 percent.
    // Louder values stick to the area's edge.
    double y = mid - double(v) * half * zoomPercent / 100.0;
    y = std::clamp(y, double(top), double(bottom));
    return static_cast<int>(std::lround(y));
}

namespace {

// One row of a lane: the row's background (base), with the envelope's peak
// colour where the row lies in a column's [top, bottom] and its RMS colour
// where it lies in [rmsTop, rmsBottom]. The choices are masks, not
// branches, so the loop compiles to vector compares and blends.
void ComposeRow(std::uint32_t* out, const std::uint32_t* base, const EnvelopeRows& env, int width, int y,
                std::uint32_t peak, std::uint32_t rms)
{
    const std::int32_t* top = env.top.data();
    const std::int32_t* bottom = env.bottom.data();
    const std::int32_t* rmsTop = env.rmsTop.data();
    const std::int32_t* rmsBottom = env.rmsBottom.data();
    for (int x = 0; x < width; ++x) {
        // 0u - 1 sets all bits and 0u - 0 none, so the comparison becomes a mask that picks either
        // colour whole. The plain & evaluates both comparisons without a branch.
        const std::uint32_t inPeak = 0u - (std::uint32_t(top[x] <= y) & std::uint32_t(y <= bottom[x]));
        const std::uint32_t inRms = 0u - (std::uint32_t(rmsTop[x] <= y) & std::uint32_t(y <= rmsBottom[x]));
        const std::uint32_t v = (base[x] & ~inPeak) | (peak & inPeak);
        // Applied after the peak colour, so RMS wins where both cover the row.
        out[x] = (v & ~inRms) | (rms & inRms);
    }
}

} // namespace

void WaveRenderer::Render(Canvas& canvas, IAudioData* data, const WaveModel& model, const WaveScene& scene,
                          const WaveLook& look)
{
    const int width = canvas.Width();
    const int height = canvas.Height();
    if (width <= 0 || height <= 0 || scene.channels <= 0) {
        canvas.Fill(look.background);
        return;
    }

    const FrameRange view = model.View();
    const FrameRange sel = model.Selection();
    const int channels = scene.channels;
    // Rounding outwards covers partly selected columns: 10.2 to 10.6 becomes 10 to 11, one column.
    // Both values may lie outside the canvas when the selection is out of view.
    int selX0 = static_cast<int>(std::floor(model.FrameToX(sel.start, width)));
    int selX1 = static_cast<int>(std::ceil(model.FrameToX(sel.end, width)));
    if (sel.Length() > 0 && selX1 == selX0)
        ++selX1;

    // A view with at least a frame per column is drawn row by row in one
    // pass (background, selection, lines and envelope together): drawing
    // the envelope column by column touches a new cache line per pixel.
    if (data && view.Length() >= width) {
        RenderEnvelope(canvas, data, model, scene, look, selX0, selX1);
        DrawOverlays(canvas, model, scene, look);
        return;
    }

    canvas.Fill(look.background);
    // Selection shading, lane gaps, zero lines.
    for (int c = 0; c < channels; ++c) {
        LaneRows lane = LaneOf(c, channels, height);
        bool active = (scene.channelMask >> c) & 1u;
        if (active && sel.Length() > 0)
            canvas.FillRect(selX0, lane.top, selX1, lane.bottom, look.selectionBack);
        if (c > 0)
            canvas.HLine(0, width - 1, lane.top, look.laneGap);
        // Zero amplitude falls on the middle row at any zoom, so the scene's zoom is not needed.
        int zero = AmplitudeToRow(0.0f, lane, 100);
        canvas.HLine(0, width - 1, zero, look.zeroLine);
    }

    // Fewer frames than columns: the samples joined by lines.
    if (data && view.Length() > 0) {
        const std::int64_t frames = view.Length();
        // One frame past the view keeps the line going to the edge.
        int cols = static_cast<int>(std::min(frames + 1, model.Length() - view.start));
        std::int64_t end = view.start + cols;
        if (cols > 0) {
            // Three floats per channel in each column: minimum, maximum and RMS, with the channels
            // of one column side by side.
            std::size_t count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(channels) * 3;
            peaks_.assign(count, 0.0f);
            // A failed call may have written part of the buffer, so it is cleared again and the
            // lanes show a flat line.
            if (FAILED(data->GetPeaks(view.start, end, cols, peaks_.data(), static_cast<LONG>(count))))
                std::fill(peaks_.begin(), peaks_.end(), 0.0f);
            for (int c = 0; c < channels; ++c) {
                LaneRows lane = LaneOf(c, channels, height);
                bool active = (scene.channelMask >> c) & 1u;
                Rgb peakColour = active ? look.peak : look.inactivePeak;
                auto at = [&](int col, int k) {
                    return peaks_[(static_cast<std::size_t>(col) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 3 + static_cast<std::size_t>(k)];
                };
                // One frame per column: join the samples, mark them when
                // they are far enough apart to be told apart.
                int prevX = 0, prevY = 0;
                // 100 frames across 600 pixels are 6 pixels apart and get dots; 101 frames do not.
                bool dots = double(width) / double(frames) >= 6.0;
                for (int i = 0; i < cols; ++i) {
                    // Half a frame's width puts the sample in the middle of its span. With 10
                    // frames across 400 pixels they sit at 20, 60 and so on; the extra frame at
                    // 420 carries the line over the right edge.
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

    DrawOverlays(canvas, model, scene, look);
}

void WaveRenderer::RenderEnvelope(Canvas& canvas, IAudioData* data, const WaveModel& model, const WaveScene& scene,
                                  const WaveLook& look, int selX0, int selX1)
{
    const int width = canvas.Width();
    const int height = canvas.Height();
    const int channels = scene.channels;
    const FrameRange view = model.View();
    const FrameRange sel = model.Selection();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * 3;
    peaks_.assign(count, 0.0f);
    if (FAILED(data->GetPeaks(view.start, view.end, width, peaks_.data(), static_cast<LONG>(count))))
        std::fill(peaks_.begin(), peaks_.end(), 0.0f);
    const std::size_t w = static_cast<std::size_t>(width);
    // Resized without clearing, since the loop below writes every column again for each lane.
    env_.top.resize(w);
    env_.bottom.resize(w);
    env_.rmsTop.resize(w);
    env_.rmsBottom.resize(w);
    rowBase_.resize(w);
    rowLine_.resize(w);
    const std::uint32_t background = Canvas::Word(look.background);
    for (int c = 0; c < channels; ++c) {
        const LaneRows lane = LaneOf(c, channels, height);
        const bool active = (scene.channelMask >> c) & 1u;
        const int zoom = scene.verticalZoomPercent;
        for (int x = 0; x < width; ++x) {
            const float* p = &peaks_[(static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 3];
            const float lo = p[0], hi = p[1], rms = p[2];
            const int yHi = AmplitudeToRow(hi, lane, zoom);
            const int yLo = AmplitudeToRow(lo, lane, zoom);
            const std::size_t i = static_cast<std::size_t>(x);
            // Ordered by row, so the range stays valid even if the minimum comes back above the
            // maximum.
            env_.top[i] = std::min(yHi, yLo);
            env_.bottom[i] = std::max(yHi, yLo);
            env_.rmsTop[i] = 1;
            env_.rmsBottom[i] = 0; // no RMS band
            if (rms > 0.0f) {
                // The RMS level is limited to the column's own peaks, so the band cannot leave the
                // envelope, even when all its samples lie on one side of zero.
                const int rHi = std::max(yHi, AmplitudeToRow(std::min(rms, hi), lane, zoom));
                const int rLo = std::min(yLo, AmplitudeToRow(std::max(-rms, lo), lane, zoom));
                // One row of peak colour stays visible above and below the band. In rows 0 .. 100
                // at 100 percent, peaks of 1 and -1 with RMS 0.5 give rHi 26 and rLo 73, so the
                // band is 27 .. 72. With no row left between them there is no band.
                if (rHi < rLo - 1) {
                    env_.rmsTop[i] = rHi + 1;
                    env_.rmsBottom[i] = rLo - 1;
                }
            }
        }
        // The lane's background row: the selection shaded in active lanes.
        std::fill(rowBase_.begin(), rowBase_.end(), background);
        if (active && sel.Length() > 0) {
            // The fill below writes through iterators, so columns outside the canvas have to be
            // cut off first.
            const int x0 = std::clamp(selX0, 0, width), x1 = std::clamp(selX1, 0, width);
            if (x0 < x1)
                std::fill(rowBase_.begin() + x0, rowBase_.begin() + x1, Canvas::Word(look.selectionBack));
        }
        const std::uint32_t peak = Canvas::Word(active ? look.peak : look.inactivePeak);
        const std::uint32_t rmsColour = Canvas::Word(active ? look.rms : look.inactiveRms);
        const int zero = AmplitudeToRow(0.0f, lane, 100);
        // The lanes together cover every row, which is why this path needs no fill of the canvas
        // beforehand.
        for (int y = lane.top; y < lane.bottom; ++y) {
            const std::uint32_t* base = rowBase_.data();
            // The lane gap and the zero line run across the whole row.
            if ((c > 0 && y == lane.top) || y == zero) {
                // The gap colour wins if both lines fall on one row. This row replaces the
                // selection shading, and the envelope is still composed over it.
                std::fill(rowLine_.begin(), rowLine_.end(), Canvas::Word(c > 0 && y == lane.top ? look.laneGap : look.zeroLine));
                base = rowLine_.data();
            }
            // Relies on canvas rows lying exactly w words apart.
            ComposeRow(canvas.Data() + static_cast<std::size_t>(y) * w, base, env_, width, y, peak, rmsColour);
        }
    }
}

void WaveRenderer::DrawOverlays(Canvas& canvas, const WaveModel& model, const WaveScene& scene, const WaveLook& look)
{
    const int width = canvas.Width();
    const int height = canvas.Height();
    const int channels = scene.channels;
    const FrameRange sel = model.Selection();
    // Grid lines divide the selection into equal parts.
    if (scene.gridLines > 0 && sel.Length() > 0) {
        for (int g = 1; g <= scene.gridLines; ++g) {
            // Lines fall inside the selection, not on its ends: 3 lines over frames 0 .. 100 stand
            // at 25, 50 and 75.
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
        // A cursor at the very end of the view maps to width itself, so that value is accepted and
        // moved into the last column: 400 becomes 399 on a canvas 400 wide.
        if (cx >= 0 && cx <= width) {
            int x = std::min(static_cast<int>(std::lround(cx)), width - 1);
            canvas.VLine(x, 0, height - 1, look.cursor);
        }
    }
}

} // namespace sv::controls
