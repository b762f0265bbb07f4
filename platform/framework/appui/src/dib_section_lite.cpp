/*
 * Holds an uncompressed DIB of 1 to 32 bits per pixel with its colour table, and draws it at any
 * size. SetBitmap checks and copies the caller's data, then CreatePalette derives the palette from
 * the colour table. Rows stay in the order they came in, and the sign of the height tells the
 * readers which end is the top. Draw stretches 8-bit pictures directly from their indices and
 * sends the others through ToImage.
 */
#include "appui/dib_section_lite.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

void CDIBSectionLite::Clear()
{
    m_bmi = {};
    m_bits.clear();
    m_nColours = 0;
    m_Palette.clear();
    m_bHasBitmap = false;
}

BOOL CDIBSectionLite::SetBitmap(const BITMAPINFO* pInfo, const void* pBits)
{
    // The old picture goes first, so a FALSE or an exception from the checks below does not leave
    // it in place.
    Clear();
    if (!pInfo || !pBits)
        return FALSE;
    const BITMAPINFOHEADER& h = pInfo->bmiHeader;
    int bpp = h.biBitCount;
    bool depthOk = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // A negative height is allowed and means top-down rows. The limit of 2^24 pixels keeps a
    // 32-bit row at 2^26 bytes, which still fits an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || !depthOk || h.biCompression != BI_RGB || h.biWidth > (1 << 24) ||
        std::abs(h.biHeight) > (1 << 24))
        throw CResourceException();
    long long stride = GetBytesPerLine(h.biWidth, bpp);
    // Computed in 64 bits: 2^24 rows of 2^26 bytes make 2^50, far beyond an int, and must arrive
    // intact at the limit check that follows.
    long long size = h.biSizeImage ? h.biSizeImage : std::abs(h.biHeight) * stride;
    if (size < std::abs(h.biHeight) * stride || size > (1LL << 31))
        throw CResourceException();
    m_nColours = 256;
    m_bmi.header = h;
    // The whole colour table is copied whatever the depth, so pInfo must point to a header
    // followed by a table of that full size.
    std::memcpy(m_bmi.colours, reinterpret_cast<const BYTE*>(pInfo) + sizeof(BITMAPINFOHEADER), sizeof(m_bmi.colours));
    const BYTE* src = static_cast<const BYTE*>(pBits);
    m_bits.assign(src, src + size);
    // Must be set before CreatePalette, which returns FALSE while there is no bitmap and would
    // cause the throw below.
    m_bHasBitmap = true;
    if (!CreatePalette())
        throw CResourceException();
    return TRUE;
}

BOOL CDIBSectionLite::CreatePalette()
{
    m_Palette.clear();
    if (!m_bHasBitmap)
        return FALSE;
    if (m_nColours == 0)
        return CreateHalftonePalette(256);
    m_Palette.resize(size_t(m_nColours));
    for (int i = 0; i < m_nColours && i < 256; ++i) {
        m_Palette[size_t(i)].peRed = m_bmi.colours[i].rgbRed;
        m_Palette[size_t(i)].peGreen = m_bmi.colours[i].rgbGreen;
        m_Palette[size_t(i)].peBlue = m_bmi.colours[i].rgbBlue;
        m_Palette[size_t(i)].peFlags = 0;
    }
    return TRUE;
}

