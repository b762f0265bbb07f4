// Alpha bitmaps (premultiplied 32-bit and plain 24-bit), their BMP images, and
// the palettised bitmap with its palettes.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "appui/alpha_bitmap.h"
#include "appui/dib_section_lite.h"
#include "fw_test_support.h"

namespace {
// The height is positive, which in a DIB means that rows run from bottom to top; the pixel arrays
// below list the bottom row first.
BITMAPINFOHEADER Header(int w, int h, int bpp, DWORD sizeImage = 0)
{
    BITMAPINFOHEADER hd;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biBitCount = WORD(bpp);
    hd.biSizeImage = sizeImage;
    return hd;
}

wxImage ReadBmp(const std::vector<BYTE>& bytes)
{
    // The stream reads straight from bytes without copying them. The image is decoded in its
    // constructor, so it no longer needs them afterwards.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    return wxImage(in, wxBITMAP_TYPE_BMP);
}
} // namespace

TEST(AlphaBitmap, PremultipliesEachPixelByItsAlpha)
{
    struct Case {
        BYTE in[4];   // B G R A
        BYTE out[4];
    };
    // Each colour becomes colour x alpha / 255, rounded down, and alpha itself stays: 200 x 128 /
    // 255 = 100.4 gives 100. At alpha 1 only a full 255 still reaches 1, while 254 drops to 0.
    const Case cases[] = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}},
        {{255, 255, 255, 0}, {0, 0, 0, 0}},       // fully transparent becomes black
        {{17, 34, 51, 255}, {17, 34, 51, 255}},   // opaque stays
        {{255, 1, 254, 1}, {1, 0, 0, 1}},         // truncation
    };
    for (const Case& c : cases) {
        CAlphaBitmap bmp;
        ASSERT_TRUE(bmp.LoadFromDib(Header(1, 1, 32), c.in, 4));
        EXPECT_TRUE(bmp.HasAlpha());
        EXPECT_EQ(0, std::memcmp(bmp.GetBits().data(), c.out, 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
}

TEST(AlphaBitmap, RowsArePaddedToFourBytes)
{
    struct Stride {
        int width, bpp, bytes;
    };
    // Bits are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 4 units or
    // 16 bytes. 33 pixels of 1 bit need a second unit, hence 8 bytes, and width 0 needs none.
    const Stride strides[] = {{3, 8, 4}, {5, 24, 16}, {1, 1, 4}, {33, 1, 8}, {3, 32, 12}, {4, 24, 12}, {0, 24, 0}};
    for (const Stride& s : strides)
        EXPECT_EQ(CDIBSectionLite::GetBytesPerLine(s.width, s.bpp), s.bytes) << s.width << "x" << s.bpp;

    // A 24-bit image 3 wide: 9 bytes of pixels and 3 of padding per row;
    // rows bottom-up. The BMP written from it reads back pixel for pixel.
    const BYTE pixels[] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE,          // bottom row
        10, 20, 30, 40, 50, 60, 70, 80, 90, 0xEE, 0xEE, 0xEE, // top row
    };
    CAlphaBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromDib(Header(3, 2, 24), pixels, sizeof pixels));
    EXPECT_FALSE(bmp.HasAlpha());
    EXPECT_EQ(bmp.GetStride(), 12);
    EXPECT_FALSE(bmp.LoadFromDib(Header(3, 2, 24), pixels, sizeof pixels - 1)) << "too few bytes";
    EXPECT_FALSE(bmp.LoadFromDib(Header(3, 2, 8), pixels, sizeof pixels)) << "palettised";
    // A refused load also drops the image held before, so the bitmap has to be loaded again for
    // the next step.
    EXPECT_TRUE(bmp.IsEmpty());
    ASSERT_TRUE(bmp.LoadFromDib(Header(3, 2, 24), pixels, sizeof pixels));
    wxImage img = ReadBmp(bmp.SaveToBmp());
    ASSERT_TRUE(img.IsOk());
    ASSERT_EQ(img.GetSize(), wxSize(3, 2));
    EXPECT_EQ(img.GetRed(0, 0), 30);   // top row first in the image
    EXPECT_EQ(img.GetGreen(0, 0), 20);
    EXPECT_EQ(img.GetBlue(0, 0), 10);
    // The last pixel of the bottom row is stored as 7, 8, 9 in the order blue, green, red. The
    // 0xEE padding must not turn up in any pixel.
    EXPECT_EQ(img.GetRed(2, 1), 9);
    EXPECT_EQ(img.GetBlue(2, 1), 7);
}

