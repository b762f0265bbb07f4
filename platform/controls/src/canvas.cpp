/*
 * Draws fills and lines into an in-memory pixel buffer, cutting them to its edges so that callers
 * may pass coordinates outside it. Resize sets dimensions and storage together, which the row
 * arithmetic of the other methods relies on.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

namespace sv::controls {

void Canvas::Resize(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // This also wipes the old picture: after a resize the canvas is black.
    px_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

Rgb Canvas::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    const std::uint32_t w = px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    return {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)};
}

void Canvas::Fill(Rgb c) { FillRect(0, 0, width_, height_, c); }

void Canvas::FillRect(int x0, int y0, int x1, int y1, Rgb c)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::uint32_t w = Word(c);
    for (int y = y0; y < y1; ++y)
        std::fill(Row(y) + x0, Row(y) + x1, w);
}

void Canvas::VLine(int x, int y0, int y1, Rgb c)
{
    if (x < 0 || x >= width_)
        return;
    if (y1 < y0)
        std::swap(y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    const std::uint32_t w = Word(c);
    std::uint32_t* p = px_.data() + static_cast<std::size_t>(x);
    const std::size_t stride = static_cast<std::size_t>(width_);
    for (int y = y0; y <= y1; ++y)
        p[static_cast<std::size_t>(y) * stride] = w;
}

void Canvas::HLine(int x0, int x1, int y, Rgb c)
{
    if (x1 < x0)
        std::swap(x0, x1);
    // The last column is inclusive here but exclusive in FillRect: 2 to 5 becomes [2, 6).
    FillRect(x0, y, x1 + 1, y + 1, c);
}

void Canvas::DottedHLine(int x0, int x1, int y, Rgb c)
{
    if (y < 0 || y >= height_)
        return;
    if (x1 < x0)
        std::swap(x0, x1);
    // Dots sit on even canvas columns, not counted from x0, so overlapping lines share one
    // pattern: 3 to 8 paints 4, 6 and 8.
    for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x)
        if ((x & 1) == 0)
            Put(x, y, Word(c));
}

void Canvas::DottedVLine(int x, int y0, int y1, Rgb c)
{
    if (x < 0 || x >= width_)
        return;
    if (y1 < y0)
        std::swap(y0, y1);
    for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
        if ((y & 1) == 0)
            Put(x, y, Word(c));
}

// Bresenham's algorithm: err holds the distance from the ideal line in whole numbers and decides
// whether x, y or both move. From (0,0) to (3,1), err starts at 2 and the pixels are (0,0), (1,0),
// (2,1), (3,1).
void Canvas::Line(int x0, int y0, int x1, int y1, Rgb c)
{
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Bounds the walk, which also counts the steps outside the canvas, since clipping is done
    // pixel by pixel.
    for (int guard = 0; guard < 100000; ++guard) {
        if (x0 >= 0 && y0 >= 0 && x0 < width_ && y0 < height_)
            Put(x0, y0, Word(c));
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace sv::controls
