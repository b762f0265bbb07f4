#pragma once
// CAlphaBitmap: a 24- or 32-bit bitmap of the program's images. 32-bit images
// keep a per-pixel alpha channel with the colours premultiplied by it, ready
// to be blended onto windows and handed to controls as BMP images.
#include <vector>

#include <wx/gdicmn.h>

#include "appui/dib_types.h"
#include "win32/stream.h"

class wxDC;
class wxImage;

class CAlphaBitmap {
public:
    CAlphaBitmap() = default;

    // Loads image resource nID. False (and empty) when there is none.
    bool LoadResource(UINT nID);
    // Takes a bitmap as a header and its bottom-up rows (the header's image
    // size in bytes, or height x stride when 0). 32-bit pixels are
    // premultiplied: each colour becomes value x alpha / 255, truncated.
    // False for anything but an uncompressed 24- or 32-bit bitmap.
    bool LoadFromDib(const BITMAPINFOHEADER& header, const void* pixels, size_t available);

    // Draws src of the bitmap into dest: blended by alpha when the bitmap has
    // it, else copied (stretched smoothly when the sizes differ). Nothing when empty.
    void Draw(wxDC& dc, const wxRect& dest, const wxRect& src) const;
    void Draw(wxDC& dc, int x, int y) const;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bpp; }
    int GetStride() const { return m_stride; }
    bool HasAlpha() const { return m_bAlpha; }
    bool IsEmpty() const { return m_bits.empty(); }
    // Bottom-up rows of GetStride() bytes each, B G R (A).
    const std::vector<BYTE>& GetBits() const { return m_bits; }
    void DeleteObject();

    // A complete BMP file image: 24 bits per pixel, the alpha channel left out
    // and the colours as stored (premultiplied).
    std::vector<BYTE> SaveToBmp() const;
    HRESULT SaveToStream(IStream* pStream) const;

    // The image as the toolkit draws it (alpha un-premultiplied).
    wxImage ToImage() const;

private:
    std::vector<BYTE> m_bits;
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;
    int m_stride = 0;
    bool m_bAlpha = false;
};
