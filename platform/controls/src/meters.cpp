/*
 * Turns blocks of interleaved samples into three displays: level bars, a time readout and a stereo
 * correlation picture. In each control Consume folds a block into a little state, ReadingLocked
 * reports one value of it, and Paint copies what it needs under mutex_ and draws from the copy
 * after letting go. Consume and the methods ending in Locked take no lock themselves, whereas
 * Paint and Animate do. In the level meter and the correlation display, Animate takes over once
 * blocks stop coming: the first lets its bars sink, the second clears at once.
 */
#include "meters.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>

#include "colour.h"
#include "control_window.h"

namespace sv::controls {

namespace {
// Full scale 1.0 gives 0 dB and 0.5 about -6 dB. The cut at 1e-10 is itself -200 dB, so the curve
// has no jump there and log10 never sees zero.
double ToDb(double linear) { return linear > 1e-10 ? 20.0 * std::log10(linear) : -200.0; }
// The bottom of the drawn scale, and also the level below which Animate sets a falling bar to
// zero.
constexpr double kMeterFloorDb = -60.0;
} // namespace

// ---- level meter ---------------------------------------------------------

void CLevelMeterCtrl::Consume(std::int64_t, std::span<const float> samples, int channels)
{
    // A change in the channel count drops all levels, holds and RMS history. The count must not be
    // zero, as the next step divides by it.
    if (levels_.size() != static_cast<std::size_t>(channels))
        levels_.assign(static_cast<std::size_t>(channels), {});
    std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // Without this return an empty block would set every peak to 0.
    if (frames == 0)
        return;
    // At 48000 Hz this is 0.05 * 48000 = 2400 squares. The lower bound of 1 keeps the modulus
    // below from being zero.
    const auto window = static_cast<std::size_t>(std::max(1.0, kRmsSeconds * rate_));
    for (int c = 0; c < channels; ++c) {
        Channel& ch = levels_[static_cast<std::size_t>(c)];
        // A new sample rate changes the window length, so the RMS starts again; peak and hold are
        // kept.
        if (ch.squares.size() != window) {
            ch.squares.assign(window, 0.0f);
            ch.next = ch.filled = 0;
            ch.sum = 0;
        }
        float peak = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            float v = samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            peak = std::max(peak, std::fabs(v));
            float sq = v * v;
            // The new square goes in and the one it overwrites goes out, so the sum needs no pass
            // over the window. Slots not yet used hold zero and take nothing away.
            ch.sum += double(sq) - double(ch.squares[ch.next]);
            ch.squares[ch.next] = sq;
            ch.next = (ch.next + 1) % window;
            ch.filled = std::min(window, ch.filled + 1);
        }
        // Summing and subtracting drifts; start afresh once per window.
        if (ch.next < frames) {
            // The index is below the block length only if it wrapped during this block. With a
            // window of 2400 and blocks of 512, next goes from 2048 to 160, which is less than
            // 512, and the sum is rebuilt.
            ch.sum = 0;
            for (float q : ch.squares)
                ch.sum += q;
        }
        ch.peak = peak;
        // Rounding can leave the sum slightly below zero, and the square root would then be NaN.
        // Dividing by filled gives a correct RMS before the window is full.
        ch.rms = static_cast<float>(std::sqrt(std::max(0.0, ch.sum) / double(std::max<std::size_t>(ch.filled, 1))));
        // The hold is timed in frames consumed, not by the clock: at 48000 Hz it expires after
        // more than 96000 frames. It then drops to the peak of this block, not to zero.
        bool expired = double(frames_ - ch.heldAt) > kHoldSeconds * rate_;
        if (peak >= ch.held || expired) {
            ch.held = peak;
            ch.heldAt = frames_;
        }
    }
    // Advanced after the loop so that all channels of a block use the same time for their holds.
    frames_ += static_cast<std::int64_t>(frames);
}

