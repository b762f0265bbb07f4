/*
 * Draws a time ruler over a range of audio frames: ticks with time labels, flags for markers and a
 * small triangle for a wave display's cursor. The setters store their value, checked or clamped
 * where it has limits, and redraw. Once LinkWaveDisplay has joined the ruler to a display,
 * PullFromLink overwrites start_ and end_ with the display's view. Paint works from this stored
 * state: Ticks picks the ticks for the current width, then markers and cursor are mapped through
 * the same frame range.
 */
#include "time_ruler_ctrl.h"

#include <algorithm>

#include "colour.h"
#include "control_window.h"
#include "controls/wave_display.h"
#include "wave_display_ctrl.h"
#include "com/out_value.h"

namespace sv::controls {

namespace {
constexpr int kLabelGap = 16;
} // namespace

CTimeRulerCtrl::~CTimeRulerCtrl()
{
    // The display's observer list holds a callback that captures this, so it must go before the
    // ruler does. link_ is released after this body, so linked_ still points to a live display
    // here.
    if (linked_)
        linked_->RemoveObserver(this);
}

HRESULT CTimeRulerCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    return CreatePaintedWindow(this, window_, parent, id, rect);
}

void CTimeRulerCtrl::Redraw() { RedrawWindow(window_); }

HRESULT CTimeRulerCtrl::SetViewStart(LONGLONG start)
{
    return StoreAndRedraw(start_, std::max<LONGLONG>(0, start), window_);
}

HRESULT CTimeRulerCtrl::SetViewEnd(LONGLONG end)
{
    return StoreAndRedraw(end_, std::max<LONGLONG>(0, end), window_);
}

HRESULT CTimeRulerCtrl::GetViewStart(LONGLONG* start)
{
    return ReturnOut(start, start_);
}

HRESULT CTimeRulerCtrl::GetViewEnd(LONGLONG* end)
{
    return ReturnOut(end, end_);
}

HRESULT CTimeRulerCtrl::SetRulerOption(LONG option)
{
    return StoreAndRedraw(option_, option, window_);
}

HRESULT CTimeRulerCtrl::SetSampleRate(LONG rate)
{
    return StoreAndRedraw(scale_.sampleRate, std::max<LONG>(1, rate), window_);
}

HRESULT CTimeRulerCtrl::SetBackColor(OLE_COLOR colour)
{
    return StoreAndRedraw(back_, colour, window_);
}

HRESULT CTimeRulerCtrl::SetForeColor(OLE_COLOR colour)
{
    return StoreAndRedraw(fore_, colour, window_);
}

HRESULT CTimeRulerCtrl::SetBeatsPerBar(LONG beats)
{
    return StoreAndRedraw(scale_.beatsPerBar, std::max<LONG>(1, beats), window_);
}

HRESULT CTimeRulerCtrl::SetSamplesPerBeat(LONGLONG frames)
{
    return StoreAndRedraw(scale_.samplesPerBeat, std::max<LONGLONG>(1, frames), window_);
}

HRESULT CTimeRulerCtrl::SetTimeFormat(LONG format)
{
    if (format < 0 || format > 5)
        return E_INVALIDARG;
    return StoreAndRedraw(scale_.format, format, window_);
}

HRESULT CTimeRulerCtrl::SetAnchors(IUnknown* anchors)
{
    CComPtr<IAnchorCollection> a;
    // A null pointer passes and clears the markers; an object without IAnchorCollection is refused
    // and the old markers stay.
    if (anchors && FAILED(anchors->QueryInterface(IAnchorCollection::iid, a.AsVoidOut())))
        return E_NOINTERFACE;
    return StoreAndRedraw(anchors_, a, window_);
}

void CTimeRulerCtrl::PullFromLink()
{
    if (!link_)
        return;
    LONGLONG s = 0, e = 0;
    // If this fails the old range stays. The redraw below runs even when the range is unchanged,
    // because Paint also shows the display's cursor.
    if (SUCCEEDED(link_->GetViewRange(&s, &e))) {
        start_ = s;
        end_ = e;
    }
    Redraw();
}

HRESULT CTimeRulerCtrl::LinkWaveDisplay(IUnknown* link)
{
    CComPtr<IWaveDisplayLink> l;
    if (link && FAILED(link->QueryInterface(IWaveDisplayLink::iid, l.AsVoidOut())))
        return E_NOINTERFACE;
    // Leave the old display first: assigning link_ may release the last reference to it, and
    // linked_ would then dangle.
    if (linked_)
        linked_->RemoveObserver(this);
    linked_ = nullptr;
    link_ = l;
    // A display of this library tells the ruler about every change.
    if (link_)
        linked_ = dynamic_cast<CWaveDisplayCtrl*>(link_.Get());
    // linked_ is null for another implementation of IWaveDisplayLink; its view is read once below,
    // and later changes are not pulled in.
    if (linked_)
        linked_->AddObserver(this, [this] { PullFromLink(); });
    PullFromLink();
    return S_OK;
}

