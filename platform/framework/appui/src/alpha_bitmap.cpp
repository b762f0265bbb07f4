/*
 * Keeps a picture as bottom-up rows of 24-bit BGR or 32-bit BGRA pixels and converts it to and
 * from other forms. LoadResource decodes a PNG or renders an SVG, lays the result out as a DIB and
 * passes it to LoadFromDib, which checks the header, copies the pixels and multiplies colour by
 * alpha. ToImage undoes that multiplication and turns the rows top-down, and drawing works from
 * its result. SaveToBmp copies the stored colour bytes and drops alpha, so translucent pixels are
 * written in their multiplied form. Both loaders empty the object before they check anything, so a
 * failed load leaves no picture behind.
 */
#include "appui/alpha_bitmap.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "appui/dib_section_lite.h"
#include "resources/icon_table.h"
#include "resources/image_table.h"

bool CAlphaBitmap::LoadFromDib(const BITMAPINFOHEADER& h, const void* pixels, size_t available)
{
    DeleteObject();
    // A negative height, which marks a top-down DIB, is refused here. ToImage and SaveToBmp can
    // therefore take the rows as bottom-up without a check of their own.
    if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight <= 0 || !pixels)
        return false;
    int stride = CDIBSectionLite::GetBytesPerLine(h.biWidth, h.biBitCount);
    // An uncompressed DIB may leave biSizeImage at 0, and then the size follows from the rows. A
    // stated size may exceed the rows, but may not fall short of them or run past the bytes the
    // caller has.
    size_t size = h.biSizeImage ? h.biSizeImage : size_t(stride) * size_t(h.biHeight);
    if (size < size_t(stride) * size_t(h.biHeight) || size > available)
        return false;
    m_bits.assign(static_cast<const BYTE*>(pixels), static_cast<const BYTE*>(pixels) + size);
    m_width = h.biWidth;
    m_height = h.biHeight;
    m_bpp = h.biBitCount;
    m_stride = stride;
    // Depth alone decides this: the fourth byte of a 32-bit pixel is taken as alpha, so a zero
    // there turns the pixel black and fully transparent.
    m_bAlpha = m_bpp == 32;
    if (m_bAlpha) {
        for (int y = 0; y < m_height; ++y) {
            BYTE* p = m_bits.data() + size_t(y) * size_t(stride);
            for (int x = 0; x < m_width; ++x, p += 4) {
                unsigned a = p[3];
                // Colour is stored multiplied by alpha and rounded down: 200 at alpha 128 becomes
                // 200 * 128 / 255 = 100.
                p[0] = BYTE(p[0] * a / 255);
                p[1] = BYTE(p[1] * a / 255);
                p[2] = BYTE(p[2] * a / 255);
            }
        }
    }
    return true;
}

namespace {

// The number in attribute `name` of the SVG's root element; 0 when absent.
int SvgRootDimension(const char* svg, const char* name)
{
    const char* root = std::strstr(svg, "<svg");
    // Cutting the text at the first '>' keeps the search inside the root tag, so a width on some
    // inner element is not picked up.
    const char* end = root ? std::strchr(root, '>') : nullptr;
    const std::string tag = root && end ? std::string(root, end) : std::string();
    // The leading space makes the match start at a whole attribute name; without it "width" would
    // also be found inside "stroke-width".
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t at = tag.find(key);
    // atoi stops at the first character that is not a digit, so "24px" and "24.5" both give 24.
    return at == std::string::npos ? 0 : std::atoi(tag.c_str() + at + key.size());
}

// Bitmap `nID` as our own drawing, the icon "bitmap-<id>" rendered at the
// size its root element gives; an invalid image when there is none.
wxImage OwnDrawing(UINT nID)
{
    const char* svg = LoadResIcon(("bitmap-" + std::to_string(nID)).c_str());
    if (!svg)
        return wxImage();
    const wxSize size(SvgRootDimension(svg, "width"), SvgRootDimension(svg, "height"));
    // A root element that has only a viewBox gives 0 for both sides and ends here as an invalid
    // image.
    if (size.x <= 0 || size.y <= 0)
        return wxImage();
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg, size);
    return bundle.IsOk() ? bundle.GetBitmap(size).ConvertToImage() : wxImage();
}

} // namespace

bool CAlphaBitmap::LoadResource(UINT nID)
{
    DeleteObject();
    wxImage img;
    // A stored PNG takes precedence over a drawing with the same number. If it fails to decode,
    // the load fails and the drawing is not tried.
    if (const std::vector<std::uint8_t>* png = LoadResImage(nID)) {
        // wxImage decodes only formats with a registered handler. The check avoids registering a
        // second one, and wxImage owns the handler it is given.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxMemoryInputStream in(png->data(), png->size());
        if (!img.LoadFile(in, wxBITMAP_TYPE_PNG))
            return false;
    } else {
        // Pictures drawn as SVG (resources/icons/bitmap-<id>.svg).
        img = OwnDrawing(nID);
    }
    if (!img.IsOk())
        return false;
    BITMAPINFOHEADER h;
    h.biWidth = img.GetWidth();
    h.biHeight = img.GetHeight();
    // LoadFromDib also reads biCompression and biSizeImage, which are not set here, so they depend
    // on the struct's own initial values.
    h.biBitCount = img.HasAlpha() ? 32 : 24;
    int stride = CDIBSectionLite::GetBytesPerLine(h.biWidth, h.biBitCount);
    std::vector<BYTE> dib(size_t(stride) * size_t(h.biHeight));
    const unsigned char* rgb = img.GetData();
    const unsigned char* alpha = img.GetAlpha();
    for (int y = 0; y < h.biHeight; ++y) {
        // The image is top-down and the DIB bottom-up: with a height of 10, image row 0 lands in
        // DIB row 9.
        BYTE* row = dib.data() + size_t(h.biHeight - 1 - y) * size_t(stride);
        for (int x = 0; x < h.biWidth; ++x) {
            size_t i = size_t(y) * size_t(h.biWidth) + size_t(x);
            BYTE* p = row + size_t(x) * (h.biBitCount / 8);
            p[0] = rgb[i * 3 + 2];
            p[1] = rgb[i * 3 + 1];
            p[2] = rgb[i * 3 + 0];
            if (h.biBitCount == 32)
                p[3] = alpha[i];
        }
    }
    return LoadFromDib(h, dib.data(), dib.size());
}

