#include "time_ruler_ctrl.h"

#include <algorithm>

#include "colour.h"
#include "control_window.h"
#include "controls/wave_display.h"
#include "wave_display_ctrl.h"

namespace sv::controls {

namespace {
constexpr int kLabelGap = 16;
} // namespace

CTimeRulerCtrl::~CTimeRulerCtrl()
{
    if (linked_)
        linked_->RemoveObserver(this);
}

HRESULT CTimeRulerCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    if (window_)
        return E_UNEXPECTED;
    if (!parent)
        return E_INVALIDARG;
    TieWindow(this, NewPaintedWindow(this, parent, id, rect), window_);
    return S_OK;
}

void CTimeRulerCtrl::Redraw()
{
    if (window_)
        window_->Refresh(false);
}

HRESULT CTimeRulerCtrl::SetViewStart(LONGLONG start)
{
    start_ = std::max<LONGLONG>(0, start);
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetViewEnd(LONGLONG end)
{
    end_ = std::max<LONGLONG>(0, end);
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::GetViewStart(LONGLONG* start)
{
    if (!start)
        return E_POINTER;
    *start = start_;
    return S_OK;
}

HRESULT CTimeRulerCtrl::GetViewEnd(LONGLONG* end)
{
    if (!end)
        return E_POINTER;
    *end = end_;
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetRulerOption(LONG option)
{
    option_ = option;
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetSampleRate(LONG rate)
{
    scale_.sampleRate = std::max<LONG>(1, rate);
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetBackColor(OLE_COLOR colour)
{
    back_ = colour;
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetForeColor(OLE_COLOR colour)
{
    fore_ = colour;
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetBeatsPerBar(LONG beats)
{
    scale_.beatsPerBar = std::max<LONG>(1, beats);
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetSamplesPerBeat(LONGLONG frames)
{
    scale_.samplesPerBeat = std::max<LONGLONG>(1, frames);
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetTimeFormat(LONG format)
{
    if (format < 0 || format > 5)
        return E_INVALIDARG;
    scale_.format = format;
    Redraw();
    return S_OK;
}

HRESULT CTimeRulerCtrl::SetAnchors(IUnknown* anchors)
{
    CComPtr<IAnchorCollection> a;
    if (anchors && FAILED(anchors->QueryInterface(IAnchorCollection::iid, a.AsVoidOut())))
        return E_NOINTERFACE;
    anchors_ = a;
    Redraw();
    return S_OK;
}

void CTimeRulerCtrl::PullFromLink()
{
    if (!link_)
        return;
    LONGLONG s = 0, e = 0;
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
    if (linked_)
        linked_->RemoveObserver(this);
    linked_ = nullptr;
    link_ = l;
    // A display of this library tells the ruler about every change.
    if (link_)
        linked_ = dynamic_cast<CWaveDisplayCtrl*>(link_.Get());
    if (linked_)
        linked_->AddObserver(this, [this] { PullFromLink(); });
    PullFromLink();
    return S_OK;
}

std::vector<RulerTick> CTimeRulerCtrl::Ticks(int width) const
{
    // Label width from the longest label of the format.
    int labelPx = static_cast<int>(FormatTime(std::max<std::int64_t>(end_, 1), scale_).size()) * 7 + kLabelGap;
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
            int ty = below ? 10 : std::max(0, h - 9 - ts.y);
            dc.DrawText(text, x + 2, ty);
        }
    }
    // Markers of the audio as flags; regions also as a bar.
    if (anchors_ && end_ > start_) {
        const double fpp = double(end_ - start_) / double(w);
        ANCHORPOS pos = 0;
        anchors_->GetHeadPosition(&pos);
        int guard = 0;
        // Flags use a small font at the top edge, clear of the tick labels.
        wxFont flagFont = font;
        flagFont.SetPointSize(7);
        dc.SetFont(flagFont);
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
            int x = static_cast<int>((double(cursor) - double(start_)) * w / double(end_ - start_));
            dc.SetPen(wxPen(wxColour(200, 30, 30)));
            dc.SetBrush(wxBrush(wxColour(200, 30, 30)));
            wxPoint tri[3] = {{x - 4, h - 6}, {x + 4, h - 6}, {x, h - 1}};
            dc.DrawPolygon(3, tri);
        }
    }
}

} // namespace sv::controls
