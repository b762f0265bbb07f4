// Drawing covers: the disc is a ring, guides are screen-only, texts turn the
// way their orientation says, pictures are never mirrored, and pages place
// each part at its position.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cover/cover_classes.h"
#include "cover/image_obj.h"
#include "cover/plakora_doc.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "coverdraw/cover_render.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;    // as rendered pixels (0xRRGGBB)
// Cover colours keep red in the low byte and rendered pixels keep it in the high one, so an object
// filled with 0x0000FF must show up as 0xFF0000.
constexpr CoverColor kRedRef = 0x0000FF;    // as a cover colour (0xBBGGRR)
constexpr CoverColor kBlueRef = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

class CoverDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes are registered before the layout is built, and each test gets a new document
        // with its own canvases.
        RegisterCoverClasses();
        doc.CreateCdLayout();
    }
    // The result of FindCanvas is dereferenced unchecked, so kind must be one that the CD layout
    // contains.
    CCanvas& Canvas(SHORT kind) { return *doc.FindCanvas(kind); }
    CoverBitmap Render(SHORT kind, CoverViewPaint paint = {})
    {
        CCanvas& c = Canvas(kind);
        // Zoom is applied before the device scale, and the extra pixel keeps the fraction that the
        // cast cuts off. The disc is 11700 units wide, so at 96 dpi 11700 * 96 / 2540 = 442.2
        // gives a bitmap 443 wide.
        int w = static_cast<int>(CoverZoom(c.m_nWidth, paint.zoom) * paint.scale) + 1;
        int h = static_cast<int>(CoverZoom(c.m_nHeight, paint.zoom) * paint.scale) + 1;
        return RenderCanvas(&doc, c, paint, w, h);
    }
    // The printed A4 page of `layout`, one pixel per 0.1 mm, on white
    // (pixels 0xRRGGBB).
    CoverBitmap RenderPage(const PRINTLAYOUT& layout)
    {
        constexpr int kWidth = 2100, kHeight = 2970;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        cairo_t* cr = cairo_create(s);
        // A new image surface starts as zeros, which is black in this format, so the paper has to
        // be painted first.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        DrawCoverPage(cr, &doc, layout, 0.1);
        cairo_destroy(cr);
        // Cairo requires a flush before the surface memory is read directly.
        cairo_surface_flush(s);
        CoverBitmap page{kWidth, kHeight, std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight)};
        for (int y = 0; y < kHeight; ++y) {
            // Rows are found through the stride, which may exceed the visible width. The top byte
            // of an RGB24 pixel is undefined and is masked off so that comparisons work.
            const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                     y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < kWidth; ++x)
                page.pixels[std::size_t(y) * kWidth + std::size_t(x)] = row[x] & 0xFFFFFF;
        }
        // The pixel memory belongs to the surface, so it is released only after the copy.
        cairo_surface_destroy(s);
        return page;
    }
    CPlakoraDoc doc;
};

// Centre of the dark pixels inside a pixel rectangle, as fractions of it.
struct Centroid {
    double x = 0, y = 0;
    // With a count of 0 the centre stays at 0, 0, which looks like a real position; check the
    // count before trusting x and y.
    int count = 0;
};
// Judges darkness by the blue byte alone, which suits black ink on white but would also count pure
// red. The right and bottom limits are exclusive.
Centroid DarkCentroid(const CoverBitmap& b, int x0, int y0, int x1, int y1)
{
    Centroid c;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((b.At(x, y) & 0xFF) < 0x80) {
                c.x += x;
                c.y += y;
                ++c.count;
            }
    if (c.count) {
        // Turns the mean pixel into a fraction: a mean of 150 in a range from 100 to 300 gives
        // 0.25.
        c.x = (c.x / c.count - x0) / (x1 - x0);
        c.y = (c.y / c.count - y0) / (y1 - y0);
    }
    return c;
}

} // namespace

