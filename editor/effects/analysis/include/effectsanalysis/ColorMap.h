#pragma once
// CColorMap: one channel's image of a spectrogram or wavelet transform, an
// 8-bit palettised bitmap whose pixel values 0..255 index one of four
// computed palettes: 0 "Color spectrum", 1 "Black on white", 2 "White on
// black", 3 "Sepia". Rows are stored bottom-up (row 0, the lowest
// frequency, first) with the row size of 8-bit bitmaps: the width rounded
// up to a multiple of 4 bytes.
//
// The analysis task builds maps on its worker thread (Create only copies
// data); afterwards the colour-map view owns and draws them on the
// user-interface thread.
#include <array>
#include <cstdint>
#include <vector>

#include "appui/dib_section_lite.h"

class CColorMap : public CDIBSectionLite {
public:
    static constexpr int kPaletteCount = 4;
    static constexpr size_t kBitmapInfoBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD); // 1,064

    CColorMap() = default;

    // Takes `palette` (outside 0..3: palette 0), builds the header of that
    // width and height (bottom-up, 8 bits) with the palette's 256 colours and
    // copies height rows of GetRowBytes(width) pixels. False for a size
    // below 1 x 1 or a null image.
    bool Create(int palette, int width, int height, const BYTE* pixels);
    // The 256 colours of m_nPalette.
    void BuildPalette(RGBQUAD entries[256]) const;
    static void BuildPalette(int palette, RGBQUAD entries[256]);

    static int GetRowBytes(int width) { return (width + 3) & ~3; }
    int GetWidth() const { return static_cast<int>(m_header.biWidth); }
    int GetHeight() const { return static_cast<int>(m_header.biHeight); }
    // The pixel of column x and row y (row 0 at the bottom), both clamped
    // into the image; 0 without an image.
    BYTE GetPixel(int x, int y) const;
    const std::vector<BYTE>& GetBitmapInfo() const { return m_pBitmapInfo; }

    int m_nPalette = 0;
    BITMAPINFOHEADER m_header{};
    // The header followed by the 256 colours (kBitmapInfoBytes).
    std::vector<BYTE> m_pBitmapInfo;
    // Frequencies of the bottom and top rows (Hz).
    int m_nMinFrequency = 0;
    int m_nMaxFrequency = 100;
    // Rows logarithmically spaced (wavelet) rather than linearly.
    bool m_bLogFrequency = false;
};
