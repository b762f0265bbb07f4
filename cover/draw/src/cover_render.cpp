/*
 * Turns cover canvases into bitmaps, PNG files and PDF pages with cairo. RenderBitmap owns the
 * image surface, runs a drawing callback on white and copies the pixels out; the PNG writer wraps
 * such a bitmap in a second surface. The page bitmap and the PDF share DrawCoverPage and differ in
 * the scale they pass, in device units per 0.01 mm. The PDF is built in a temporary file that
 * takes the target's name once it is complete.
 */
#include "coverdraw/cover_render.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "cover/plakora_doc.h"
#include "win32/paths.h"

namespace {

// Paints a white image of that size with draw and copies it out.
template <typename Draw>
CoverBitmap RenderBitmap(int width, int height, Draw draw)
{
    CoverBitmap bitmap;
    // A size without area, like a surface cairo cannot create, gives an empty bitmap, which
    // WriteCanvasPng takes as failure.
    if (width <= 0 || height <= 0)
        return bitmap;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return bitmap;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<std::size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found through cairo's stride, not width * 4. An RGB24 pixel is a native 32-bit
        // word whose top byte is undefined, so the mask keeps just the colour.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            bitmap.pixels[static_cast<std::size_t>(y) * width + x] = row[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(surface);
    return bitmap;
}

} // namespace

CoverBitmap RenderCanvas(CPlakoraDoc* doc, const CCanvas& canvas, const CoverViewPaint& paint, int width, int height)
{
    return RenderBitmap(width, height, [&](cairo_t* cr) {
        // The origin is negated because scrolling right or down moves the page the other way.
        CoverMapping map{paint.scale, -static_cast<double>(paint.scrollX), -static_cast<double>(paint.scrollY)};
        CCoverPainter painter(cr, map, paint.zoom);
        painter.DrawObjects(doc, canvas);
        if (paint.guides)
            painter.DrawGuides(canvas);
        if (paint.selection)
            painter.DrawSelection(canvas);
        if (paint.band)
            painter.DrawBand(paint.bandStart, paint.bandEnd);
    });
}

CoverBitmap RenderCoverPage(CPlakoraDoc* doc, const PRINTLAYOUT& layout, double scale, int width, int height)
{
    return RenderBitmap(width, height, [&](cairo_t* cr) { DrawCoverPage(cr, doc, layout, scale); });
}

bool WriteCanvasPng(CPlakoraDoc* doc, const CCanvas& canvas, const CoverViewPaint& paint, const std::string& path)
{
    // Rounding up keeps a partly covered last pixel: 1200.2 becomes 1201. The paint goes on
    // unchanged, so its scroll offset and overlay flags show in the image too.
    int w = static_cast<int>(std::ceil(CoverZoom(canvas.m_nWidth, paint.zoom) * paint.scale));
    int h = static_cast<int>(std::ceil(CoverZoom(canvas.m_nHeight, paint.zoom) * paint.scale));
    CoverBitmap bitmap = RenderCanvas(doc, canvas, paint, w, h);
    if (bitmap.pixels.empty())
        return false;
    // The surface borrows the bitmap's packed rows, so bitmap must outlive it.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_RGB24, w, h, w * 4);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

void DrawCoverPage(cairo_t* cr, CPlakoraDoc* doc, const PRINTLAYOUT& layout, double scale)
{
    if (!doc)
        return;
    // k is both the index into the layout's arrays and the canvas kind. An x of 250 (25 mm)
    // becomes 2500 hundredths, at 72/2540 about 70.9 points.
    for (int k = 0; k < 4; ++k) {
        if (!layout.bPrint[k])
            continue;
        CCanvas* canvas = doc->FindCanvas(static_cast<SHORT>(k));
        if (!canvas)
            continue;
        // The part's corner sits at (x, y) tenths of a millimetre on the page.
        CoverMapping map{scale, layout.x[k] * 10.0 * scale, layout.y[k] * 10.0 * scale};
        CCoverPainter painter(cr, map, 1.0);
        painter.DrawObjects(doc, *canvas);
    }
}

void CoverPageSizePoints(const PRINTLAYOUT& layout, double& width, double& height)
{
    // With 254 tenths of a millimetre to the inch, 2100 by 2970 becomes about 595.3 by 841.9
    // points. One side that is not positive replaces both by A4.
    std::int16_t w = layout.nPaperWidth, l = layout.nPaperLength;
    if (w <= 0 || l <= 0)
        GetPaperSize(kPaperA4, w, l);
    width = w / 254.0 * 72.0;
    height = l / 254.0 * 72.0;
    if (layout.nOrientation == 2)
        std::swap(width, height);
}

namespace {

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
{
    return std::fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                              : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

bool PrintCoverToPdf(CPlakoraDoc* doc, const PRINTLAYOUT& layout, const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path target(path);
    std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    // The temporary file lies in the target's own folder so that the rename stays within one file
    // system.
    ExclusiveTempFile temp = CreateExclusiveTempFile(folder, "plakora-print-", "pdf");
    if (temp.fd < 0)
        return false;
    FILE* file = fdopen(temp.fd, "wb");
    // Without a stream the descriptor is still ours to close; after success fclose does it.
    if (!file) {
        ::close(temp.fd);
        std::remove(temp.path.c_str());
        return false;
    }
    double w = 0, h = 0;
    CoverPageSizePoints(layout, w, h);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToFile, file, w, h);
    cairo_t* cr = cairo_create(surface);
    DrawCoverPage(cr, doc, layout, 72.0 / 2540.0);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing sends the rest of the PDF through WriteToFile, so it comes before the status check
    // and fclose.
    cairo_surface_finish(surface);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // fclose stands first so that it runs even after a cairo error.
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok)
        fs::rename(temp.path, target, ec);
    if (!ok || ec) {
        std::remove(temp.path.c_str());
        return false;
    }
    return true;
}
