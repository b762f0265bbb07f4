/*
 * Draws a value scale with ticks and labels: one lane per channel for a vertical axis, a single
 * lane for a horizontal one. The range is held twice: low_ and high_ are the doubles that Ticks
 * works from, min_ and max_ the whole numbers the getters return, so code that changes one pair
 * must change the other. Paint splits the window with Lanes, asks Ticks for positions as fractions
 * of a lane and turns them into pixels; GetTickFractions gives out the same fractions without
 * drawing.
 */
#include "value_axis_ctrl.h"

#include <algorithm>
#include <cmath>

#include "colour.h"
#include "control_window.h"
#include "com/out_value.h"

namespace sv::controls {

namespace {
// Rows between two channel lanes (the wave display's lane insets).
constexpr int kLaneGap = 4;
} // namespace

HRESULT CValueAxisCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    return CreatePaintedWindow(this, window_, parent, id, rect);
}

void CValueAxisCtrl::Redraw() { RedrawWindow(window_); }

// Defines a setter that evaluates expr on the parameter value and stores the result. A comma in
// expr has to sit inside round brackets, as in the uses below, or the preprocessor takes it for
// another argument.
#define SV_AXIS_SETTER(Name, member, expr) \
    HRESULT CValueAxisCtrl::Name(LONG value) { return StoreAndRedraw(member, expr, window_); }
HRESULT CValueAxisCtrl::SetMinimum(LONG value)
{
    min_ = value;
    return StoreAndRedraw(low_, value, window_);
}

HRESULT CValueAxisCtrl::SetMaximum(LONG value)
{
    max_ = value;
    return StoreAndRedraw(high_, value, window_);
}

// Negative margins become 0, and the channel count is held to 1 through 32, so 0 gives one lane
// and 40 gives 32.
SV_AXIS_SETTER(SetHorizontal, horizontal_, value != 0)
SV_AXIS_SETTER(SetAxisStyle, style_, value)
SV_AXIS_SETTER(SetMarginLeft, marginLeft_, std::max<LONG>(0, value))
SV_AXIS_SETTER(SetMarginTop, marginTop_, std::max<LONG>(0, value))
SV_AXIS_SETTER(SetMarginRight, marginRight_, std::max<LONG>(0, value))
SV_AXIS_SETTER(SetMarginBottom, marginBottom_, std::max<LONG>(0, value))
SV_AXIS_SETTER(SetLogarithmic, log_, value != 0)
SV_AXIS_SETTER(SetChannelCount, channels_, std::clamp<LONG>(value, 1, 32))
SV_AXIS_SETTER(SetLabelStyle, labelStyle_, value)
#undef SV_AXIS_SETTER

HRESULT CValueAxisCtrl::SetBackColor(OLE_COLOR colour)
{
    return StoreAndRedraw(back_, colour, window_);
}

HRESULT CValueAxisCtrl::SetForeColor(OLE_COLOR colour)
{
    return StoreAndRedraw(fore_, colour, window_);
}

HRESULT CValueAxisCtrl::SetCaption(BSTR caption)
{
    return StoreAndRedraw(caption_, BstrToUtf8(caption), window_);
}

HRESULT CValueAxisCtrl::GetMinimum(LONG* value)
{
    return ReturnOut(value, min_);
}

HRESULT CValueAxisCtrl::GetMaximum(LONG* value)
{
    return ReturnOut(value, max_);
}

HRESULT CValueAxisCtrl::SetDecibelScale(VARIANT_BOOL on)
{
    return StoreAndRedraw(decibel_, on != VARIANT_FALSE, window_);
}

HRESULT CValueAxisCtrl::SetRange(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum))
        return E_INVALIDARG;
    low_ = minimum;
    high_ = maximum;
    // Rounded outwards so the whole-number range covers the real one: -0.5 to 2.25 is reported as
    // -1 to 3. The clamp comes before the cast because converting a double outside LONG's range is
    // undefined.
    min_ = static_cast<LONG>(std::clamp(std::floor(minimum), -2147483648.0, 2147483647.0));
    return StoreAndRedraw(max_, static_cast<LONG>(std::clamp(std::ceil(maximum), -2147483648.0, 2147483647.0)), window_);
}

HRESULT CValueAxisCtrl::GetTickFractions(LONG length, double* fractions, LONG capacity, LONG* count)
{
    if (!count || (capacity > 0 && !fractions))
        return E_POINTER;
    const auto ticks = Ticks(length);
    *count = static_cast<LONG>(ticks.size());
    // count is the full number of ticks even when fewer fit: 11 ticks and a capacity of 4 fill 4
    // entries and return 11. With capacity 0 and null fractions a caller can ask for the count
    // first.
    for (LONG i = 0; i < capacity && i < *count; ++i)
        fractions[i] = ticks[static_cast<std::size_t>(i)].fraction;
    return S_OK;
}

