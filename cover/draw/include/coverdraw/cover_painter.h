#pragma once
// Drawing a cover canvas on any cairo target: a window's off-screen image, a
// PNG, a PDF page or a printer page.
//
// Canvas coordinates are 0.01 mm with y pointing up (the canvas lies at
// y <= 0). A canvas point (x, y) is first zoomed to the page point
// (trunc(x * zoom), trunc(y * zoom)) and then mapped to the device by
// CoverMapping: device = origin + (page.x * scale, -page.y * scale).
#include <string>

#include "cover/canvas.h"
#include "cover/image_obj.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"

typedef struct _cairo cairo_t;
class CPlakoraDoc;

struct CoverDevPoint {
    double x = 0;
    double y = 0;
};

// From page units (0.01 mm, y up) to device units (pixels or points, y down).
struct CoverMapping {
    double scale = 96.0 / 2540.0;  // device units per 0.01 mm
    double originX = 0;            // device position of the page origin
    double originY = 0;

    CoverDevPoint ToDevice(double pageX, double pageY) const
    {
        return {originX + pageX * scale, originY - pageY * scale};
    }
    // Screen pixels per 0.01 mm at a given resolution in dots per inch.
    static double ScaleForDpi(double dpi) { return dpi / 2540.0; }
};

// trunc(v * zoom) computed in double precision.
LONG CoverZoom(LONG v, double zoom);
// lfHeight (points) as the cell height in 0.01 mm at a zoom: trunc(pt * zoom * 2540 / 72).
LONG CoverFontCellHeight(LONG points, double zoom);

// Extent of a line of text in 0.01 mm at zoom 1 (the measurement the view
// uses to size a new text box).
struct CoverTextExtent {
    LONG cx = 0;
    LONG cy = 0;
};
CoverTextExtent MeasureCoverText(const CoverFont& font, const std::string& line);

// The lines a text box shows: split at "\n" (runs of "\n" are one separator,
// a leading "\n" is skipped), each trimmed of "\r" and "\n" at both ends.
std::vector<std::string> SplitCoverTextLines(const std::string& text);

// Normalised copy: left <= right and top >= bottom (y up), so a box drawn
// right-to-left or bottom-to-top reads and shows like one drawn the usual way.
CoverRect NormalizeCoverBox(const CoverRect& r);

class CCoverPainter {
public:
    CCoverPainter(cairo_t* cr, const CoverMapping& map, double zoom) : m_cr(cr), m_map(map), m_zoom(zoom) {}

    // Objects of the canvas, bottom to top, clipped to the printable shape of
    // the canvas (the disc is a ring). doc expands placeholders in texts (may
    // be null: texts then show as written).
    void DrawObjects(CPlakoraDoc* doc, const CCanvas& canvas);
    // Fold lines and disc circles (screen only).
    void DrawGuides(const CCanvas& canvas);
    // A dotted frame and eight handles per selected object (screen only).
    void DrawSelection(const CCanvas& canvas);
    // The rubber band between two device points.
    void DrawBand(CoverDevPoint a, CoverDevPoint b);

    void DrawRectangle(const CRectangleObj& obj);
    void DrawImage(const CImageObj& obj);
    void DrawTextObject(CPlakoraDoc* doc, const CTextObj& obj);

    // Adds the canvas outline to the current path (device units): a rectangle,
    // or for the disc the outer circle and the hole (clip with even-odd).
    void AddCanvasPath(const CCanvas& canvas);
    CoverDevPoint Dev(LONG x, LONG y) const;

private:
    cairo_t* m_cr;
    CoverMapping m_map;
    double m_zoom;
};

// Handle i (0..7) of a box in device pixels, as the rectangle [x0, x1) x [y0, y1):
// 7 x 7 squares around the corners and edge midpoints of the zoomed box.
struct CoverPixelRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool Contains(LONG x, LONG y) const { return x >= left && x < right && y >= top && y < bottom; }
};
CoverPixelRect CoverHandleRect(const CoverRect& bounds, int i, double zoom, const CoverMapping& map);