// Returns true only while some level was still above zero, so a meter at rest reports no change.
bool CLevelMeterCtrl::Animate()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    if (!IdleLocked(now))
        return false;
    const Clock::time_point idleFrom =
        lastBlock_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kIdleSeconds));
    // Counts from the later of the last fall and the start of the idle time. A fallenTo_ left over
    // from an earlier pause therefore cannot cause one big drop.
    const double seconds = std::chrono::duration<double>(now - std::max(fallenTo_, idleFrom)).count();
    fallenTo_ = now;
    // After 0.1 s the fall is 3 dB, a factor of about 0.71.
    const auto factor = static_cast<float>(std::pow(10.0, -kFallDbPerSecond * seconds / 20.0));
    bool changed = false;
    for (Channel& ch : levels_) {
        if (ch.peak <= 0 && ch.rms <= 0 && ch.held <= 0)
            continue;
        changed = true;
        bool shown = false;
        for (float* level : {&ch.peak, &ch.rms, &ch.held}) {
            *level *= factor;
            // Multiplying alone would never reach zero; the snap at the floor ends the fall.
            if (ToDb(*level) < kMeterFloorDb)
                *level = 0;
            shown = shown || *level > 0;
        }
        // Fallen off the scale: the next playback starts its RMS afresh
        // instead of averaging in what played before.
        if (!shown) {
            std::fill(ch.squares.begin(), ch.squares.end(), 0.0f);
            ch.next = ch.filled = 0;
            ch.sum = 0;
        }
    }
    return changed;
}

// Silence reads as -200 dB, not as the -60 dB where the drawn scale ends. While levels_ is empty
// every channel is refused.
HRESULT CLevelMeterCtrl::ReadingLocked(LONG channel, LONG kind, double* value)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= levels_.size())
        return E_INVALIDARG;
    const Channel& ch = levels_[static_cast<std::size_t>(channel)];
    switch (kind) {
    case 0: *value = ToDb(ch.peak); return S_OK;
    case 1: *value = ToDb(ch.rms); return S_OK;
    case 2: *value = ToDb(ch.held); return S_OK;
    default: return E_INVALIDARG;
    }
}

void CLevelMeterCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    std::vector<Channel> levels;
    {
        std::lock_guard lock(mutex_);
        levels = levels_;
        // Before anything played: empty bars for the format's channels.
        if (levels.empty())
            levels.resize(static_cast<std::size_t>(std::max(channels_, 1)));
    }
    if (size.x <= 0 || size.y <= 0)
        return;
    const int n = static_cast<int>(levels.size());
    const int scaleW = 22, top = 4, bottom = size.y - 4;
    const int h = bottom - top;
    // With a width of 60 and two channels each bar is (60 - 26) / 2 - 2 = 15 wide, at x 24 and 41.
    // The minimum of 3 keeps bars visible when there are many channels.
    const int barW = std::max(3, (size.x - scaleW - 4) / n - 2);
    // Maps dB to a pixel row, clamped to the scale. With a height of 108, -12 dB is 0.8 of the 100
    // rows, so row 104 - 80 = 24.
    auto rowOf = [&](double db) {
        double f = std::clamp((db - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
        return bottom - static_cast<int>(f * h);
    };
    dc.SetTextForeground(wxColour(180, 180, 180));
    wxFont font = dc.GetFont();
    font.SetPointSize(7);
    dc.SetFont(font);
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    for (int db : {0, -6, -12, -24, -36, -48}) {
        int y = rowOf(db);
        dc.DrawLine(scaleW - 3, y, scaleW, y);
        dc.DrawText(wxString::Format("%d", db), 1, std::max(0, y - 6));
    }
    for (int c = 0; c < n; ++c) {
        int x = scaleW + 2 + c * (barW + 2);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(45, 45, 45)));
        dc.DrawRectangle(x, top, barW, h);
        // Green to -12 dB, yellow to -3 dB, red above.
        struct Zone {
            double from, to;
            wxColour colour;
        };
        const Zone zones[] = {{kMeterFloorDb, -12, wxColour(60, 200, 80)}, {-12, -3, wxColour(230, 210, 60)},
                              {-3, 0, wxColour(230, 60, 50)}};
        double peakDb = ToDb(levels[static_cast<std::size_t>(c)].peak);
        for (const Zone& z : zones) {
            // Each zone is filled up to the peak or its own top, whichever is lower. A peak of -6
            // dB fills green, half-fills the scale above it in yellow up to -6, and skips red.
            double hi = std::min(peakDb, z.to);
            if (hi <= z.from)
                continue;
            int y0 = rowOf(hi), y1 = rowOf(z.from);
            dc.SetBrush(wxBrush(z.colour));
            dc.DrawRectangle(x, y0, barW, y1 - y0);
        }
        // RMS as a darker core, held peak as a line.
        double rmsDb = ToDb(levels[static_cast<std::size_t>(c)].rms);
        if (rmsDb > kMeterFloorDb) {
            dc.SetBrush(wxBrush(wxColour(30, 120, 50)));
            int y0 = rowOf(rmsDb);
            dc.DrawRectangle(x + barW / 3, y0, std::max(1, barW / 3), bottom - y0);
        }
        double heldDb = ToDb(levels[static_cast<std::size_t>(c)].held);
        if (heldDb > kMeterFloorDb) {
            dc.SetPen(wxPen(heldDb > -0.1 ? wxColour(255, 80, 80) : wxColour(240, 240, 240), 2));
            int y = rowOf(heldDb);
            dc.DrawLine(x, y, x + barW, y);
        }
    }
}