void CAlphaBitmap::DeleteObject()
{
    m_bits.clear();
    m_width = m_height = m_bpp = m_stride = 0;
    m_bAlpha = false;
}

wxImage CAlphaBitmap::ToImage() const
{
    if (IsEmpty())
        return wxImage();
    // The false leaves the pixels unset at first, since the loops below write each of them.
    wxImage img(m_width, m_height, false);
    if (m_bAlpha)
        img.InitAlpha();
    int bytes = m_bpp / 8;
    for (int y = 0; y < m_height; ++y) {
        const BYTE* row = m_bits.data() + size_t(m_height - 1 - y) * size_t(m_stride);
        for (int x = 0; x < m_width; ++x) {
            const BYTE* p = row + size_t(x) * size_t(bytes);
            BYTE b = p[0], g = p[1], r = p[2];
            if (m_bAlpha) {
                BYTE a = p[3];
                // Division by alpha reverses the multiplication made on loading, except for
                // rounding: 100 at alpha 128 comes back as 199, not 200. Alpha 0 has no colour to
                // recover and would divide by zero, so it gives black.
                auto un = [a](BYTE v) { return a ? BYTE(std::min(255, v * 255 / a)) : BYTE(0); };
                r = un(r);
                g = un(g);
                b = un(b);
                img.SetAlpha(x, y, a);
            }
            img.SetRGB(x, y, r, g, b);
        }
    }
    return img;
}

void CAlphaBitmap::Draw(wxDC& dc, const wxRect& dest, const wxRect& src) const
{
    if (IsEmpty() || dest.IsEmpty() || src.IsEmpty())
        return;
    // GetSubImage accepts only a rectangle that lies within the image.
    wxRect clipped = src.Intersect(wxRect(0, 0, m_width, m_height));
    if (clipped.IsEmpty())
        return;
    wxImage img = ToImage().GetSubImage(clipped);
    if (dest.GetSize() != clipped.GetSize())
        img.Rescale(dest.width, dest.height, wxIMAGE_QUALITY_HIGH);
    dc.DrawBitmap(wxBitmap(img), dest.x, dest.y, m_bAlpha);
}

void CAlphaBitmap::Draw(wxDC& dc, int x, int y) const
{
    Draw(dc, wxRect(x, y, m_width, m_height), wxRect(0, 0, m_width, m_height));
}

std::vector<BYTE> CAlphaBitmap::SaveToBmp() const
{
    if (IsEmpty())
        return {};
    // The file has its own stride because it is always 24-bit: at a width of 5, a row takes 15
    // bytes padded to 16, while a 32-bit source row takes 20.
    int stride = CDIBSectionLite::GetBytesPerLine(m_width, 24);
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ih.biWidth = m_width;
    ih.biHeight = m_height;
    ih.biBitCount = 24;
    ih.biSizeImage = DWORD(stride) * DWORD(m_height);
    // A 24-bit BMP needs no colour table, so the pixels follow the two headers directly.
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    std::vector<BYTE> out(fh.bfSize, 0);
    // The headers are copied as raw memory, so both structs must keep the packed layout of the
    // file format.
    std::memcpy(out.data(), &fh, sizeof(fh));
    std::memcpy(out.data() + sizeof(fh), &ih, sizeof(ih));
    int bytes = m_bpp / 8;
    for (int y = 0; y < m_height; ++y) {
        // Source and file are both bottom-up and in BGR order, so rows are copied without a flip;
        // the three-byte copy leaves out alpha.
        const BYTE* s = m_bits.data() + size_t(y) * size_t(m_stride);
        BYTE* d = out.data() + fh.bfOffBits + size_t(y) * size_t(stride);
        for (int x = 0; x < m_width; ++x)
            std::memcpy(d + x * 3, s + x * bytes, 3);
    }
    return out;
}

HRESULT CAlphaBitmap::SaveToStream(IStream* pStream) const
{
    if (!pStream)
        return E_POINTER;
    std::vector<BYTE> bmp = SaveToBmp();
    if (bmp.empty())
        return E_FAIL;
    ULONG written = 0;
    HRESULT hr = pStream->Write(bmp.data(), ULONG(bmp.size()), &written);
    // A stream may report success after taking only part of the data, so a short count is turned
    // into an error.
    if (SUCCEEDED(hr) && written != bmp.size())
        hr = STG_E_MEDIUMFULL;
    return hr;
}
