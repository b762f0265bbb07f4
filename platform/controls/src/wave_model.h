#pragma once
// The arithmetic of the wave display, kept apart from drawing so that it can
// be tested without a window: selection and visible range in frames, their
// clamping, zoom steps and the mapping between frames and pixel columns.
#include <cstdint>

namespace sv::controls {

struct FrameRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t Length() const { return end - start; }
    friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

class WaveModel {
public:
    // New content length: the view shows everything when it did before (or
    // when nothing was shown), otherwise it is fitted into the new length;
    // selection and cursor are clamped.
    void SetLength(std::int64_t length);
    // The content was converted from rateBefore to rateAfter (both above 0)
    // and is now `length` frames long: selection, cursor and visible range
    // keep their times; a view that showed everything still does.
    void Resample(std::int64_t length, std::int64_t rateBefore, std::int64_t rateAfter);
    // Content replaced: whole view, empty selection at 0, cursor 0.
    void Reset(std::int64_t length);
    std::int64_t Length() const { return length_; }

    const FrameRange& Selection() const { return sel_; }
    const FrameRange& View() const { return view_; }
    std::int64_t Cursor() const { return cursor_; }

    // Start after end pulls the end along; both clamped into [0, length].
    void SetSelectionStart(std::int64_t start);
    void SetSelectionEnd(std::int64_t end);
    // Ordered and clamped.
    void SetSelection(std::int64_t a, std::int64_t b);
    void SetCursor(std::int64_t cursor);
    void SetViewStart(std::int64_t start);
    void SetViewEnd(std::int64_t end);
    // Sets a whole visible range: ordered, moved inside [0, length] keeping
    // its length where possible, widened to the minimum visible length.
    void SetView(std::int64_t a, std::int64_t b);

    // Zoom by a factor of two around anchor (a frame); false when nothing
    // changes (at the limits).
    bool ZoomIn(std::int64_t anchor);
    bool ZoomOut(std::int64_t anchor);
    // The anchor zooms use: the cursor when visible, else the view's middle.
    std::int64_t ZoomAnchor() const;
    // Moves the view by delta frames, kept inside the content.
    bool Scroll(std::int64_t delta);

    // Pixel column of a frame in a width of `width` pixels (may lie outside
    // 0 .. width for frames outside the view).
    double FrameToX(std::int64_t frame, int width) const;
    // Frame at a pixel column, clamped into [0, length].
    std::int64_t XToFrame(double x, int width) const;

    static constexpr std::int64_t kMinVisible = 10;

private:
    // Shows `target` frames around `anchor`, which keeps its place on screen.
    void ZoomTo(std::int64_t anchor, std::int64_t target);
    std::int64_t Clamp(std::int64_t v) const { return v < 0 ? 0 : (v > length_ ? length_ : v); }
    std::int64_t MinVisible() const { return length_ < kMinVisible ? length_ : kMinVisible; }
    void FixView();

    std::int64_t length_ = 0;
    FrameRange sel_;
    FrameRange view_;
    std::int64_t cursor_ = 0;
};

} // namespace sv::controls
