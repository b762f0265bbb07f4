#pragma once
// Whole-canvas and whole-page rendering on top of CCoverPainter: images for
// the window and for checks, pages for printing and PDF files.
#include <cstdint>
#include <string>
#include <vector>

#include "coverdraw/cover_painter.h"
#include "coverdraw/print_layout.h"

class CPlakoraDoc;

// 32-bit pixels 0x00RRGGBB, rows top-down.
struct CoverBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct CoverViewPaint {
    double zoom = 1.0;
    double scale = CoverMapping::ScaleForDpi(96);  // pixels per 0.01 mm
    long scrollX = 0;                              // device scroll position
    long scrollY = 0;
    bool guides = true;
    bool selection = true;
    bool band = false;
    CoverDevPoint bandStart;  // client pixels
    CoverDevPoint bandEnd;
};

// The canvas as the view shows it, in a white bitmap of the given size.
CoverBitmap RenderCanvas(CPlakoraDoc* doc, const CCanvas& canvas, const CoverViewPaint& paint, int width, int height);
// The whole zoomed canvas (size taken from the canvas) as a PNG file.
bool WriteCanvasPng(CPlakoraDoc* doc, const CCanvas& canvas, const CoverViewPaint& paint, const std::string& path);

// Draws the parts the layout selects, each with its top-left corner at its
// position, on a page whose top-left is the device origin. scale: device
// units per 0.01 mm. Guides and selection are never printed.
void DrawCoverPage(cairo_t* cr, CPlakoraDoc* doc, const PRINTLAYOUT& layout, double scale);
// The page as a white bitmap of the given size; scale: pixels per 0.01 mm.
CoverBitmap RenderCoverPage(CPlakoraDoc* doc, const PRINTLAYOUT& layout, double scale, int width, int height);
// The page size of a layout in points (orientation applied).
void CoverPageSizePoints(const PRINTLAYOUT& layout, double& width, double& height);
// Prints the document into a one-page PDF file. The file appears only when it
// is complete; an existing file is replaced then. False on any failure.
bool PrintCoverToPdf(CPlakoraDoc* doc, const PRINTLAYOUT& layout, const std::string& path);