TEST(AlphaBitmap, SavedBmpLeavesAlphaOutAndKeepsPremultipliedColours)
{
    // 2 x 2, 32-bit: the colours written are the premultiplied ones.
    const BYTE pixels[] = {200, 100, 50, 128, 10, 20, 30, 255, 255, 255, 255, 0, 0, 0, 255, 255};
    CAlphaBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromDib(Header(2, 2, 32), pixels, sizeof pixels));
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(&stream), S_OK);
    ASSERT_EQ(bmp.SaveToStream(stream), S_OK);
    std::vector<BYTE> bytes = bmp.SaveToBmp();
    ULARGE_INTEGER end;
    // Moving by 0 from the current position reports where the stream stands, which is the number
    // of bytes SaveToStream wrote.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
    EXPECT_EQ(end.QuadPart, bytes.size());
    // 14 bytes of file header and 40 of info header; the two reads below depend on them being
    // there.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    // The bit count lies 14 bytes into the info header, so at 14 + 14 = 28 in the file.
    EXPECT_EQ(bytes[28], 24) << "bits per pixel";
    wxImage img = ReadBmp(bytes);
    ASSERT_TRUE(img.IsOk());
    EXPECT_FALSE(img.HasAlpha());
    // Bottom row of the DIB is the image's last row.
    EXPECT_EQ((std::vector<int>{img.GetRed(0, 1), img.GetGreen(0, 1), img.GetBlue(0, 1)}), (std::vector<int>{25, 50, 100}));
    EXPECT_EQ((std::vector<int>{img.GetRed(1, 1), img.GetGreen(1, 1), img.GetBlue(1, 1)}), (std::vector<int>{30, 20, 10}));
    // The third pixel was white with alpha 0. Premultiplied it is black, and without an alpha
    // channel it stays black in the file.
    EXPECT_EQ((std::vector<int>{img.GetRed(0, 0), img.GetGreen(0, 0), img.GetBlue(0, 0)}), (std::vector<int>{0, 0, 0}));
    // A bitmap with no image has nothing to write and reports it as an error.
    EXPECT_EQ(CAlphaBitmap().SaveToStream(stream), E_FAIL);
}

TEST(AlphaBitmap, LoadsImageResourcesAndDrawsBlended)
{
    CAlphaBitmap bmp;
    // An id without a resource fails and leaves the bitmap empty.
    EXPECT_FALSE(bmp.LoadResource(4242424));
    EXPECT_TRUE(bmp.IsEmpty());
    ASSERT_TRUE(bmp.LoadResource(287));
    EXPECT_GT(bmp.GetWidth(), 0);

    // Half-transparent white over black gives mid grey; a transparent pixel leaves the background.
    const BYTE pixels[] = {255, 255, 255, 128, 255, 255, 255, 0};
    ASSERT_TRUE(bmp.LoadFromDib(Header(2, 1, 32), pixels, sizeof pixels));
    wxBitmap target(4, 4, 24);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    bmp.Draw(dc, 1, 1);
    // The bitmap is taken out of the DC before it is read, since wxWidgets wants a bitmap free of
    // any DC when its contents are converted.
    dc.SelectObject(wxNullBitmap);
    wxImage out = target.ConvertToImage();
    // 255 at alpha 128 is stored as 128, and black adds nothing to it. The tolerance leaves room
    // for rounding in the platform's blending.
    EXPECT_NEAR(out.GetRed(1, 1), 128, 2);
    EXPECT_EQ(out.GetRed(2, 1), 0);
}

// Pictures of our own drawing (SVG): every one the dialogs and wizards ask
// for loads at its own size, transparent where nothing is drawn.
TEST(AlphaBitmap, PicturesDrawnAsSvgLoadAtTheirSizeWithTheirTransparency)
{
    struct Case {
        UINT id;
        int width, height;
    };
    std::vector<Case> cases = {{241, 660, 280}, {306, 64, 64}, {360, 64, 64}, {349, 16, 16}, {350, 16, 16}, {362, 16, 16}};
    // Ids 293 to 298 are 32 pixels square, the others in this range 16; 299 is left out.
    for (UINT id = 288; id <= 303; ++id)
        if (id != 299)
            cases.push_back({id, (id >= 293 && id <= 298) ? 32 : 16, (id >= 293 && id <= 298) ? 32 : 16});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CAlphaBitmap bmp;
        ASSERT_TRUE(bmp.LoadResource(c.id));
        EXPECT_EQ(bmp.GetWidth(), c.width);
        EXPECT_EQ(bmp.GetHeight(), c.height);
        const wxImage img = bmp.ToImage();
        ASSERT_TRUE(img.HasAlpha());
        int opaque = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                opaque += img.GetAlpha(x, y) > 128;
        EXPECT_GT(opaque, 0) << "something is drawn";
    }
    // A small picture leaves its corner clear, so a button's face shows.
    CAlphaBitmap stop;
    // This picture is 16 x 16, so (8, 8) lies at its centre.
    ASSERT_TRUE(stop.LoadResource(288));
    EXPECT_EQ(stop.ToImage().GetAlpha(0, 0), 0);
    EXPECT_EQ(stop.ToImage().GetAlpha(8, 8), 255);
}

