/*
 * Copies a canvas to a device context, by cairo directly where the context is drawn by cairo, else
 * through a wxImage. DrawCanvas chooses the way and also takes the image route when cairo cannot
 * wrap the pixels.
 */
#include "canvas_blit.h"

#include <cairo.h>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>

namespace sv::controls {

namespace {

void DrawThroughImage(wxDC& dc, const Canvas& canvas, int x, int y)
{
    wxImage image(canvas.Width(), canvas.Height(), false);
    unsigned char* rgb = image.GetData();
    const std::uint32_t* p = canvas.Data();
    const std::size_t n = static_cast<std::size_t>(canvas.Width()) * static_cast<std::size_t>(canvas.Height());
    for (std::size_t i = 0; i < n; ++i) {
        // wxImage wants separate bytes in the order R, G, B, so 0x00112233 becomes 0x11, 0x22,
        // 0x33.
        rgb[i * 3] = static_cast<unsigned char>(p[i] >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(p[i] >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(p[i]);
    }
    dc.DrawBitmap(wxBitmap(image), x, y);
}

} // namespace

void DrawCanvas(wxDC& dc, const Canvas& canvas, int x, int y)
{
    if (canvas.Width() <= 0 || canvas.Height() <= 0)
        return;
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    // The native context is a cairo_t only under the cairo renderer, so cr must not be used before
    // this test.
    if (!cr || gc->GetRenderer() != wxGraphicsRenderer::GetCairoRenderer()) {
        DrawThroughImage(dc, canvas, x, y);
        return;
    }
    // Cairo only reads the words while painting; the surface does not
    // outlive this call.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(canvas.Data()));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, canvas.Width(), canvas.Height(), canvas.Stride());
    // On failure cairo returns an error surface rather than null, which may be destroyed like any
    // other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        DrawThroughImage(dc, canvas, x, y);
        return;
    }
    // Save and restore keep the operator and source set here from leaking into what is drawn later
    // on the same context.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_rectangle(cr, x, y, canvas.Width(), canvas.Height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

} // namespace sv::controls