TEST_F(CoverDrawTest, DiscShowsObjectsOnlyOnTheRing)
{
    CCanvas& disc = Canvas(kCanvasDisc);
    // The fill covers the disc's whole square, with y negative going down, so white in the hole or
    // the corners can only come from clipping.
    disc.m_objects.push_back(std::make_unique<CRectangleObj>(CoverRect{0, 0, 11700, -11700}, kColorNone, kRedRef));
    CoverViewPaint paint;
    // Guide circles would colour pixels near the edges being tested.
    paint.guides = false;
    CoverBitmap b = Render(kCanvasDisc, paint);
    // Half of 11700 units, which is pixel 221 at 96 dpi. The hole has a radius of 1100 units, so
    // the probe at 3000 units from the top, 2850 from the centre, lies on the ring.
    const int mid = static_cast<int>(5850 * paint.scale);
    EXPECT_EQ(b.At(mid, mid), kWhite) << "the hole stays empty";
    EXPECT_EQ(b.At(mid, 20), kRed) << "the ring shows the fill";
    EXPECT_EQ(b.At(mid, static_cast<int>(3000 * paint.scale)), kRed);
    EXPECT_EQ(b.At(3, 3), kWhite) << "outside the outer circle";
    EXPECT_EQ(b.At(b.width - 4, b.height - 4), kWhite);
}

TEST_F(CoverDrawTest, GuidesAreDottedFoldLinesAndDiscCirclesOnScreenOnly)
{
    struct Case {
        SHORT kind;
        bool guides;
    };
    for (Case c : {Case{kCanvasInlay, true}, Case{kCanvasInlay, false}, Case{kCanvasDisc, true}, Case{kCanvasDisc, false}}) {
        CoverViewPaint paint;
        paint.guides = c.guides;
        CoverBitmap b = Render(c.kind, paint);
        int grey = 0;
        if (c.kind == kCanvasInlay) {
            // Spine position 600 falls in pixel column 22 at 96 dpi. The whole column is scanned
            // because a dotted line leaves gaps, and the pixel 5 to the right must be white to
            // show that the line is thin.
            const int x = static_cast<int>(600 * paint.scale);  // first spine
            for (int y = 0; y < b.height; ++y)
                grey += (b.At(x, y) & 0xFF) < 0xA0;
            EXPECT_EQ(b.At(x + 5, b.height / 2), kWhite);
        } else {
            // The hole's circle crosses the vertical centre line 4750 below the top.
            const int mid = static_cast<int>(5850 * paint.scale), y = static_cast<int>(4750 * paint.scale);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    grey += b.At(mid + dx, y + dy) != kWhite;
        }
        if (c.guides)
            EXPECT_GT(grey, 0) << "kind " << c.kind;
        else
            EXPECT_EQ(grey, 0) << "kind " << c.kind;
    }
}

TEST_F(CoverDrawTest, RotatedTextStartsInTheCornerItsOrientationNames)
{
    // A long line in a big square box: its ink lies along the edge the text
    // starts from, reading in the direction of the orientation.
    struct Case {
        // Tenths of a degree, as in LOGFONT: 900 is a quarter turn. The table expects its ink
        // along the right edge, and that of 2700 along the left.
        LONG orientation;
        double x, y;  // expected ink centre, as fractions of the box (0 = left/top)
    };
    const Case cases[] = {{0, 0.5, 0.06}, {900, 0.94, 0.5}, {1800, 0.5, 0.94}, {2700, 0.06, 0.5}};
    for (const Case& c : cases) {
        CCanvas& booklet = Canvas(kCanvasBooklet);
        // The document lives through the whole loop, so the text of the previous orientation has
        // to go first.
        booklet.m_objects.clear();
        auto text = std::make_unique<CTextObj>(CoverRect{1000, -1000, 11000, -11000});
        // The line is long enough to put the ink's centre at the middle of the edge; a short one
        // would leave it near the starting corner.
        text->m_strText = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        text->m_lf.lfHeight = 20;
        text->m_lf.lfOrientation = text->m_lf.lfEscapement = c.orientation;
        booklet.m_objects.push_back(std::move(text));
        CoverViewPaint paint;
        paint.scale = CoverMapping::ScaleForDpi(72);
        CoverBitmap b = Render(kCanvasBooklet, paint);
        const int x0 = static_cast<int>(1000 * paint.scale), x1 = static_cast<int>(11000 * paint.scale);
        // One pair of limits serves both axes because the box is square and equally far from the
        // left and the top.
        Centroid ink = DarkCentroid(b, x0, x0, x1, x1);
        // Must stop the test when nothing was drawn: the empty centre 0, 0 is within 0.1 of the
        // expected 0.06 and would partly pass.
        ASSERT_GT(ink.count, 100) << c.orientation;
        EXPECT_NEAR(ink.x, c.x, 0.1) << c.orientation;
        EXPECT_NEAR(ink.y, c.y, 0.1) << c.orientation;
    }
}

