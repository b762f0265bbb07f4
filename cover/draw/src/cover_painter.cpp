// The drawing semantics of cover canvases on a cairo target.
#include "coverdraw/cover_painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cover/cover_strings.h"
#include "cover/plakora_doc.h"
#include "cover_text.h"

namespace {

// The low byte is red and the third byte blue, so 0x0000FF is pure red; each byte is scaled to
// cairo's 0 to 1 range.
void SetColor(cairo_t* cr, CoverColor c)
{
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// Dash and width stay in the cairo state after the call, so callers wrap it in save and restore to
// keep later strokes solid.
void SetDotted(cairo_t* cr, CoverColor c)
{
    static const double kDots[] = {1.0, 1.0};
    cairo_set_dash(cr, kDots, 2, 0.0);
    cairo_set_line_width(cr, 1.0);
    SetColor(cr, c);
}

constexpr CoverColor kGuideColor = 0x808080;
constexpr CoverColor kSelectionColor = 0xC0C0C0;

// A decoded picture as a cairo surface (premultiplied ARGB).
cairo_surface_t* MakeSurface(const CCoverImage& image)
{
    // On failure cairo still returns an object, in an error state. The caller owns the result
    // either way and must destroy it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.nWidth, image.nHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.nHeight; ++y) {
        // Rows are found through cairo's stride, which may be wider than the picture's own row.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image.nWidth; ++x) {
            std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.nWidth + x];
            std::uint32_t a = p >> 24;
            // Adding 127 rounds to nearest instead of down: value 255 at alpha 128 gives (32640 +
            // 127) / 255 = 128.
            auto mul = [a](std::uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
        }
    }
    // Cairo must be told that the pixels were changed behind its back, or it may use stale
    // contents.
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

LONG CoverZoom(LONG v, double zoom)
{
    // Truncation goes towards zero on both sides of the origin: -15 at zoom 0.5 becomes -7, not
    // -8. The clamp comes before the cast because converting an out-of-range double to an integer
    // is undefined.
    double r = std::trunc(static_cast<double>(v) * zoom);
    return static_cast<LONG>(std::clamp(r, -2147483648.0, 2147483647.0));
}

LONG CoverFontCellHeight(LONG points, double zoom)
{
    // The whole product is passed as the zoom of 1, so it is truncated and clamped just once: 12
    // points at zoom 1 give 423.33, hence 423.
    return CoverZoom(1, static_cast<double>(points) * zoom * 2540.0 / 72.0);
}

CoverRect NormalizeCoverBox(const CoverRect& r)
{
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right), std::min(r.top, r.bottom)};
}

// Blank lines survive only if they hold a carriage return: "A\n\nB" gives two lines, while
// "A\r\n\r\nB" gives "A", an empty line and "B".
std::vector<std::string> SplitCoverTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == '\n')
            ++p;
        if (p >= text.size())
            break;
        std::size_t end = text.find('\n', p);
        std::string line = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
        std::size_t first = line.find_first_not_of("\r\n");
        std::size_t last = line.find_last_not_of("\r\n");
        lines.push_back(first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
        if (end == std::string::npos)
            break;
        p = end;
    }
    return lines;
}