// ---- time display --------------------------------------------------------

HRESULT CTimeDisplayCtrl::SetTextColor(OLE_COLOR colour)
{
    return StoreAndRedraw(fore_, colour, window_);
}

// Only the store is locked; Paint takes mutex_ itself, so the redraw is asked for after the
// release.
HRESULT CTimeDisplayCtrl::SetTimeFormat(LONG format)
{
    if (format < 0 || format > 5)
        return E_INVALIDARG;
    {
        std::lock_guard lock(mutex_);
        format_ = format;
    }
    Redraw();
    return S_OK;
}

void CTimeDisplayCtrl::Consume(std::int64_t position, std::span<const float> samples, int channels)
{
    // The display shows the end of the block: position 48000 with 1024 stereo samples, which are
    // 512 frames, gives 48512.
    position_ = position + static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
}

std::string CTimeDisplayCtrl::TextLocked() const
{
    TimeScale s;
    s.sampleRate = rate_;
    s.format = format_ == 2 ? 0 : format_; // no tempo here: bars read as time
    return FormatTime(position_, s);
}

HRESULT CTimeDisplayCtrl::ReadingLocked(LONG, LONG kind, double* value)
{
    if (kind != 0)
        return E_INVALIDARG;
    *value = double(position_);
    return S_OK;
}

void CTimeDisplayCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text = TextLocked();
    }
    wxString t = wxString::FromUTF8(text);
    // The largest font that fits.
    wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).Bold());
    // Tries heights downwards in steps of 2, for example 34, 32 and so on for a control 40 high,
    // until the text leaves 6 pixels free. If none fits, the smallest size tried stays in use.
    for (int px = std::max(8, size.y - 6); px >= 8; px -= 2) {
        font.SetPixelSize(wxSize(0, px));
        dc.SetFont(font);
        if (dc.GetTextExtent(t).x <= size.x - 6)
            break;
    }
    wxSize ts = dc.GetTextExtent(t);
    dc.SetTextForeground(ColourFromRef(fore_));
    dc.DrawText(t, (size.x - ts.x) / 2, (size.y - ts.y) / 2);
}

// ---- phase correlation ---------------------------------------------------