TEST_F(CoverDrawTest, TextBoxesDrawnBackwardsStillShowTheirText)
{
    // The four boxes cover the same area, 5000 by 2000 units, from each possible starting corner.
    // Taking right minus left or top minus bottom as drawn would give a negative size for three of
    // them.
    for (CoverRect box : {CoverRect{1000, -1000, 6000, -3000}, CoverRect{6000, -1000, 1000, -3000},
                          CoverRect{1000, -3000, 6000, -1000}, CoverRect{6000, -3000, 1000, -1000}}) {
        CCanvas& booklet = Canvas(kCanvasBooklet);
        booklet.m_objects.clear();
        auto text = std::make_unique<CTextObj>(box);
        text->m_strText = "MMMM";
        booklet.m_objects.push_back(std::move(text));
        CoverViewPaint paint;
        // The whole bitmap is searched for ink, so a guide line would be counted as text.
        paint.guides = false;
        CoverBitmap b = Render(kCanvasBooklet, paint);
        Centroid ink = DarkCentroid(b, 0, 0, b.width, b.height);
        EXPECT_GT(ink.count, 20) << box.left << "," << box.top;
    }
}

TEST_F(CoverDrawTest, PicturesAreStretchedUprightWhicheverWayTheBoxWasDrawn)
{
    // Quadrants: red top left, blue top right, dark red bottom left.
    SetCoverImageDecoder([](const std::string&) {
        auto image = std::make_shared<CCoverImage>();
        image->nWidth = image->nHeight = 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image->pixels.push_back(y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF0000FF) : (x < 4 ? 0xFF800000 : 0xFF000080));
        return std::shared_ptr<const CCoverImage>(image);
    });
    // Only a file whose header gives its size reaches a decoder: an 8 x 8 PNG header.
    const fs::path file = fs::path(SvTestHome()) / "pic.png";
    // The PNG signature and an IHDR chunk of 13 bytes whose first two big-endian numbers are width
    // 8 and height 8. No image data is needed, because the decoder above supplies the pixels.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0, 8, 0, 0, 0, 8, 8, 2, 0, 0, 0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    // The second box is the first one drawn from the opposite corner, with both axes reversed, and
    // must give the same upright picture.
    for (CoverRect box : {CoverRect{1000, -1000, 5000, -5000}, CoverRect{5000, -5000, 1000, -1000}}) {
        CCanvas& booklet = Canvas(kCanvasBooklet);
        booklet.m_objects.clear();
        booklet.m_objects.push_back(std::make_unique<CImageObj>(box, file.string()));
        CoverViewPaint paint;
        CoverBitmap b = Render(kCanvasBooklet, paint);
        // Both positions lie 500 units inside the box from 1000 to 5000, so combining them reaches
        // a different quadrant each time, well away from the middle at 3000.
        const int lo = static_cast<int>(1500 * paint.scale), hi = static_cast<int>(4500 * paint.scale);
        EXPECT_EQ(b.At(lo, lo), kRed) << "top left";
        EXPECT_EQ(b.At(hi, lo), kBlue) << "top right";
        EXPECT_EQ(b.At(lo, hi), 0x800000u) << "bottom left";
    }
    // The decoder is shared beyond this test, so it is cleared to keep later tests from getting
    // this picture.
    SetCoverImageDecoder({});
}

