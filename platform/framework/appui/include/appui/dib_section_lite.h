#pragma once
// CDIBSectionLite: an 8-bit palettised bitmap with its 256-colour table and a
// palette built from it, drawn stretched. The spectrogram and wavelet colour
// maps derive from it.
#include <vector>

#include "appui/dib_types.h"
#include "framework/types.h"

class wxDC;
class wxImage;

class CDIBSectionLite : public CObject {
public:
    CDIBSectionLite() = default;
    ~CDIBSectionLite() override = default;

    // Copies the header with 256 colour entries (pInfo must hold all 256) and
    // the pixels: the header's image size, or height x stride when it is 0.
    // FALSE for a null header or pixels. Throws CResourceException when the
    // header describes no bitmap that can be made (size, depth, compression).
    virtual BOOL SetBitmap(const BITMAPINFO* pInfo, const void* pBits);
    // Draws the whole bitmap stretched into (x, y, cx, cy), pixel for pixel
    // without smoothing. FALSE without a bitmap.
    virtual BOOL Draw(wxDC* pDC, int x, int y, int cx, int cy) const;

    // The palette from the colour table (red and blue put in palette order);
    // without colours a half-tone palette. FALSE without a bitmap.
    BOOL CreatePalette();
    // 16 fixed colours, a 6x6x6 cube (blue slowest, red fastest) and a grey
    // ramp of 24, cut at nColours (0 or less, or above 256: 256).
    BOOL CreateHalftonePalette(int nColours);

    static int GetBytesPerLine(int width, int bitsPerPixel) { return ((width * bitsPerPixel + 31) / 32) * 4; }

    bool HasBitmap() const { return m_bHasBitmap; }
    const BITMAPINFOHEADER& GetHeader() const { return m_bmi.header; }
    const RGBQUAD* GetColours() const { return m_bmi.colours; }
    const std::vector<BYTE>& GetBits() const { return m_bits; }
    const std::vector<PALETTEENTRY>& GetPalette() const { return m_Palette; }
    int GetColourCount() const { return m_nColours; }
    // The bitmap as an RGB image at its own size (top row first).
    wxImage ToImage() const;

protected:
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } m_bmi{};
    std::vector<BYTE> m_bits;
    UINT m_nColourUsage = 0; // colours are RGB values
    int m_nColours = 0;
    std::vector<PALETTEENTRY> m_Palette;

private:
    void Clear();
    bool m_bHasBitmap = false;
};