void CPhaseCorrelationCtrl::Consume(std::int64_t, std::span<const float> samples, int channels)
{
    std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // About a third of a second of memory.
    const double keep = std::exp(-1.0 / (0.3 * std::max<LONG>(rate_, 1)));
    // The picture shows the latest block only, while the sums below carry on from block to block.
    recent_.clear();
    for (std::size_t i = 0; i < frames; ++i) {
        float l = samples[i * static_cast<std::size_t>(channels)];
        // Mono is treated as two equal channels, so any audible mono signal correlates at +1.
        // Channels after the second are ignored.
        float r = channels > 1 ? samples[i * static_cast<std::size_t>(channels) + 1] : l;
        // Each frame fades older ones by keep, so their weight falls to 1/e after 0.3 s, or 14400
        // frames at 48000 Hz.
        lr_ = lr_ * keep + double(l) * r;
        ll_ = ll_ * keep + double(l) * l;
        rr_ = rr_ * keep + double(r) * r;
        // Two floats go in per frame, so at most the first 1024 frames of a block are kept.
        if (recent_.size() < 2048) {
            recent_.push_back(l);
            recent_.push_back(r);
        }
    }
}

bool CPhaseCorrelationCtrl::Animate()
{
    std::lock_guard lock(mutex_);
    // Once cleared, the state meets the second condition, so the change is reported a single time
    // per pause.
    if (!IdleLocked(std::chrono::steady_clock::now()) || (recent_.empty() && ll_ == 0 && rr_ == 0))
        return false;
    lr_ = ll_ = rr_ = 0;
    recent_.clear();
    return true;
}

double CPhaseCorrelationCtrl::CorrelationLocked() const
{
    // Equal channels give +1 and inverted ones -1. If either is silent the product is zero, and 0
    // is returned instead of dividing by it. The clamp takes off rounding beyond the ends.
    double d = std::sqrt(ll_ * rr_);
    return d > 1e-12 ? std::clamp(lr_ / d, -1.0, 1.0) : 0.0;
}

HRESULT CPhaseCorrelationCtrl::ReadingLocked(LONG, LONG kind, double* value)
{
    if (kind != 0)
        return E_INVALIDARG;
    *value = CorrelationLocked();
    return S_OK;
}

std::string CPhaseCorrelationCtrl::TextLocked() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.2f", CorrelationLocked());
    return buf;
}

void CPhaseCorrelationCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    double corr;
    std::vector<float> pts;
    {
        std::lock_guard lock(mutex_);
        corr = CorrelationLocked();
        pts = recent_;
    }
    const int barH = 14;
    // The picture is a square that leaves room for the bar and a small gap: 80 by 80 gives min(80,
    // 62) = 62.
    const int side = std::max(0, std::min(size.x, size.y - barH - 4));
    const int cx = size.x / 2, cy = side / 2;
    // Goniometer: mid up, side across.
    dc.SetPen(wxPen(wxColour(70, 70, 70)));
    dc.DrawLine(cx - side / 2, cy, cx + side / 2, cy);
    dc.DrawLine(cx, 0, cx, side);
    dc.SetPen(wxPen(ColourFromRef(fore_)));
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
        double l = pts[i], r = pts[i + 1];
        // The factor 0.7071 turns the left/right axes by 45 degrees. Equal channels fall on the
        // vertical line, opposite ones on the horizontal, and a louder right channel moves the
        // point to the right.
        int x = cx + static_cast<int>((r - l) * 0.7071 * side / 2);
        int y = cy - static_cast<int>((l + r) * 0.7071 * side / 2);
        dc.DrawPoint(x, y);
    }
    // Correlation bar from -1 to +1.
    int y = size.y - barH - 1;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(45, 45, 45)));
    dc.DrawRectangle(2, y, size.x - 4, barH);
    int mid = size.x / 2;
    // With a width of 80 and a correlation of 0.5 the bar runs from 40 to 58. Negative values run
    // to the left, hence the min and abs below, and zero still draws one pixel.
    int x = mid + static_cast<int>(corr * (size.x - 8) / 2);
    dc.SetBrush(wxBrush(corr < 0 ? wxColour(230, 60, 50) : wxColour(60, 200, 80)));
    dc.DrawRectangle(std::min(mid, x), y + 2, std::max(1, std::abs(x - mid)), barH - 4);
    dc.SetPen(wxPen(wxColour(200, 200, 200)));
    dc.DrawLine(mid, y, mid, y + barH);
}

} // namespace sv::controls