TEST(DIBSectionLite, HalftonePaletteHasFixedColoursCubeAndGreys)
{
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.CreateHalftonePalette(20));
    // A reference, so after each later CreateHalftonePalette the same p, and with it rgb, shows
    // the new palette.
    const auto& p = dib.GetPalette();
    ASSERT_EQ(p.size(), 20u);
    auto rgb = [&](size_t i) { return std::vector<int>{p[i].peRed, p[i].peGreen, p[i].peBlue}; };
    EXPECT_EQ(rgb(1), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(8), (std::vector<int>{0, 0, 128}));
    EXPECT_EQ(rgb(15), (std::vector<int>{192, 192, 192}));
    // The 16 fixed colours end here and the colour cube starts at black. Red moves fastest, in
    // steps of 255 / 5 = 51. The full cube has 6 x 6 x 6 = 216 entries, 16 to 231, and the 24
    // greys fill 232 to 255.
    EXPECT_EQ(rgb(16), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(17), (std::vector<int>{51, 0, 0}));
    EXPECT_EQ(rgb(18), (std::vector<int>{102, 0, 0}));
    EXPECT_EQ(rgb(19), (std::vector<int>{153, 0, 0}));
    // Zero, negative and too large counts all fall back to the full 256 entries.
    for (int n : {0, -3, 300, 256}) {
        dib.CreateHalftonePalette(n);
        ASSERT_EQ(dib.GetPalette().size(), 256u) << n;
    }
    EXPECT_EQ(rgb(231), (std::vector<int>{255, 255, 255})) << "last cube entry";
    // Entry 233 is k = 1 of the ramp: 255 / 23 = 11.09, rounded down to 11.
    EXPECT_EQ(rgb(233), (std::vector<int>{11, 11, 11})) << "grey ramp k * 255 / 23";
    EXPECT_EQ(rgb(255), (std::vector<int>{255, 255, 255}));
}

TEST(DIBSectionLite, TakesAPalettisedBitmapAndDrawsItStretched)
{
    // BITMAPINFO declares room for a single colour, so this struct puts all 256 behind the header
    // in the same layout and is passed by cast. The empty braces leave colours that are not set
    // below black.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header = Header(3, 2, 8);
    info.colours[1] = RGBQUAD{255, 0, 0, 0};   // blue
    info.colours[2] = RGBQUAD{0, 0, 255, 0};   // red
    const BYTE bits[] = {1, 1, 2, 0, 2, 2, 1, 0}; // bottom row 1 1 2, top row 2 2 1, padded to 4
    CDIBSectionLite dib;
    EXPECT_FALSE(dib.SetBitmap(nullptr, bits));
    EXPECT_FALSE(dib.SetBitmap(reinterpret_cast<BITMAPINFO*>(&info), nullptr));
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0, 1, 1));
    ASSERT_TRUE(dib.SetBitmap(reinterpret_cast<BITMAPINFO*>(&info), bits));
    EXPECT_EQ(dib.GetColourCount(), 256);
    ASSERT_EQ(dib.GetPalette().size(), 256u);
    // RGBQUAD stores blue first and a palette entry red first, so the two have to be swapped on
    // the way in.
    EXPECT_EQ(dib.GetPalette()[2].peRed, 255) << "red and blue in palette order";
    EXPECT_EQ(dib.GetPalette()[1].peBlue, 255);

    wxBitmap target(6, 4, 24);
    wxMemoryDC dc(target);
    // Drawn at twice its size, so each source pixel covers 2 x 2 target pixels and the corners
    // checked below are well inside one colour.
    EXPECT_TRUE(dib.Draw(&dc, 0, 0, 6, 4));
    dc.SelectObject(wxNullBitmap);
    wxImage out = target.ConvertToImage();
    EXPECT_EQ(out.GetRed(0, 0), 255);  // top row, first pixel: index 2 (red)
    EXPECT_EQ(out.GetBlue(5, 0), 255); // top row, last: index 1 (blue)
    EXPECT_EQ(out.GetBlue(0, 3), 255); // bottom row, first: index 1
    EXPECT_EQ(out.GetRed(5, 3), 255);

    info.header.biBitCount = 7;
    // An unsupported depth throws, whereas null arguments just return false. The earlier bitmap is
    // gone afterwards, so a caller that catches this has nothing left to draw.
    EXPECT_THROW(dib.SetBitmap(reinterpret_cast<BITMAPINFO*>(&info), bits), CResourceException);
    EXPECT_FALSE(dib.HasBitmap());
}
