// Colour maps: the four computed palettes at their known entries, the
// bottom-up layout with 4-byte rows, clamped pixel reads.
#include <gtest/gtest.h>

#include <vector>

#include "effectsanalysis/ColorMap.h"

namespace {

TEST(ColorMap, PaletteEntries)
{
    struct Case {
        int palette, entry;
        int red, green, blue;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0},        {1, 255, 254, 254, 254}, {2, 0, 255, 255, 255}, {2, 255, 1, 1, 1},
        {3, 255, 254, 229, 199}, {0, 0, 64, 62, 124},    {0, 100, 221, 209, 3}, {0, 179, 229, 106, 0},
        {0, 255, 103, 14, 0},
        // Outside 0..3: palette 0.
        {9, 0, 64, 62, 124},
    };
    for (const Case& c : cases) {
        RGBQUAD entries[256];
        CColorMap::BuildPalette(c.palette, entries);
        const RGBQUAD& e = entries[c.entry];
        EXPECT_EQ(e.rgbRed, c.red) << c.palette << "/" << c.entry;
        EXPECT_EQ(e.rgbGreen, c.green) << c.palette << "/" << c.entry;
        EXPECT_EQ(e.rgbBlue, c.blue) << c.palette << "/" << c.entry;
        EXPECT_EQ(e.rgbReserved, 0);
    }
    // The spectrum palette never reaches past its peaks.
    RGBQUAD entries[256];
    CColorMap::BuildPalette(0, entries);
    int red = 0, green = 0, blue = 0;
    for (const RGBQUAD& e : entries) {
        red = std::max<int>(red, e.rgbRed);
        green = std::max<int>(green, e.rgbGreen);
        blue = std::max<int>(blue, e.rgbBlue);
    }
    EXPECT_EQ(red, 252);
    EXPECT_EQ(green, 210);
    EXPECT_EQ(blue, 124);
}

TEST(ColorMap, HeaderRowsAndClampedReads)
{
    // 642 x 3: rows of 644 bytes, row 0 first in memory (bottom-up).
    const int width = 642, height = 3, stride = 644;
    std::vector<BYTE> pixels(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * stride + x)] = static_cast<BYTE>((x + 10 * y) & 0xFF);
    CColorMap map;
    ASSERT_TRUE(map.Create(3, width, height, pixels.data()));
    EXPECT_EQ(map.m_header.biSize, 40u);
    EXPECT_EQ(map.m_header.biWidth, width);
    EXPECT_EQ(map.m_header.biHeight, height);
    EXPECT_EQ(map.m_header.biBitCount, 8);
    EXPECT_EQ(map.m_header.biPlanes, 1);
    EXPECT_EQ(map.m_pBitmapInfo.size(), 1064u);
    EXPECT_EQ(map.GetBits().size(), static_cast<size_t>(stride * height));
    EXPECT_EQ(map.GetPixel(5, 2), 25);
    EXPECT_EQ(map.GetPixel(641, 0), 641 & 0xFF);
    // Reads past any edge take the nearest pixel, never the padding or memory beyond.
    EXPECT_EQ(map.GetPixel(700, 0), 641 & 0xFF);
    EXPECT_EQ(map.GetPixel(-4, -9), 0);
    EXPECT_EQ(map.GetPixel(5, 3), 25);
    EXPECT_EQ(map.m_nMinFrequency, 0);
    EXPECT_EQ(map.m_nMaxFrequency, 100);

    CColorMap empty;
    EXPECT_FALSE(empty.Create(0, 0, 5, pixels.data()));
    EXPECT_FALSE(empty.Create(0, 5, 5, nullptr));
    EXPECT_EQ(empty.GetPixel(0, 0), 0);
}

} // namespace
