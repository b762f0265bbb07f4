#include "CDToolbarImages.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

constexpr int kSize = 16;

// Draws on a transparent 16 x 16 picture.
template <class Fn>
wxBitmap Draw(Fn fn)
{
    wxBitmap bmp(kSize, kSize, 24);
    const wxColour key(255, 0, 255);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(key));
        dc.Clear();
        fn(dc);
    }
    wxImage image = bmp.ConvertToImage();
    image.SetMaskColour(key.Red(), key.Green(), key.Blue());
    return wxBitmap(image);
}

void Disc(wxDC& dc, const wxColour& ring)
{
    dc.SetPen(wxPen(wxColour(60, 60, 70)));
    dc.SetBrush(wxBrush(ring));
    dc.DrawCircle(8, 8, 7);
    dc.SetBrush(wxBrush(wxColour(255, 0, 255)));
    dc.DrawCircle(8, 8, 2);
}

} // namespace

wxBitmap CDToolGlyph(UINT nID)
{
    switch (nID) {
    case 389: // burn: a disc with a red flame-coloured ring
        return Draw([](wxDC& dc) {
            Disc(dc, wxColour(230, 120, 40));
            dc.SetPen(wxPen(wxColour(200, 30, 20), 2));
            dc.DrawLine(11, 2, 14, 5);
        });
    case 33087: // erase: a grey disc crossed out
        return Draw([](wxDC& dc) {
            Disc(dc, wxColour(190, 190, 200));
            dc.SetPen(wxPen(wxColour(180, 20, 20), 2));
            dc.DrawLine(2, 14, 14, 2);
        });
    case 32819: // import: a green plus over a page
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(90, 90, 90)));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(2, 1, 10, 13);
            dc.SetPen(wxPen(wxColour(20, 140, 40), 3));
            dc.DrawLine(11, 7, 11, 15);
            dc.DrawLine(7, 11, 15, 11);
        });
    case 32816: // delete: a red cross
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(200, 30, 30), 3));
            dc.DrawLine(3, 3, 13, 13);
            dc.DrawLine(13, 3, 3, 13);
        });
    case 1401: // play: a green triangle
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(20, 110, 30)));
            dc.SetBrush(wxBrush(wxColour(40, 170, 60)));
            const wxPoint p[] = {{4, 2}, {13, 8}, {4, 14}};
            dc.DrawPolygon(3, p);
        });
    case 1404: // stop: a dark square
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(40, 40, 40)));
            dc.SetBrush(wxBrush(wxColour(70, 70, 80)));
            dc.DrawRectangle(4, 4, 9, 9);
        });
    case 33001: // disc properties: a disc with a blue ring
        return Draw([](wxDC& dc) { Disc(dc, wxColour(80, 140, 220)); });
    case 33081: // cover designer: a jewel case with a picture
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(60, 60, 70)));
            dc.SetBrush(wxBrush(wxColour(250, 230, 150)));
            dc.DrawRectangle(1, 2, 14, 12);
            dc.SetBrush(wxBrush(wxColour(90, 160, 90)));
            dc.DrawRectangle(4, 5, 8, 6);
        });
    default:
        return Draw([](wxDC& dc) {
            dc.SetPen(wxPen(wxColour(120, 120, 120)));
            dc.SetBrush(*wxLIGHT_GREY_BRUSH);
            dc.DrawRectangle(2, 2, 12, 12);
        });
    }
}