TEST_F(CoverDrawTest, PicturesPaintOnlyTheirOwnBoxOnScreenAndOnPaper)
{
    // A red picture with a blue right-hand column, enlarged (sharp pixels) and
    // reduced (averaged): nothing of it may show outside its box, on the
    // booklet nor on the ring of the disc, in the view nor on the page.
    struct Case {
        const char* name;
        // Width and height of the decoded picture. The box is about 75 pixels wide on screen, so 4
        // is stretched and 400 is shrunk.
        int pixels;
    };
    // Only a file whose header gives its size reaches a decoder: a PNG header.
    const fs::path file = fs::path(SvTestHome()) / "edge.png";
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0, 4, 0, 0, 0, 4, 8, 2, 0, 0, 0};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    // The box lies wholly on the ring. Seen from the disc's centre at 5850, -5850, its nearest
    // corner is about 2036 units away, beyond the hole's 1100, and its farthest about 4790, inside
    // the outer 5850.
    const CoverRect box{3000, -2000, 5000, -4000};
    for (Case c : {Case{"enlarged", 4}, Case{"reduced", 400}}) {
        // The size is captured by value because the decoder outlives this turn's c.
        SetCoverImageDecoder([n = c.pixels](const std::string&) {
            auto image = std::make_shared<CCoverImage>();
            image->nWidth = image->nHeight = n;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    image->pixels.push_back(x == n - 1 ? 0xFF0000FF : 0xFFFF0000);
            return std::shared_ptr<const CCoverImage>(image);
        });
        for (SHORT kind : {kCanvasBooklet, kCanvasDisc}) {
            CCanvas& canvas = Canvas(kind);
            canvas.m_objects.clear();
            canvas.m_objects.push_back(std::make_unique<CImageObj>(box, file.string()));
            CoverViewPaint paint;
            paint.guides = false;
            CoverBitmap b = Render(kind, paint);
            // Takes cover units and flips y, which is negative downwards there but positive in the
            // bitmap. All the probes below fall on the ring too, so white on the disc means that
            // the picture stayed in its box and not that clipping hid it.
            auto px = [&](LONG x, LONG y) {
                return b.At(static_cast<int>(x * paint.scale), static_cast<int>(-y * paint.scale));
            };
            const std::string where = std::string(c.name) + (kind == kCanvasDisc ? " disc" : " booklet");
            EXPECT_EQ(px(3500, -3000), kRed) << where;
            EXPECT_EQ(px(2800, -3000), kWhite) << where << ": left of the box";
            EXPECT_EQ(px(5200, -3000), kWhite) << where << ": right of the box";
            EXPECT_EQ(px(4000, -1800), kWhite) << where << ": above the box";
            EXPECT_EQ(px(4000, -4200), kWhite) << where << ": below the box";
            EXPECT_EQ(px(9000, -6000), kWhite) << where << ": far away";
        }

        // The printed page (one pixel per 0.1 mm), booklet at 25 mm, 25 mm.
        PRINTLAYOUT layout = DefaultPrintLayout();
        // The other parts are switched off so that only the booklet can colour the page.
        layout.bPrint[kCanvasBooklet] = 1;
        layout.x[kCanvasBooklet] = layout.y[kCanvasBooklet] = 250;
        layout.bPrint[kCanvasDisc] = layout.bPrint[kCanvasInlay] = 0;
        const CoverBitmap page = RenderPage(layout);
        // The first number is the part's offset and the second the position in it: 3500 units are
        // 35 mm, or 350 pixels here. These are the same probes as on screen.
        EXPECT_EQ(page.At(250 + 350, 250 + 300), kRed) << c.name;
        EXPECT_EQ(page.At(250 + 280, 250 + 300), kWhite) << c.name;
        EXPECT_EQ(page.At(250 + 520, 250 + 300), kWhite) << c.name;
        EXPECT_EQ(page.At(250 + 400, 250 + 180), kWhite) << c.name;
        EXPECT_EQ(page.At(250 + 400, 250 + 420), kWhite) << c.name;
    }
    SetCoverImageDecoder({});
}

