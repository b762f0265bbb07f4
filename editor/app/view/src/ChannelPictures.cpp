/*
 * Gives the size of a channel button's picture and paints it. Both public functions ask
 * ResourcePicture first, so they agree on whether an image or the drawn form is used.
 */
#include "ChannelPictures.h"

#include <cmath>
#include <map>
#include <numbers>

#include <wx/brush.h>
#include <wx/pen.h>

#include "appui/alpha_bitmap.h"

namespace {

constexpr UINT kLowFrequency = 330;

// Speaker squares inside a 13 x 13 room, by picture id.
wxPoint SpeakerOf(UINT id)
{
    switch (id) {
    case 336: return {1, 1};   // front left
    case 329: return {9, 1};   // front right
    case 335: return {5, 0};   // centre
    case 333: return {1, 9};   // back left
    case 334: return {9, 9};   // back right
    case 331: return {0, 5};   // side left
    case 332: return {10, 5};  // side right
    default: return {-1, -1};
    }
}

const CAlphaBitmap* ResourcePicture(UINT id)
{
    // An id that gave no image is cached as an empty bitmap, so it is not loaded again. The
    // returned pointer stays good because map entries do not move when others are added.
    static std::map<UINT, CAlphaBitmap> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        CAlphaBitmap bmp;
        bmp.LoadResource(id);
        it = cache.emplace(id, std::move(bmp)).first;
    }
    return it->second.IsEmpty() ? nullptr : &it->second;
}

} // namespace

wxSize ChannelPictureSize(UINT id)
{
    if (const CAlphaBitmap* bmp = ResourcePicture(id))
        return {bmp->GetWidth(), bmp->GetHeight()};
    return id == kLowFrequency ? wxSize(11, 11) : wxSize(13, 13);
}

void DrawChannelPicture(wxDC& dc, const wxRect& rect, UINT id)
{
    if (const CAlphaBitmap* bmp = ResourcePicture(id)) {
        bmp->Draw(dc, rect, wxRect(0, 0, bmp->GetWidth(), bmp->GetHeight()));
        return;
    }
    const wxColour frame(120, 150, 180), dim(190, 205, 225), mark(40, 70, 140);
    dc.SetPen(wxPen(frame));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(rect);
    if (id == kLowFrequency) {
        dc.SetPen(wxPen(mark));
        wxPoint prev;
        for (int x = 1; x < rect.width - 1; ++x) {
            // One full period across the inside of the frame. For an 11 x 11 rectangle x runs from
            // 1 to 9, the phase from 0 to 2 pi, and the curve swings 3 pixels about row 5; the
            // sine is subtracted because y grows downwards.
            double phase = double(x - 1) / double(rect.width - 3) * 2 * std::numbers::pi;
            wxPoint p(rect.x + x, rect.y + rect.height / 2 - int(std::lround(std::sin(phase) * (rect.height / 2 - 2))));
            if (x > 1)
                dc.DrawLine(prev, p);
            prev = p;
        }
        return;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (UINT other : {336u, 329u, 335u, 333u, 334u, 331u, 332u}) {
        wxPoint s = SpeakerOf(other);
        dc.SetBrush(wxBrush(other == id ? mark : dim));
        int size = other == id ? 3 : 2;
        // Scales the 13 x 13 grid to the rectangle, multiplying first to lose less in integer
        // division: column 9 lands at 18 when the width is 26. Unmarked speakers are 2 pixels wide
        // and shifted by 1.
        dc.DrawRectangle(rect.x + s.x * rect.width / 13 + (other == id ? 0 : 1), rect.y + s.y * rect.height / 13 + (other == id ? 0 : 1), size, size);
    }
}