std::vector<RulerTick> CTimeRulerCtrl::Ticks(int width) const
{
    // Label width from the longest label of the format.
    int labelPx = static_cast<int>(FormatTime(std::max<std::int64_t>(end_, 1), scale_).size()) * 7 + kLabelGap;
    // Without a window there is no font to measure with, so 7 pixels a character stand in: an
    // 8-character label asks for 8 * 7 + 16 = 72 pixels.
    if (window_) {
        int w = 0, h = 0;
        window_->GetTextExtent(wxString::FromUTF8(FormatTime(std::max<std::int64_t>(end_, 1), scale_)), &w, &h);
        labelPx = w + kLabelGap;
    }
    return ComputeRulerTicks(start_, end_, width, scale_, labelPx);
}

void CTimeRulerCtrl::Paint(wxDC& dc, wxSize size)
{
    const wxColour back = ColourFromRef(back_), fore = ColourFromRef(fore_);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    const int w = size.x, h = size.y;
    if (w <= 0 || h <= 0)
        return;
    dc.SetPen(wxPen(fore));
    dc.SetTextForeground(fore.ChangeLightness(60));
    wxFont font = window_ ? window_->GetFont() : *wxNORMAL_FONT;
    font.SetPointSize(std::max(7, font.GetPointSize() - 1));
    dc.SetFont(font);
    const bool below = option_ != 0; // ticks at the top for a ruler under a plot
    const int baseY = below ? 0 : h - 1;
    dc.DrawLine(0, baseY, w, baseY);
    for (const RulerTick& t : Ticks(w)) {
        int x = static_cast<int>(t.x);
        int len = t.major ? 8 : 4;
        if (below)
            dc.DrawLine(x, 0, x, len);
        else
            dc.DrawLine(x, h - 1 - len, x, h - 1);
        if (t.major && !t.label.empty()) {
            wxString text = wxString::FromUTF8(t.label);
            wxSize ts = dc.GetTextExtent(text);
            // Above the ticks the label ends where a major tick begins: with h 30 and text 12
            // high, ty is 9, the text fills rows 9 to 20 and the tick starts at row 21.
            int ty = below ? 10 : std::max(0, h - 9 - ts.y);
            dc.DrawText(text, x + 2, ty);
        }
    }
    // Markers of the audio as flags; regions also as a bar.
    if (anchors_ && end_ > start_) {
        // Frames per pixel, greater than zero thanks to the tests above. A view of 48000 frames on
        // 800 pixels gives 60, so a marker 6000 frames in lands at x 100.
        const double fpp = double(end_ - start_) / double(w);
        ANCHORPOS pos = 0;
        anchors_->GetHeadPosition(&pos);
        int guard = 0;
        // Flags use a small font at the top edge, clear of the tick labels.
        wxFont flagFont = font;
        flagFont.SetPointSize(7);
        dc.SetFont(flagFont);
        // The count ends the walk after 100000 markers even if the collection keeps returning
        // positions, so painting can't hang.
        while (pos && guard++ < 100000) {
            CComPtr<IBaseAnchor> a;
            if (FAILED(anchors_->GetAt(pos, &a)) || !a)
                break;
            LONGLONG at = 0, length = 0;
            a->GetPosition(&at);
            if (auto region = a.As<IRegionAnchor>())
                region->GetLength(&length);
            double x0 = (double(at) - double(start_)) / fpp;
            double x1 = (double(at + length) - double(start_)) / fpp;
            if (x1 >= 0 && x0 <= w) {
                wxColour flag = length > 0 ? wxColour(40, 140, 60) : wxColour(200, 90, 20);
                dc.SetPen(wxPen(flag));
                dc.SetBrush(wxBrush(flag));
                int fx = static_cast<int>(x0);
                dc.DrawLine(fx, 0, fx, h);
                if (length > 0) {
                    // The bar is cut to the window: x0 -50 and x1 120 give a bar from 0, 120
                    // pixels wide. A region running past the right edge gets ex = w, so its end
                    // line falls outside the window.
                    int ex = static_cast<int>(std::min<double>(x1, w));
                    dc.DrawRectangle(std::max(fx, 0), 0, std::max(1, ex - std::max(fx, 0)), 3);
                    dc.DrawLine(ex, 0, ex, h);
                }
                BSTR name = nullptr;
                a->GetName(&name);
                wxString text = wxString::FromUTF8(BstrToUtf8(name));
                SysFreeString(name);
                wxSize ts = dc.GetTextExtent(text);
                dc.DrawRectangle(fx, 0, ts.x + 6, ts.y + 1);
                dc.SetTextForeground(*wxWHITE);
                dc.DrawText(text, fx + 3, 0);
                dc.SetTextForeground(fore.ChangeLightness(60));
            }
            anchors_->GetNext(&pos);
        }
    }
    // Where the linked display's cursor is.
    if (link_ && end_ > start_) {
        LONGLONG cursor = 0;
        if (SUCCEEDED(link_->GetCursor(&cursor)) && cursor >= start_ && cursor <= end_) {
            // Doubles keep the product from overflowing 64 bits. View 1000 to 5000, cursor 2000
            // and w 800 give 1000 * 800 / 4000 = 200.
            int x = static_cast<int>((double(cursor) - double(start_)) * w / double(end_ - start_));
            dc.SetPen(wxPen(wxColour(200, 30, 30)));
            dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
            wxPoint tri[3] = {{x - 4, h - 6}, {x + 4, h - 6}, {x, h - 1}};
            dc.DrawPolygon(3, tri);
        }
    }
}

} // namespace sv::controls