TEST_F(CoverDrawTest, MissingPictureShowsAFramedWhiteBoxWithARedMessage)
{
    CCanvas& booklet = Canvas(kCanvasBooklet);
    // A green ground under the picture, so that white inside the box must have been painted by the
    // placeholder.
    booklet.m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 12100, -12100}, kColorNone, 0x00FF00));
    // No file of this name is ever created, so there is nothing to decode.
    booklet.m_objects.push_back(std::make_unique<CImageObj>(CoverRect{1000, -1000, 9000, -5000},
                                                            (fs::path(SvTestHome()) / "gone.png").string()));
    CoverViewPaint paint;
    CoverBitmap b = Render(kCanvasBooklet, paint);
    const int x0 = static_cast<int>(1000 * paint.scale), y0 = x0;
    const int x1 = static_cast<int>(9000 * paint.scale), y1 = static_cast<int>(5000 * paint.scale);
    EXPECT_EQ(b.At(x0 + 3, y0 + 3), kWhite);
    EXPECT_EQ(b.At(x0, y0 + 5), 0u) << "black frame";
    int red = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            std::uint32_t p = b.At(x, y);
            // Letter edges are blended with the white behind them, so the test accepts strong red
            // with little green and blue instead of one exact colour.
            red += (p >> 16) > 0xC0 && (p & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40;
        }
    EXPECT_GT(red, 20);
}

TEST_F(CoverDrawTest, SelectionHandlesSitOnTheCornersAndFollowTheScroll)
{
    CCanvas& booklet = Canvas(kCanvasBooklet);
    // Neither outline nor fill has a colour, which leaves the selection handles as the only thing
    // this object can show.
    auto rect = std::make_unique<CRectangleObj>(CoverRect{2540, -2540, 7620, -5080}, kColorNone, kColorNone);
    rect->m_bSelected = true;
    // Copied now because rect is empty once it has been moved into the canvas.
    const CoverRect bounds = rect->m_rcBounds;
    booklet.m_objects.push_back(std::move(rect));
    for (long scroll : {0L, 20L}) {
        CoverViewPaint paint;
        paint.scrollX = paint.scrollY = scroll;
        CoverBitmap b = Render(kCanvasBooklet, paint);
        // The handle is computed without scrolling and the scroll is subtracted when pixels are
        // read, so both turns check the same handle. The right edge at 7620 units falls on pixel
        // 288, and the handle of 7 pixels starts 4 before it.
        CoverPixelRect r = CoverHandleRect(bounds, 7, 1.0, CoverMapping{paint.scale, 0, 0});
        EXPECT_EQ(r.right - r.left, 7);
        EXPECT_EQ(r.left, 288 - 1 - 3) << "7 in = 288 px at 96 dpi";
        // Three pixels in is the middle of the handle; two pixels before its corner is already
        // background.
        EXPECT_EQ(b.At(r.left + 3 - scroll, r.top + 3 - scroll), 0xC0C0C0u) << scroll;
        EXPECT_EQ(b.At(r.left - 2 - scroll, r.top - 2 - scroll), kWhite) << scroll;
    }
}

TEST(CoverTextLines, SplitAsTheBoxShowsThem)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitCoverTextLines("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(SplitCoverTextLines("a\n\nb"), (Lines{"a", "b"})) << "empty lines vanish";
    // Empty pieces are dropped before the CR is removed: splitting at LF gives "a\r", "\r" and
    // "b", so the middle piece counts as filled and ends up as an empty line.
    EXPECT_EQ(SplitCoverTextLines("a\r\n\r\nb"), (Lines{"a", "", "b"})) << "a CR keeps its line";
    EXPECT_EQ(SplitCoverTextLines("\nx\n"), (Lines{"x"}));
    EXPECT_EQ(SplitCoverTextLines(""), Lines{});
    // 12 points in units of 0.01 mm: 12 * 2540 / 72 = 423.3, cut to 423.
    EXPECT_EQ(CoverFontCellHeight(12, 1.0), 423);
}

