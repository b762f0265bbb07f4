#include "ToolbarImages.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/mstream.h>

#include "framework/command_ids.h"
#include "resources/image_table.h"

namespace {

constexpr int kSize = 16;

wxBitmap Canvas(const std::function<void(wxDC&)>& paint)
{
    wxImage image(kSize, kSize);
    image.InitAlpha();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.SetAlpha(x, y, 0);
    wxBitmap bmp(image);
    {
        wxMemoryDC dc(bmp);
        paint(dc);
    }
    return bmp;
}

wxBitmap Transport(UINT nID)
{
    const wxColour ink(40, 40, 40);
    return Canvas([&](wxDC& dc) {
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(ink));
        wxPoint play[] = {{4, 3}, {13, 8}, {4, 13}};
        switch (nID) {
        case 1400: // record
            dc.SetPen(wxPen(wxColour(200, 30, 30)));
            dc.SetBrush(wxBrush(wxColour(220, 40, 40)));
            dc.DrawCircle(8, 8, 5);
            break;
        case 1401: // play from cursor
        case 1403: // play all
            dc.DrawPolygon(3, play);
            if (nID == 1403)
                dc.DrawRectangle(13, 3, 2, 10);
            break;
        case 1402: // play looped
            dc.DrawPolygon(3, play);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawArc(15, 8, 1, 8, 8, 8);
            break;
        case 1404: // stop
            dc.DrawRectangle(4, 4, 8, 8);
            break;
        case 275: // pause
            dc.DrawRectangle(4, 3, 3, 10);
            dc.DrawRectangle(9, 3, 3, 10);
            break;
        case 1203: // begin
        case 252:  // rewind
        {
            wxPoint a[] = {{13, 3}, {6, 8}, {13, 13}};
            dc.DrawPolygon(3, a);
            dc.DrawRectangle(3, 3, 2, 10);
            break;
        }
        default: // end, fast forward
        {
            wxPoint a[] = {{3, 3}, {10, 8}, {3, 13}};
            dc.DrawPolygon(3, a);
            dc.DrawRectangle(11, 3, 2, 10);
            break;
        }
        }
    });
}

wxBitmap Lettered(const wxString& label)
{
    wxString letters;
    for (wxUniChar c : label) {
        if (wxIsalpha(c)) {
            letters += wxString(c).Upper();
            if (letters.length() == 2)
                break;
        }
    }
    return Canvas([&](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(70, 100, 150)));
        dc.SetBrush(wxBrush(wxColour(220, 230, 245)));
        dc.DrawRoundedRectangle(0, 1, kSize, kSize - 2, 3);
        wxFont font(wxFontInfo(6).Bold());
        dc.SetFont(font);
        dc.SetTextForeground(wxColour(30, 50, 90));
        wxSize ext = dc.GetTextExtent(letters);
        dc.DrawText(letters, (kSize - ext.x) / 2, (kSize - ext.y) / 2);
    });
}

} // namespace

wxBitmap ToolGlyph(UINT nID, const wxString& label)
{
    wxArtID art;
    switch (nID) {
    case ID_FILE_OPEN: art = wxART_FILE_OPEN; break;
    case ID_FILE_SAVE: art = wxART_FILE_SAVE; break;
    case ID_EDIT_CUT: art = wxART_CUT; break;
    case ID_EDIT_COPY: art = wxART_COPY; break;
    case ID_EDIT_PASTE: art = wxART_PASTE; break;
    case ID_EDIT_UNDO: art = wxART_UNDO; break;
    case ID_EDIT_REDO: art = wxART_REDO; break;
    case 1000: art = wxART_NEW; break;
    default: break;
    }
    if (!art.empty()) {
        wxBitmap bmp = wxArtProvider::GetBitmap(art, wxART_TOOLBAR, wxSize(kSize, kSize));
        if (bmp.IsOk())
            return bmp;
    }
    switch (nID) {
    case 1400: case 1401: case 1402: case 1403: case 1404: case 275:
    case 1203: case 252: case 239: case 1204:
        return Transport(nID);
    default:
        return Lettered(label);
    }
}

wxBitmap ProgramIcon()
{
    if (const auto* png = LoadResImage(128)) {
        wxMemoryInputStream in(png->data(), png->size());
        wxImage image(in, wxBITMAP_TYPE_PNG);
        if (image.IsOk())
            return wxBitmap(image);
    }
    return wxBitmap();
}
