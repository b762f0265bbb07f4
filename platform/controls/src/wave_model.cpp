/*
 * Keeps a visible range, a selection and a cursor consistent with a content length, all in frames,
 * and maps the visible range to pixel columns. Positions are clamped against length_, so a new
 * length has to be stored before they are fitted to it. Zoom steps work out a new range and leave
 * the final widening and shifting to SetView. The visible range stays at least MinVisible() frames
 * long.
 */
#include "wave_model.h"

#include <algorithm>
#include <cmath>

#include "common/RateScale.h"

namespace sv::controls {

void WaveModel::Reset(std::int64_t length)
{
    length_ = std::max<std::int64_t>(0, length);
    sel_ = {};
    cursor_ = 0;
    view_ = {0, length_};
}

void WaveModel::SetLength(std::int64_t length)
{
    length = std::max<std::int64_t>(0, length);
    // Compared with the old length, so this has to come before length_ changes. An empty model has
    // view 0 .. 0 and length 0, which counts as whole, so its first content appears in full.
    bool whole = view_.start == 0 && view_.end == length_;
    length_ = length;
    if (whole) {
        view_ = {0, length_};
    } else {
        SetView(view_.start, view_.end);
    }
    sel_.start = Clamp(sel_.start);
    sel_.end = Clamp(sel_.end);
    cursor_ = Clamp(cursor_);
}

void WaveModel::Resample(std::int64_t length, std::int64_t rateBefore, std::int64_t rateAfter)
{
    auto scale = [&](std::int64_t frames) { return ScaleFramesToRate(frames, rateBefore, rateAfter); };
    const bool whole = view_.start == 0 && view_.end == length_;
    const FrameRange sel{scale(sel_.start), scale(sel_.end)};
    const FrameRange view{scale(view_.start), scale(view_.end)};
    const std::int64_t cursor = scale(cursor_);
    length_ = std::max<std::int64_t>(0, length);
    if (whole)
        view_ = {0, length_};
    else
        SetView(view.start, view.end);
    // Clamp uses the new length_ here, which pulls back a position scaled past the new end.
    sel_ = {Clamp(sel.start), Clamp(sel.end)};
    cursor_ = Clamp(cursor);
}

void WaveModel::SetSelectionStart(std::int64_t start)
{
    sel_.start = Clamp(start);
    if (sel_.end < sel_.start)
        sel_.end = sel_.start;
}

void WaveModel::SetSelectionEnd(std::int64_t end)
{
    sel_.end = Clamp(end);
    if (sel_.end < sel_.start)
        sel_.start = sel_.end;
}

void WaveModel::SetSelection(std::int64_t a, std::int64_t b)
{
    if (b < a)
        std::swap(a, b);
    sel_ = {Clamp(a), Clamp(b)};
}

void WaveModel::SetCursor(std::int64_t cursor) { cursor_ = Clamp(cursor); }

void WaveModel::FixView()
{
    // Widen a too short range, first to the right, then to the left.
    std::int64_t need = MinVisible() - view_.Length();
    if (need > 0) {
        view_.end = std::min(length_, view_.end + need);
        // Near the end of the content the start gives way: with 100 frames, 95 .. 100 becomes 90
        // .. 100.
        view_.start = std::max<std::int64_t>(0, view_.end - MinVisible());
    }
}

void WaveModel::SetViewStart(std::int64_t start)
{
    view_.start = Clamp(start);
    if (view_.end < view_.start)
        view_.end = view_.start;
    FixView();
}

void WaveModel::SetViewEnd(std::int64_t end)
{
    view_.end = Clamp(end);
    if (view_.end < view_.start)
        view_.start = view_.end;
    // Widen to the left first: the end was asked for.
    std::int64_t need = MinVisible() - view_.Length();
    if (need > 0) {
        view_.start = std::max<std::int64_t>(0, view_.start - need);
        view_.end = std::min(length_, view_.start + MinVisible());
    }
}

void WaveModel::SetView(std::int64_t a, std::int64_t b)
{
    if (b < a)
        std::swap(a, b);
    std::int64_t len = std::min(b - a, length_);
    // MinVisible() is at most length_, so the shift below cannot make a negative. With 100 frames,
    // SetView(95, 97) gets len 10, then a = 90.
    len = std::max(len, MinVisible());
    if (a < 0)
        a = 0;
    if (a + len > length_)
        a = length_ - len;
    view_ = {a, a + len};
}

std::int64_t WaveModel::ZoomAnchor() const
{
    if (cursor_ >= view_.start && cursor_ <= view_.end)
        return cursor_;
    return view_.start + view_.Length() / 2;
}

bool WaveModel::ZoomIn(std::int64_t anchor)
{
    std::int64_t len = view_.Length();
    // 15 frames shrink to 10, not 7; at 10 the target equals len and nothing changes.
    std::int64_t target = std::max(len / 2, MinVisible());
    if (target >= len)
        return false;
    ZoomTo(anchor, target);
    return true;
}

void WaveModel::ZoomTo(std::int64_t anchor, std::int64_t target)
{
    // Keep the anchor at the same relative place on screen.
    const std::int64_t len = view_.Length();
    anchor = std::clamp(anchor, view_.start, view_.end);
    double rel = len > 0 ? double(anchor - view_.start) / double(len) : 0.5;
    // With view 100 .. 200, anchor 120 and target 50, rel is 0.2 and start 110: the anchor is
    // still a fifth of the way in. Near the ends SetView may shift this.
    std::int64_t start = anchor - static_cast<std::int64_t>(std::llround(rel * double(target)));
    SetView(start, start + target);
}

bool WaveModel::ZoomOut(std::int64_t anchor)
{
    std::int64_t len = view_.Length();
    if (len >= length_)
        return false;
    // The last step lands exactly on the full length: 60 of 100 frames go to 100, not 120.
    std::int64_t target = len > length_ / 2 ? length_ : len * 2;
    ZoomTo(anchor, target);
    return true;
}

bool WaveModel::Scroll(std::int64_t delta)
{
    FrameRange before = view_;
    std::int64_t len = view_.Length();
    std::int64_t start = std::clamp(view_.start + delta, std::int64_t{0}, std::max<std::int64_t>(0, length_ - len));
    view_ = {start, start + len};
    return !(before == view_);
}

double WaveModel::FrameToX(std::int64_t frame, int width) const
{
    // At least 1, so an empty view does not divide by zero.
    std::int64_t len = std::max<std::int64_t>(1, view_.Length());
    return double(frame - view_.start) * double(width) / double(len);
}

std::int64_t WaveModel::XToFrame(double x, int width) const
{
    if (width <= 0)
        return view_.start;
    std::int64_t len = view_.Length();
    double f = double(view_.start) + x * double(len) / double(width);
    return Clamp(static_cast<std::int64_t>(std::llround(f)));
}

} // namespace sv::controls