TEST_F(CoverDrawTest, PagePlacesEachChosenPartAtItsPosition)
{
    // Each part gets its own colour across its full area, so a pixel tells which part was drawn
    // there.
    Canvas(kCanvasInlay).m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 13800, -11800}, kColorNone, kBlueRef));
    Canvas(kCanvasDisc).m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 11700, -11700}, kColorNone, kRedRef));
    Canvas(kCanvasBooklet).m_objects.push_back(
        std::make_unique<CRectangleObj>(CoverRect{0, 0, 12100, -12100}, kColorNone, 0x00FF00));
    doc.FindCanvas(kCanvasRearBooklet)->m_objects.clear();
    PRINTLAYOUT layout = DefaultPrintLayout();
    const CoverBitmap page = RenderPage(layout);
    // One pixel is 0.1 mm, so the inlay starts at 250, 1500. The probes stand 5 pixels to either
    // side of its left and top edges, and the last one 5 pixels inside the far corner, 1380 by
    // 1180 further on.
    EXPECT_EQ(page.At(255, 1505), kBlue) << "inlay at 25 mm, 150 mm";
    EXPECT_EQ(page.At(245, 1505), kWhite);
    EXPECT_EQ(page.At(255, 1495), kWhite);
    EXPECT_EQ(page.At(250 + 1380 - 5, 1500 + 1180 - 5), kBlue);
    // 585 pixels is the disc's centre line, and 20 below its top is still on the ring.
    EXPECT_EQ(page.At(250 + 585, 250 + 20), kRed) << "disc ring at 25 mm, 25 mm";
    EXPECT_EQ(page.At(250 + 585, 250 + 585), kWhite) << "nothing in the hole";
    // This corner would be green if the default layout also printed the booklet.
    EXPECT_EQ(page.At(252, 252), kWhite) << "nothing outside the outer circle; the booklet is not printed";
}

TEST_F(CoverDrawTest, PdfHasTheLayoutsPageSizeAndReplacesOnlyWhenComplete)
{
    PRINTLAYOUT layout = DefaultPrintLayout();
    const fs::path folder = fs::path(SvTestHome()) / "pdf";
    fs::create_directories(folder);
    const fs::path pdf = folder / "out.pdf";
    struct Case {
        std::int16_t orientation;
        const char* box;
    };
    // Page widths in points: 210 mm * 72 / 25.4 = 595.27 upright and 297 mm = 841.88 sideways,
    // both cut to the six characters compared.
    for (Case c : {Case{1, "595.27"}, Case{2, "841.88"}}) {
        layout.nOrientation = c.orientation;
        // The second turn writes over the first file, so the folder must still hold exactly one
        // file afterwards.
        ASSERT_TRUE(PrintCoverToPdf(&doc, layout, pdf.string()));
        std::ifstream in(pdf, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        ASSERT_EQ(text.rfind("%PDF", 0), 0u);
        // The searched text is 16 characters long, so at + 16 is where the page width begins.
        std::size_t at = text.find("/MediaBox [ 0 0 ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at + 16, 6), c.box);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
    // The folder does not exist, so the file cannot be created and the call has to report failure.
    EXPECT_FALSE(PrintCoverToPdf(&doc, layout, (fs::path(SvTestHome()) / "missing" / "x.pdf").string()));
}

TEST_F(CoverDrawTest, CanvasRendersToAPngOfTheZoomedSize)
{
    const fs::path png = fs::path(SvTestHome()) / "disc.png";
    CoverViewPaint paint;
    paint.zoom = 0.5;
    ASSERT_TRUE(WriteCanvasPng(&doc, Canvas(kCanvasDisc), paint, png.string()));
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // Half of the disc's 11700 units is 5850, or 221.1 pixels at 96 dpi. The size is rounded up,
    // giving 222, so that the last partial pixel is kept.
    EXPECT_EQ(cairo_image_surface_get_width(s), static_cast<int>(std::ceil(5850 * paint.scale)));
    cairo_surface_destroy(s);
    EXPECT_FALSE(WriteCanvasPng(&doc, Canvas(kCanvasDisc), paint, (fs::path(SvTestHome()) / "no" / "x.png").string()));
}