CoverTextExtent MeasureCoverText(const CoverFont& font, const std::string& line)
{
    // The one-pixel surface is never drawn on; it only supplies the context that text layout
    // needs.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // The product is formed in 64 bits so a large height cannot overflow before the division.
    LONG cell = static_cast<LONG>(static_cast<long long>(font.lfHeight) * 2540 / 72);
    CoverTextExtent extent;
    {
        // The cell height is passed unscaled in 0.01 mm, so the width comes back in that unit too.
        // The inner block ends the layout's life before its context is destroyed.
        CCoverTextLayout layout(cr, font, cell);
        layout.SetText(line);
        extent.cx = static_cast<LONG>(std::lround(layout.Width()));
        extent.cy = cell;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extent;
}

CoverDevPoint CCoverPainter::Dev(LONG x, LONG y) const
{
    // Both coordinates are truncated in page units before mapping, so objects that share an edge
    // also share its device position.
    return m_map.ToDevice(CoverZoom(x, m_zoom), CoverZoom(y, m_zoom));
}

void CCoverPainter::AddCanvasPath(const CCanvas& canvas)
{
    CoverDevPoint a = Dev(0, 0);
    // The height is negated because the canvas hangs below y = 0.
    CoverDevPoint b = Dev(canvas.m_nWidth, -canvas.m_nHeight);
    if (canvas.m_nType != kCanvasDisc) {
        cairo_rectangle(m_cr, a.x, a.y, b.x - a.x, b.y - a.y);
        return;
    }
    auto ellipse = [this](CoverDevPoint p, CoverDevPoint q) {
        double cx = (p.x + q.x) / 2, cy = (p.y + q.y) / 2;
        double rx = std::fabs(q.x - p.x) / 2, ry = std::fabs(q.y - p.y) / 2;
        // A zero scale would put the cairo context into a lasting error state, so an empty ellipse
        // is left out.
        if (rx <= 0 || ry <= 0)
            return;
        cairo_save(m_cr);
        cairo_translate(m_cr, cx, cy);
        cairo_scale(m_cr, rx, ry);
        // Without a new sub-path, a straight line would join the outer circle to the hole. The
        // path itself outlives the restore below, which only undoes the transformation.
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_close_path(m_cr);
        cairo_restore(m_cr);
    };
    ellipse(a, b);
    LONG hole = static_cast<const CDiscCanvas&>(canvas).m_nHoleDiameter;
    LONG w = canvas.m_nWidth, h = canvas.m_nHeight;
    // The hole is centred: a 12000 wide disc with a 2000 hole has it from x = 5000 to 7000.
    ellipse(Dev((w - hole) / 2, -(h - hole) / 2), Dev((hole + w) / 2, -(h + hole) / 2));
}

void CCoverPainter::DrawObjects(CPlakoraDoc* doc, const CCanvas& canvas)
{
    cairo_save(m_cr);
    // Any path left over from earlier drawing would otherwise become part of the clip.
    cairo_new_path(m_cr);
    AddCanvasPath(canvas);
    // With even-odd filling the inner circle cuts the hole out of the clip. The winding rule is
    // set again afterwards so that the objects' own fills do not inherit it.
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    for (const auto& obj : canvas.m_objects) {
        // The casts are unchecked, so an object's type number must agree with its actual class.
        // Unknown types are skipped.
        switch (obj->m_nType) {
        case kObjectRectangle: DrawRectangle(static_cast<const CRectangleObj&>(*obj)); break;
        case kObjectImage: DrawImage(static_cast<const CImageObj&>(*obj)); break;
        case kObjectText: DrawTextObject(doc, static_cast<const CTextObj&>(*obj)); break;
        default: break;
        }
    }
    cairo_restore(m_cr);
}

void CCoverPainter::DrawRectangle(const CRectangleObj& obj)
{
    CoverDevPoint a = Dev(obj.m_rcBounds.left, obj.m_rcBounds.top);
    CoverDevPoint b = Dev(obj.m_rcBounds.right, obj.m_rcBounds.bottom);
    // Minimum and absolute difference accept boxes whose corners are stored in reverse.
    double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    double w = std::fabs(b.x - a.x), h = std::fabs(b.y - a.y);
    cairo_save(m_cr);
    if (obj.m_clrFill != kColorNone) {
        SetColor(m_cr, obj.m_clrFill);
        cairo_rectangle(m_cr, x, y, w, h);
        cairo_fill(m_cr);
    }
    // The outline lies wholly inside the box: for 10 x 6 units the path is 9 x 5, shifted by a
    // half, and the line's width fills up the rest. A box below one unit would give a negative
    // size, so it gets no outline.
    if (obj.m_clrPen != kColorNone && w >= 1 && h >= 1) {
        SetColor(m_cr, obj.m_clrPen);
        cairo_set_line_width(m_cr, 1.0);
        cairo_rectangle(m_cr, x + 0.5, y + 0.5, w - 1, h - 1);
        cairo_stroke(m_cr);
    }
    cairo_restore(m_cr);
}

void CCoverPainter::DrawImage(const CImageObj& obj)
{
    // A box drawn right-to-left or bottom-to-top still shows the picture
    // upright and unmirrored.
    CoverRect box = NormalizeCoverBox(obj.m_rcBounds);
    CoverDevPoint a = Dev(box.left, box.top);
    CoverDevPoint b = Dev(box.right, box.bottom);
    double w = b.x - a.x, h = b.y - a.y;
    const CCoverImage* image = obj.m_image.get();
    // The pixel count must match the dimensions, since MakeSurface indexes by width and height
    // without checking. A picture that fails this gets the placeholder.
    bool loaded = image && image->nWidth > 0 && image->nHeight > 0 &&
                  image->pixels.size() == static_cast<std::size_t>(image->nWidth) * image->nHeight;
    cairo_save(m_cr);
    if (loaded) {
        // A box without width or height shows nothing, because scaling by zero would break the
        // context.
        if (std::fabs(w) >= 1e-9 && std::fabs(h) >= 1e-9) {
            cairo_surface_t* surface = MakeSurface(*image);
            cairo_translate(m_cr, a.x, a.y);
            // From here on one user unit is one picture pixel, which is why the filled rectangle
            // has the picture's own size.
            cairo_scale(m_cr, w / image->nWidth, h / image->nHeight);
            cairo_set_source_surface(m_cr, surface, 0, 0);
            // Enlarged pictures keep their pixels sharp, reduced ones are
            // averaged; edges do not fade into the background.
            bool enlarged = std::fabs(w) >= image->nWidth && std::fabs(h) >= image->nHeight;
            cairo_pattern_set_filter(cairo_get_source(m_cr), enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
            // The padded pattern reaches to infinity: only the picture's own
            // rectangle is filled, or its edge pixels would cover the canvas.
            cairo_rectangle(m_cr, 0, 0, image->nWidth, image->nHeight);
            cairo_fill(m_cr);
            // The context's source pattern holds its own reference, so the surface can be released
            // here.
            cairo_surface_destroy(surface);
        }
        cairo_restore(m_cr);
        return;
    }
    // Placeholder: white box, black frame, the red message with the path.
    SetColor(m_cr, 0xFFFFFF);
    cairo_rectangle(m_cr, a.x, a.y, w, h);
    cairo_fill(m_cr);
    SetColor(m_cr, 0x000000);
    cairo_set_line_width(m_cr, 1.0);
    cairo_rectangle(m_cr, std::floor(a.x) + 0.5, std::floor(a.y) + 0.5, std::round(w) - 1, std::round(h) - 1);
    cairo_stroke(m_cr);
    cairo_rectangle(m_cr, a.x, a.y, w, h);
    cairo_clip(m_cr);
    CoverFont font;
    font.lfHeight = 10;
    font.lfWeight = 400;
    font.SetFaceName("Arial");
    // The zoom is left out, so the message keeps its size while the box grows: about 13.3 pixels
    // at 96 dots per inch.
    double cell = 10.0 * 2540.0 / 72.0 * m_map.scale;
    CCoverTextLayout layout(m_cr, font, cell);
    // A recorded problem is shown word for word, even if it contains "%s"; only the stock message
    // has the path filled in.
    std::string message = obj.m_strProblem.empty() ? CoverString(150) : obj.m_strProblem;
    std::size_t at = message.find("%s");
    if (at != std::string::npos && obj.m_strProblem.empty())
        message.replace(at, 2, obj.m_strPath);
    layout.SetText(message);
    layout.Ellipsize(w);
    SetColor(m_cr, 0x0000FF);
    // Centres the line vertically. In a box lower than the line the offset is negative, and the
    // clip trims the text above and below.
    cairo_move_to(m_cr, a.x, a.y + (h - cell) / 2);
    layout.Show(m_cr);
    cairo_restore(m_cr);
}

void CCoverPainter::DrawTextObject(CPlakoraDoc* doc, const CTextObj& obj)
{
    CoverRect box = NormalizeCoverBox(obj.m_rcBounds);
    // Layout is done in whole page units, and only finished positions are mapped to the device.
    const LONG L = CoverZoom(box.left, m_zoom), T = CoverZoom(box.top, m_zoom);
    const LONG R = CoverZoom(box.right, m_zoom), B = CoverZoom(box.bottom, m_zoom);
    cairo_save(m_cr);
    CoverDevPoint a = m_map.ToDevice(L, T), b = m_map.ToDevice(R, B);
    cairo_rectangle(m_cr, a.x, a.y, b.x - a.x, b.y - a.y);
    cairo_clip(m_cr);

    const LONG cell = CoverFontCellHeight(obj.m_lf.lfHeight, m_zoom);
    const LONG orientation = obj.m_lf.lfOrientation;
    const bool horizontal = orientation % 1800 == 0;
    // The room for a line is measured along its reading direction: the box's width for 0 and 1800,
    // its height for 900 and 2700.
    const LONG available = horizontal ? R - L : T - B;
    std::string text = doc ? doc->ExpandPlaceholders(obj.m_strText) : obj.m_strText;

    CCoverTextLayout layout(m_cr, obj.m_lf, cell * m_map.scale);
    SetColor(m_cr, obj.m_clrText);
    LONG o = 0;
    for (const std::string& line : SplitCoverTextLines(text)) {
        layout.SetText(line);
        // The layout measures in device units, so its width is converted back to compare with the
        // box.
        LONG w = static_cast<LONG>(std::lround(layout.Width() / m_map.scale));
        LONG al = 0;
        // Bit 1 centres and takes precedence over bit 2, which aligns to the far end. With 5000
        // available and a line of 3000, the offsets are 1000 and 2000; with neither bit it is 0.
        if (obj.m_nAlign & 1)
            al = (available - w) / 2;
        else if (obj.m_nAlign & 2)
            al = available - w;
        LONG x, y;
        double degrees;
        // Each direction starts at the corner where its first line begins. The alignment offset
        // runs along the line and o across it, so at 900 the lines stack from the right edge
        // leftwards.
        switch (orientation) {
        case 900: x = R - o; y = T - al; degrees = 90; break;
        case 1800: x = R - al; y = B + o; degrees = 180; break;
        case 2700: x = L + o; y = B + al; degrees = 270; break;
        default: x = L + al; y = T - o; degrees = 0; break;
        }
        CoverDevPoint p = m_map.ToDevice(x, y);
        cairo_save(m_cr);
        cairo_translate(m_cr, p.x, p.y);
        // Positive angles turn the text clockwise on the page: 900 reads top
        // to bottom, 2700 bottom to top.
        cairo_rotate(m_cr, degrees * std::numbers::pi / 180.0);
        cairo_move_to(m_cr, 0, 0);
        layout.Show(m_cr);
        cairo_restore(m_cr);
        // Empty lines advance by a full cell too, and so keep their gap.
        o += cell;
    }
    cairo_restore(m_cr);
}

void CCoverPainter::DrawGuides(const CCanvas& canvas)
{
    cairo_save(m_cr);
    SetDotted(m_cr, kGuideColor);
    const LONG w = CoverZoom(canvas.m_nWidth, m_zoom), h = CoverZoom(canvas.m_nHeight, m_zoom);
    // On a disc a guide is an inset from the edge: 500 on a 12000 wide disc gives a circle from
    // 500 to 11500. On other canvases it is the x position of a vertical line over the full
    // height.
    for (LONG g : canvas.m_guides) {
        const LONG gz = CoverZoom(g, m_zoom);
        if (canvas.m_nType == kCanvasDisc) {
            CoverDevPoint p = m_map.ToDevice(gz, -gz), q = m_map.ToDevice(w - gz, -(h - gz));
            double rx = (q.x - p.x) / 2, ry = (q.y - p.y) / 2;
            // A guide that reaches the centre leaves no circle to draw.
            if (rx <= 0 || ry <= 0)
                continue;
            cairo_save(m_cr);
            cairo_translate(m_cr, (p.x + q.x) / 2, (p.y + q.y) / 2);
            cairo_scale(m_cr, rx, ry);
            cairo_new_sub_path(m_cr);
            cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            // The scale is undone before stroking, or it would stretch the line width and the dots
            // along with the circle.
            cairo_restore(m_cr);
            cairo_stroke(m_cr);
        } else {
            CoverDevPoint p = m_map.ToDevice(gz, -h), q = m_map.ToDevice(gz, 0);
            // The half offset centres the line on one pixel column, so it stays sharp instead of
            // spreading over two.
            double x = std::floor(p.x) + 0.5;
            cairo_move_to(m_cr, x, p.y);
            cairo_line_to(m_cr, x, q.y);
            cairo_stroke(m_cr);
        }
    }
    cairo_restore(m_cr);
}

void CCoverPainter::DrawSelection(const CCanvas& canvas)
{
    cairo_save(m_cr);
    for (const auto& obj : canvas.m_objects) {
        if (!obj->m_bSelected)
            continue;
        CoverDevPoint a = Dev(obj->m_rcBounds.left, obj->m_rcBounds.top);
        CoverDevPoint b = Dev(obj->m_rcBounds.right, obj->m_rcBounds.bottom);
        // The dotted style is set again for each object, because the dash is cleared further down
        // before the handles.
        SetDotted(m_cr, kSelectionColor);
        cairo_rectangle(m_cr, std::floor(std::min(a.x, b.x)) + 0.5, std::floor(std::min(a.y, b.y)) + 0.5,
                        std::round(std::fabs(b.x - a.x)), std::round(std::fabs(b.y - a.y)));
        cairo_stroke(m_cr);
        cairo_set_dash(m_cr, nullptr, 0, 0);
        SetColor(m_cr, kSelectionColor);
        // The handles gather in one path and are filled together.
        for (int i = 0; i < 8; ++i) {
            CoverPixelRect r = CoverHandleRect(obj->m_rcBounds, i, m_zoom, m_map);
            cairo_rectangle(m_cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        cairo_fill(m_cr);
    }
    cairo_restore(m_cr);
}

// The points are already in device units, so neither zoom nor mapping applies, and the drag may
// run in any direction.
void CCoverPainter::DrawBand(CoverDevPoint a, CoverDevPoint b)
{
    cairo_save(m_cr);
    SetDotted(m_cr, kSelectionColor);
    cairo_rectangle(m_cr, std::min(a.x, b.x) + 0.5, std::min(a.y, b.y) + 0.5, std::fabs(b.x - a.x),
                    std::fabs(b.y - a.y));
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

// Handles are numbered row by row: 0 to 2 along the top, 3 and 4 at the left and right middle, 5
// to 7 along the bottom. The box is not normalised, so in a reversed box the numbers follow the
// stored edges.
CoverPixelRect CoverHandleRect(const CoverRect& bounds, int i, double zoom, const CoverMapping& map)
{
    CoverDevPoint a = map.ToDevice(CoverZoom(bounds.left, zoom), CoverZoom(bounds.top, zoom));
    CoverDevPoint b = map.ToDevice(CoverZoom(bounds.right, zoom), CoverZoom(bounds.bottom, zoom));
    const LONG x1 = std::lround(a.x), y1 = std::lround(a.y), x2 = std::lround(b.x), y2 = std::lround(b.y);
    LONG x = x1, y = y1;
    switch (i) {
    case 0: break;
    case 1: x = (x1 + x2) / 2; break;
    // The right and bottom edges are exclusive, so their handles centre on the last pixel inside.
    case 2: x = x2 - 1; break;
    case 3: y = (y1 + y2) / 2; break;
    case 4: x = x2 - 1; y = (y1 + y2) / 2; break;
    case 5: y = y2 - 1; break;
    case 6: x = (x1 + x2) / 2; y = y2 - 1; break;
    default: x = x2 - 1; y = y2 - 1; break;
    }
    // Three pixels before the centre and an exclusive end four after it make seven: centre 10
    // covers 7 to 13.
    return {x - 3, y - 3, x + 4, y + 4};
}