AxisKind CValueAxisCtrl::Kind() const
{
    // Logarithmic wins over decibel; the decibel flag is kept and takes effect again once log_ is
    // cleared.
    if (log_)
        return AxisKind::Logarithmic;
    if (decibel_)
        return AxisKind::Decibel;
    return AxisKind::Linear;
}

std::vector<std::pair<int, int>> CValueAxisCtrl::Lanes(wxSize size) const
{
    std::vector<std::pair<int, int>> lanes;
    if (horizontal_) {
        lanes.emplace_back(size.x - 1 - marginRight_, marginLeft_);
        return lanes;
    }
    int n = std::max<LONG>(1, channels_);
    int total = size.y - marginTop_ - marginBottom_;
    // Height 100, no margins and 3 channels give (100 - 8) / 3 = 30 rows a lane: 0 to 29, 34 to
    // 63, and 68 to 99 for the last.
    int lane = (total - kLaneGap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        int top = marginTop_ + i * (lane + kLaneGap);
        // The last lane takes the rows rounding left over.
        int bottom = i == n - 1 ? size.y - marginBottom_ - 1 : top + lane - 1;
        lanes.emplace_back(top, bottom);
    }
    return lanes;
}

std::vector<AxisTick> CValueAxisCtrl::Ticks(int length) const
{
    return ComputeAxisTicks(low_, high_, length, Kind(), horizontal_ ? 60 : 16);
}

void CValueAxisCtrl::Paint(wxDC& dc, wxSize size)
{
    const wxColour back = ColourFromRef(back_), fore = ColourFromRef(fore_);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    if (size.x <= 0 || size.y <= 0)
        return;
    wxFont font = window_ ? window_->GetFont() : *wxNORMAL_FONT;
    if (labelStyle_ >= 6)
        font.SetPixelSize(wxSize(0, labelStyle_ + 2));
    else
        font.SetPointSize(std::max(7, font.GetPointSize() - 1));
    dc.SetFont(font);
    dc.SetPen(wxPen(fore));
    dc.SetTextForeground(fore.ChangeLightness(60));
    for (auto [hiPx, loPx] : Lanes(size)) {
        int length = std::abs(hiPx - loPx);
        if (length <= 0)
            continue;
        if (style_ == 2) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            if (horizontal_)
                dc.DrawRectangle(loPx, 0, length + 1, size.y);
            else
                dc.DrawRectangle(0, hiPx, size.x, length + 1);
        }
        if (horizontal_) {
            if (style_ >= 1)
                dc.DrawLine(loPx, 0, hiPx + 1, 0);
            for (const AxisTick& t : Ticks(length)) {
                int x = loPx + static_cast<int>(t.fraction * length + 0.5);
                dc.DrawLine(x, 0, x, t.major ? 6 : 3);
                if (!t.label.empty()) {
                    wxString text = wxString::FromUTF8(t.label);
                    wxSize ts = dc.GetTextExtent(text);
                    dc.DrawText(text, x - ts.x / 2, 7);
                }
            }
        } else {
            const int right = size.x - 1;
            if (style_ >= 1)
                dc.DrawLine(right, hiPx, right, loPx + 1);
            for (const AxisTick& t : Ticks(length)) {
                // Rows count downwards, so the offset is subtracted; adding 0.5 rounds to the
                // nearest pixel. In a lane from 0 to 99, fraction 0.5 gives 99 - 50 = 49.
                int y = loPx - static_cast<int>(t.fraction * length + 0.5);
                dc.DrawLine(right - (t.major ? 5 : 3), y, right + 1, y);
                if (!t.label.empty()) {
                    wxString text = wxString::FromUTF8(t.label);
                    wxSize ts = dc.GetTextExtent(text);
                    // End labels are pushed back to at most 2 pixels outside the lane: in a lane
                    // from 0 to 99 with text 14 high, a tick at 99 wants 92 and gets 87. The inner
                    // max keeps the upper bound from falling below the lower one, which std::clamp
                    // requires.
                    int ty = std::clamp(y - ts.y / 2, hiPx - 2, std::max(hiPx - 2, loPx - ts.y + 2));
                    dc.DrawText(text, std::max(0, right - 7 - ts.x), ty);
                }
            }
        }
    }
    if (!caption_.empty()) {
        wxString text = wxString::FromUTF8(caption_);
        wxSize ts = dc.GetTextExtent(text);
        // Turned by 90 degrees the text runs upwards from its start point, so half its width is
        // added: height 200 and text width 60 start at 130 and end at 70.
        if (horizontal_)
            dc.DrawText(text, (size.x - ts.x) / 2, size.y - ts.y - 1);
        else
            dc.DrawRotatedText(text, 1, (size.y + ts.x) / 2, 90);
    }
}

} // namespace sv::controls
