#pragma once
// A plain RGB pixel buffer the displays draw into before it goes to the
// screen in one go: fills and lines are one store per pixel, results are
// exact (no smoothing), and drawing needs no window or display. A pixel is
// one 32-bit word 0x00RRGGBB (the layout cairo calls RGB24), so the buffer
// goes to the screen without a conversion (canvas_blit.h).
#include <cstdint>
#include <vector>

namespace sv::controls {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// From a COLORREF-style value 0x00BBGGRR.
inline Rgb RgbFromColorRef(std::uint32_t c)
{
    return {std::uint8_t(c & 0xFF), std::uint8_t((c >> 8) & 0xFF), std::uint8_t((c >> 16) & 0xFF)};
}

class Canvas {
public:
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // One word 0x00RRGGBB per pixel, rows top to bottom, no padding
    // (Stride() bytes per row).
    std::uint32_t* Data() { return px_.data(); }
    const std::uint32_t* Data() const { return px_.data(); }
    int Stride() const { return width_ * 4; }
    static std::uint32_t Word(Rgb c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b); }

    Rgb At(int x, int y) const;
    void Fill(Rgb c);
    // Rectangle [x0, x1) x [y0, y1), clipped.
    void FillRect(int x0, int y0, int x1, int y1, Rgb c);
    // Vertical run [y0, y1] inclusive at column x, clipped.
    void VLine(int x, int y0, int y1, Rgb c);
    void HLine(int x0, int x1, int y, Rgb c);
    // Every second pixel of a horizontal line.
    void DottedHLine(int x0, int x1, int y, Rgb c);
    void DottedVLine(int x, int y0, int y1, Rgb c);
    // Straight line between two points (inclusive), clipped.
    void Line(int x0, int y0, int x1, int y1, Rgb c);

private:
    std::uint32_t* Row(int y) { return px_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    void Put(int x, int y, std::uint32_t w) { Row(y)[x] = w; }
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> px_;
};

} // namespace sv::controls
