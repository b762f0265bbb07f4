/*
 * Turns a block of 8-bit levels into a palette bitmap that can be drawn and read back. Create
 * fills in the bitmap header, appends 256 colours from BuildPalette and passes both with the
 * pixels to SetBitmap. GetPixel later returns the stored level, not a colour, so a caller can
 * convert it back to an amplitude.
 */
#include "effectsanalysis/ColorMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/types.h"

namespace {

// Gaussian density of x with mean m and deviation s.
double Gauss(double x, double m, double s)
{
    const double pi = 3.14159265358979323846;
    return std::exp(-(x - m) * (x - m) / (2.0 * s * s)) / (s * std::sqrt(2.0 * pi));
}

// Clamping comes first because converting a double outside the byte range is undefined.
BYTE ToByte(double v) { return static_cast<BYTE>(std::clamp(v, 0.0, 255.0)); }

} // namespace

void CColorMap::BuildPalette(int palette, RGBQUAD entries[256])
{
    // An unknown palette number, for instance from a stored setting, falls back to palette 0.
    if (palette < 0 || palette >= kPaletteCount)
        palette = 0;
    for (int i = 0; i < 256; ++i) {
        RGBQUAD& e = entries[i];
        e.rgbReserved = 0;
        switch (palette) {
        case 0: {
            // A wavelength from 450 nm (entry 0) up to 699 nm (entry 255).
            const double wavelength = 450.0 + 250.0 * i / 256.0;
            e.rgbRed = ToByte(5512.5 * Gauss(wavelength, 440.0, 228.6) + 49612.5 * Gauss(wavelength, 590.0, 81.0));
            // Each weight is divided by the deviation inside Gauss, so green peaks near 33750 /
            // (64.08 * 2.5066) = 210, at entry 102.
            e.rgbGreen = ToByte(33750.0 * Gauss(wavelength, 550.0, 64.08));
            e.rgbBlue = ToByte(11250.0 * Gauss(wavelength, 450.0, 35.91));
            break;
        }
        // Dividing by 256 makes the ramp end at 254 rather than 255; the inverted ramp below runs
        // from 255 down to 1.
        case 1: e.rgbRed = e.rgbGreen = e.rgbBlue = static_cast<BYTE>(255 * i / 256); break;
        case 2: e.rgbRed = e.rgbGreen = e.rgbBlue = static_cast<BYTE>(255 - 255 * i / 256); break;
        default:
            // A tinted ramp whose last entry is 254, 229, 199.
            e.rgbRed = static_cast<BYTE>(255 * i / 256);
            e.rgbGreen = static_cast<BYTE>(230 * i / 256);
            e.rgbBlue = static_cast<BYTE>(200 * i / 256);
            break;
        }
    }
}

void CColorMap::BuildPalette(RGBQUAD entries[256]) const { BuildPalette(m_nPalette, entries); }

// The pixels must hold height rows of GetRowBytes(width) bytes each. Returns false for an empty
// size, null pixels or a resource failure.
bool CColorMap::Create(int palette, int width, int height, const BYTE* pixels)
{
    if (width < 1 || height < 1 || !pixels)
        return false;
    m_nPalette = (palette < 0 || palette >= kPaletteCount) ? 0 : palette;
    m_header = BITMAPINFOHEADER{};
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_header.biWidth = width;
    // A positive height means a bottom-up bitmap: the first row of pixels is the lowest on screen.
    m_header.biHeight = height;
    m_header.biPlanes = 1;
    m_header.biBitCount = 8;
    m_header.biCompression = BI_RGB;
    m_pBitmapInfo.assign(kBitmapInfoBytes, 0);
    std::memcpy(m_pBitmapInfo.data(), &m_header, sizeof(m_header));
    RGBQUAD colours[256];
    BuildPalette(colours);
    // The colour table has to follow the header directly, as BITMAPINFO requires.
    std::memcpy(m_pBitmapInfo.data() + sizeof(m_header), colours, sizeof(colours));
    try {
        return SetBitmap(reinterpret_cast<const BITMAPINFO*>(m_pBitmapInfo.data()), pixels) != FALSE;
    } catch (const CResourceException&) {
        return false;
    }
}

// Coordinates outside the image are clamped to its edge, and row 0 is the first stored row, hence
// the bottom one. An empty map reads as 0.
BYTE CColorMap::GetPixel(int x, int y) const
{
    const int width = GetWidth(), height = GetHeight();
    const std::vector<BYTE>& bits = GetBits();
    if (width < 1 || height < 1 || bits.empty())
        return 0;
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(GetRowBytes(width)) + static_cast<size_t>(x);
    return index < bits.size() ? bits[index] : 0;
}