BOOL CDIBSectionLite::CreateHalftonePalette(int nColours)
{
    m_Palette.clear();
    if (nColours <= 0 || nColours > 256)
        nColours = 256;
    static const BYTE fixed[16][3] = {
        {0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 0, 0},
        {255, 0, 255}, {255, 255, 0}, {0, 0, 128}, {0, 128, 0}, {0, 128, 128}, {128, 0, 0},
        {128, 0, 128}, {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
    auto add = [&](int r, int g, int b) {
        // The limit is enforced here, so the loops below can run to their end: a request for 16
        // colours keeps just the fixed ones. In full they give 16 + 6 * 6 * 6 + 24 = 256.
        if (int(m_Palette.size()) < nColours)
            m_Palette.push_back(PALETTEENTRY{BYTE(r), BYTE(g), BYTE(b), 0});
    };
    for (const auto& c : fixed)
        add(c[0], c[1], c[2]);
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                add(r * 51, g * 51, b * 51);
    // A grey ramp from 0 to 255 in steps of about 11 fills the last 24 places.
    for (int k = 0; k < 24; ++k)
        add(k * 255 / 23, k * 255 / 23, k * 255 / 23);
    return TRUE;
}

wxImage CDIBSectionLite::ToImage() const
{
    if (!m_bHasBitmap)
        return wxImage();
    const BITMAPINFOHEADER& h = m_bmi.header;
    int w = h.biWidth, rows = std::abs(h.biHeight), bpp = h.biBitCount;
    int stride = GetBytesPerLine(w, bpp);
    wxImage img(w, rows, false);
    // Written through the image's own RGB bytes: a colour map of a few
    // million pixels is converted on each paint, and a checked SetRGB per
    // pixel made that the larger part of opening the analysis windows.
    unsigned char* out = img.GetData();
    for (int y = 0; y < rows; ++y) {
        // With a positive height the last stored row is the top one: for 100 rows, y = 0 reads row
        // 99.
        int srcRow = h.biHeight > 0 ? rows - 1 - y : y;
        const BYTE* row = m_bits.data() + size_t(srcRow) * size_t(stride);
        unsigned char* dst = out + size_t(y) * size_t(w) * 3;
        if (bpp == 8) {
            for (int x = 0; x < w; ++x) {
                const RGBQUAD& c = m_bmi.colours[row[x]];
                dst[3 * x] = c.rgbRed;
                dst[3 * x + 1] = c.rgbGreen;
                dst[3 * x + 2] = c.rgbBlue;
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            BYTE r = 0, g = 0, b = 0;
            if (bpp <= 8) {
                // Several pixels share a byte, the leftmost in the highest bits. At 4 bits, x = 5
                // reads byte 2 with shift 0, the low half; at 1 bit, x = 10 reads byte 1 with
                // shift 5.
                int perByte = 8 / bpp;
                int byte = row[x / perByte];
                int shift = (perByte - 1 - x % perByte) * bpp;
                int index = (byte >> shift) & ((1 << bpp) - 1);
                r = m_bmi.colours[index].rgbRed;
                g = m_bmi.colours[index].rgbGreen;
                b = m_bmi.colours[index].rgbBlue;
            } else if (bpp >= 24) {
                // The fourth byte of a 32-bit pixel is skipped, so the picture is opaque.
                const BYTE* p = row + size_t(x) * size_t(bpp / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else { // 16 bits: 5-5-5
                unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
                // Five bits are scaled so that 31 reaches 255; 16 becomes 16 * 255 / 31 = 131. The
                // top bit of the word is ignored.
                r = BYTE(((v >> 10) & 31) * 255 / 31);
                g = BYTE(((v >> 5) & 31) * 255 / 31);
                b = BYTE((v & 31) * 255 / 31);
            }
            dst[3 * x] = r;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = b;
        }
    }
    return img;
}

BOOL CDIBSectionLite::Draw(wxDC* pDC, int x, int y, int cx, int cy) const
{
    if (!m_bHasBitmap || !pDC || cx <= 0 || cy <= 0)
        return FALSE;
    const BITMAPINFOHEADER& h = m_bmi.header;
    wxImage img;
    if (h.biBitCount == 8 && (h.biWidth != cx || std::abs(h.biHeight) != cy)) {
        // Stretched straight from the palette indices: only the pixels drawn
        // are converted (a colour map holds millions more than its window).
        img = wxImage(cx, cy, false);
        const int w = h.biWidth, rows = std::abs(h.biHeight), stride = GetBytesPerLine(w, 8);
        std::vector<int> column(static_cast<size_t>(cx));
        // The source column for each drawn column, worked out once and reused for all rows. With w
        // = 1000 and cx = 300, i = 150 reads column 500. The product is taken in 64 bits because a
        // wide source would overflow an int, and as i stays below cx the result stays below w.
        for (int i = 0; i < cx; ++i)
            column[static_cast<size_t>(i)] = static_cast<int>(std::int64_t{i} * w / cx);
        unsigned char* out = img.GetData();
        for (int j = 0; j < cy; ++j) {
            // The row is picked counting from the top and only then flipped: with 1000 bottom-up
            // rows and cy = 400, j = 1 gives y0 = 2 and stored row 997.
            const int y0 = static_cast<int>(std::int64_t{j} * rows / cy);
            const int srcRow = h.biHeight > 0 ? rows - 1 - y0 : y0;
            const BYTE* row = m_bits.data() + size_t(srcRow) * size_t(stride);
            unsigned char* dst = out + size_t(j) * size_t(cx) * 3;
            for (int i = 0; i < cx; ++i) {
                const RGBQUAD& c = m_bmi.colours[row[column[static_cast<size_t>(i)]]];
                dst[3 * i] = c.rgbRed;
                dst[3 * i + 1] = c.rgbGreen;
                dst[3 * i + 2] = c.rgbBlue;
            }
        }
    } else {
        img = ToImage();
        // Nearest-neighbour scaling picks existing pixels and mixes in no new colours, which
        // matches the 8-bit path above.
        if (img.GetWidth() != cx || img.GetHeight() != cy)
            img.Rescale(cx, cy, wxIMAGE_QUALITY_NEAREST);
    }
    pDC->DrawBitmap(wxBitmap(img), x, y, false);
    return TRUE;
}
