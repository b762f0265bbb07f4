#pragma once
// Drawing of the wave display into a canvas: per channel lane the envelope
// (minimum to maximum per pixel column, RMS inside), or the samples joined
// by lines when a pixel is wider than a frame; the selection shaded in the
// selected channels, grid lines across the selection, the zero line and the
// play cursor.
//
// The envelope comes from IAudioData::GetPeaks with one column per pixel:
// its cost follows the width, not the frames shown, so a full window of a
// three-hour recording costs the same as one of a second. It is drawn row by
// row, every pixel written once.
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "wave_model.h"

struct IAudioData;

namespace sv::controls {

struct WaveLook {
    Rgb background{255, 255, 255};
    Rgb selectionBack{200, 214, 240};
    Rgb peak{32, 64, 140};
    Rgb rms{88, 128, 208};
    Rgb inactivePeak{150, 150, 160};
    Rgb inactiveRms{185, 185, 195};
    Rgb zeroLine{170, 170, 170};
    Rgb laneGap{225, 225, 232};
    Rgb grid{110, 110, 140};
    Rgb cursor{200, 30, 30};
    Rgb marker{200, 90, 20};
};

struct WaveScene {
    int channels = 0;
    std::uint32_t channelMask = 0;
    int verticalZoomPercent = 100;
    int gridLines = 0;
    bool showCursor = true;
    // Marker positions (frames) drawn as dotted lines through every lane.
    std::vector<std::int64_t> markers;
};

// Pixel rows of a channel's lane in a height of `height` rows: the lane is
// [top, bottom) and its waveform area is inset by kLaneInset rows.
struct LaneRows {
    int top = 0;
    int bottom = 0;
};
inline constexpr int kLaneInset = 2;
LaneRows LaneOf(int channel, int channels, int height);
// Channel under a pixel row, -1 outside every lane.
int ChannelAtRow(int y, int channels, int height);

// Rows of the envelope in each pixel column of a lane: the peak colour over
// [top, bottom], the RMS colour over [rmsTop, rmsBottom] (empty when
// rmsTop > rmsBottom).
struct EnvelopeRows {
    std::vector<std::int32_t> top, bottom, rmsTop, rmsBottom;
};

class WaveRenderer {
public:
    // Draws the whole canvas. data may be null (background only).
    void Render(Canvas& canvas, IAudioData* data, const WaveModel& model, const WaveScene& scene,
                const WaveLook& look = {});
    // Row of an amplitude (full scale +-1) in a lane.
    static int AmplitudeToRow(float v, const LaneRows& lane, int zoomPercent);

private:
    // The envelope, background and lines of every lane in one pass (a view
    // of at least one frame per column).
    void RenderEnvelope(Canvas& canvas, IAudioData* data, const WaveModel& model, const WaveScene& scene,
                        const WaveLook& look, int selX0, int selX1);
    // Grid lines, markers and the cursor over what is drawn.
    static void DrawOverlays(Canvas& canvas, const WaveModel& model, const WaveScene& scene, const WaveLook& look);

    std::vector<float> peaks_;
    EnvelopeRows env_;
    std::vector<std::uint32_t> rowBase_, rowLine_;
};

} // namespace sv::controls
