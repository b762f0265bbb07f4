#pragma once
// A plain RGB pixel buffer the displays draw into before it goes to the
// screen in one go: fills and lines are a few stores per pixel, results
// are exact (no smoothing), and drawing needs no window or display.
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
    // Three bytes per pixel, rows top to bottom, no padding.
    std::uint8_t* Data() { return rgb_.data(); }
    const std::uint8_t* Data() const { return rgb_.data(); }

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
    void Put(int x, int y, Rgb c)
    {
        std::uint8_t* p = &rgb_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgb_;
};

} // namespace sv::controls
