/*
 * Small controls that draw themselves and are driven through HRESULT methods: a fader, a picture
 * button, an option button, a switch, a captioned panel and a row of wizard steps. One shared
 * window class, SimpleWindow, passes painting, mouse, keyboard and size questions on to the
 * SimpleControlBase behind it. Setters store a value and repaint, while user input changes the
 * state, repaints and then reports through Fire with a numeric event id. A control's window comes
 * from MakeWindow, and input handling and events need that window to exist.
 */
#include "simple_controls.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "colour.h"
#include "com/out_value.h"
#include "control_window.h"
#include "win32/stream.h"

namespace sv::controls {

// The window holds a plain pointer to its control and uses it in its handlers and size queries, so
// the control must live at least as long as the window.
class SimpleWindow final : public wxWindow {
public:
    // A resize repaints the whole window because the drawings are laid out from its full size.
    // wxWANTS_CHARS lets keys such as the arrows reach the control instead of being used for
    // dialog navigation.
    SimpleWindow(SimpleControlBase* ctrl, wxWindow* parent, int id, const wxRect& r)
        : wxWindow(parent, id, r.GetPosition(), r.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
          ctrl_(ctrl)
    {
        // wxAutoBufferedPaintDC requires this style: the background is not erased separately, so
        // each Paint must fill the whole area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            ctrl_->Paint(dc, GetClientSize());
        });
        // wx sends a double-click event in place of the second press of a quick pair, so controls
        // that count presses need it as well.
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_ENTER_WINDOW,
                          wxEVT_LEAVE_WINDOW, wxEVT_LEFT_DCLICK})
            Bind(type, [this](wxMouseEvent& e) { ctrl_->Mouse(e); });
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { ctrl_->Key(e); });
        // wx asserts when a window that captured the mouse has no handler for losing it, so an
        // empty one is bound.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }

    // What a layout may shrink the control to: unless the control says
    // otherwise, what it is given by SetMinSize.
    wxSize GetMinSize() const override
    {
        const wxSize least = ctrl_->MinSize(*this);
        return least.IsFullySpecified() ? least : wxWindow::GetMinSize();
    }

protected:
    wxSize DoGetBestSize() const override
    {
        // A control without a natural size of its own keeps the size it has now.
        const wxSize best = ctrl_->BestSize(*this);
        return best.IsFullySpecified() ? best : GetSize();
    }

private:
    SimpleControlBase* ctrl_;
};

void SimpleControlBase::Redraw() { RedrawWindow(window_); }

// Keeps the text as UTF-8 and mirrors it into the window's label. Dropping the cached best size
// makes the next layout ask BestSize again with the new text; no layout is started here.
void SimpleControlBase::SetCaptionText(std::string& caption, BSTR text)
{
    caption = BstrToUtf8(text);
    if (window_) {
        window_->SetLabel(wxString::FromUTF8(caption));
        window_->InvalidateBestSize();
    }
    Redraw();
}

// Without a window there is nothing to send the event from, so it is dropped.
void SimpleControlBase::Fire(int dispid, std::vector<CComVariant> args)
{
    if (window_)
        FireControlEvent(window_, dispid, std::move(args));
}

// The check comes first, so a refused call creates no window. After success window_ is set, and
// callers use it straight away.
HRESULT SimpleControlBase::MakeWindow(wxWindow* parent, int id, const wxRect& rect, IUnknown* self)
{
    if (HRESULT hr = CheckNewWindow(window_, parent); FAILED(hr))
        return hr;
    TieWindow(self, new SimpleWindow(this, parent, id, rect), window_);
    return S_OK;
}

// Common ending of setters whose value shows on screen: repaint and report success.
static HRESULT Ok(SimpleControlBase* c)
{
    c->Redraw();
    return S_OK;
}

// ---- fader ---------------------------------------------------------------

HRESULT CFaderCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    return MakeWindow(parent, id, rect, static_cast<IFaderCtrl*>(this));
}

// The limit set last wins and drags the other along, so min_ <= max_ holds before std::clamp,
// which requires it. With a range of 0 to 100, a new maximum of -5 makes both limits and the value
// -5. Raising the maximum later does not bring the old minimum back. No event is fired even if the
// value moves.
HRESULT CFaderCtrl::SetMaximum(LONG value)
{
    max_ = value;
    if (min_ > max_)
        min_ = max_;
    value_ = std::clamp(value_, min_, max_);
    return Ok(this);
}

// Mirror image of SetMaximum: a minimum above the maximum pulls the maximum up with it.
HRESULT CFaderCtrl::SetMinimum(LONG value)
{
    min_ = value;
    if (max_ < min_)
        max_ = min_;
    value_ = std::clamp(value_, min_, max_);
    return Ok(this);
}

HRESULT CFaderCtrl::GetMinimum(LONG* value)
{
    return ReturnOut(value, min_);
}

HRESULT CFaderCtrl::GetMaximum(LONG* value)
{
    return ReturnOut(value, max_);
}

HRESULT CFaderCtrl::GetValue(LONG* value)
{
    return ReturnOut(value, value_);
}

// Out-of-range values are clamped, not refused. No event is fired, so an owner may call this from
// its own change handler without setting off another one.
HRESULT CFaderCtrl::SetValue(LONG value)
{
    value_ = std::clamp(value, min_, max_);
    return Ok(this);
}

HRESULT CFaderCtrl::SetBackColor(OLE_COLOR colour)
{
    back_ = colour;
    return Ok(this);
}

HRESULT CFaderCtrl::SetOrientation(LONG orientation)
{
    // Every value other than FADER_HORIZONTAL means vertical.
    horizontal_ = orientation == FADER_HORIZONTAL;
    return Ok(this);
}

HRESULT CFaderCtrl::SetTickCount(LONG count)
{
    // This counts the intervals, so n draws n + 1 lines; 0 draws none.
    ticks_ = std::clamp<LONG>(count, 0, 100);
    return Ok(this);
}

// A step below 1 would leave the keys and the wheel without effect or reverse them. Nothing is
// repainted because the step is not visible.
HRESULT CFaderCtrl::SetStep(LONG step)
{
    step_ = std::max<LONG>(1, step);
    return S_OK;
}

namespace {
constexpr int kThumb = 10; // thumb thickness along the track
}

// Maps the pointer to a value as if it held the centre of the thumb, which can travel from half a
// thumb inside one end to half a thumb inside the other. On a vertical fader 110 pixels high with
// a range of 0 to 100 the track is 100: y = 30 gives (30 - 5) / 100 = 0.25, turned over to 0.75,
// so 75.
LONG CFaderCtrl::ValueAt(wxPoint p, wxSize size) const
{
    double track = (horizontal_ ? size.x : size.y) - kThumb;
    // A control no longer than its thumb, or a range of a single value, leaves nothing to divide
    // by.
    if (track <= 0 || max_ == min_)
        return min_;
    double pos = (horizontal_ ? p.x : p.y) - kThumb / 2.0;
    double f = std::clamp(pos / track, 0.0, 1.0);
    if (!horizontal_)
        f = 1.0 - f; // the top is the maximum
    // The limits are subtracted as doubles because their distance may not fit in a LONG.
    return static_cast<LONG>(std::lround(min_ + f * (double(max_) - double(min_))));
}

// Mouse, wheel and keys all change the value through here. An unchanged value returns early, so a
// drag that stays on one value does not repeat event 1. The value is stored before the event goes
// out, so a handler that asks GetValue sees the new one.
void CFaderCtrl::UserSet(LONG value)
{
    value = std::clamp(value, min_, max_);
    if (value == value_)
        return;
    value_ = value;
    Redraw();
    Fire(1, {CComVariant(value_)});
}

// Event 1 follows each change, and event 2 comes once when a drag ends, with the final value, even
// if the value never moved. The wheel does not send event 2.
void CFaderCtrl::Mouse(wxMouseEvent& e)
{
    if (!window_)
        return;
    wxSize size = window_->GetClientSize();
    if (e.GetEventType() == wxEVT_LEFT_DOWN) {
        window_->SetFocus();
        dragging_ = true;
        // Capture keeps moves and the release coming when the pointer leaves the window. The test
        // avoids capturing twice, which wx asserts on.
        if (!window_->HasCapture())
            window_->CaptureMouse();
        UserSet(ValueAt(e.GetPosition(), size));
    } else if (e.GetEventType() == wxEVT_MOTION && dragging_ && e.LeftIsDown()) {
        UserSet(ValueAt(e.GetPosition(), size));
    } else if (e.GetEventType() == wxEVT_LEFT_UP && dragging_) {
        dragging_ = false;
        if (window_->HasCapture())
            window_->ReleaseMouse();
        Fire(2, {CComVariant(value_)});
    } else if (e.GetEventType() == wxEVT_MOUSEWHEEL) {
        // One step per wheel event, in the direction of the turn, whatever the size of the
        // rotation.
        UserSet(value_ + (e.GetWheelRotation() > 0 ? step_ : -step_));
    }
}

void CFaderCtrl::Key(wxKeyEvent& e)
{
    switch (e.GetKeyCode()) {
    case WXK_UP:
    case WXK_RIGHT:
        UserSet(value_ + step_);
        break;
    case WXK_DOWN:
    case WXK_LEFT:
        UserSet(value_ - step_);
        break;
    case WXK_PAGEUP:
        // A tenth of the range, but at least one step: 0 to 100 moves by 10, while 0 to 5 gives 5
        // / 10 = 0 and falls back to step_.
        UserSet(value_ + std::max<LONG>(step_, (max_ - min_) / 10));
        break;
    case WXK_PAGEDOWN:
        UserSet(value_ - std::max<LONG>(step_, (max_ - min_) / 10));
        break;
    case WXK_HOME:
        // Home goes to the left or top end, and the top of a vertical fader is its maximum. End is
        // the opposite.
        UserSet(horizontal_ ? min_ : max_);
        break;
    case WXK_END:
        UserSet(horizontal_ ? max_ : min_);
        break;
    default:
        // Keys not used here go on to the default handling.
        e.Skip();
    }
}

// Reverses the mapping of ValueAt, so the thumb appears under the pointer that set it. On the 110
// pixel vertical fader, value 75 puts the thumb's top at 0.25 * 100 = 25 and its centre at 30, the
// place that was clicked. A change to one of the two needs the same change in the other.
void CFaderCtrl::Paint(wxDC& dc, wxSize size)
{
    wxColour back = ColourFromRef(back_);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    // The owner picks the background, so the ink is chosen light or dark to stand out from it.
    const bool dark = back.GetLuminance() < 0.5;
    wxColour ink = dark ? wxColour(220, 225, 235) : wxColour(60, 60, 70);
    double track = (horizontal_ ? size.x : size.y) - kThumb;
    if (track <= 0)
        return;
    // A range of one value would divide by zero; the thumb then rests at the minimum end.
    double f = max_ == min_ ? 0.0 : double(value_ - min_) / (double(max_) - double(min_));
    dc.SetPen(wxPen(ink));
    if (horizontal_) {
        int cy = size.y / 2;
        dc.SetBrush(wxBrush(ink.ChangeLightness(dark ? 40 : 150)));
        dc.DrawRectangle(kThumb / 2, cy - 2, static_cast<int>(track), 4);
        // Both ends get a line, hence <=. The test on ticks_ keeps a count of 0 from dividing by
        // zero.
        for (int t = 0; t <= ticks_ && ticks_ > 0; ++t) {
            int x = kThumb / 2 + static_cast<int>(track * t / ticks_);
            dc.DrawLine(x, size.y - 4, x, size.y);
        }
        int x = static_cast<int>(f * track);
        dc.SetBrush(wxBrush(wxColour(90, 120, 180)));
        dc.DrawRoundedRectangle(x, 2, kThumb, size.y - 4, 2);
    } else {
        int cx = size.x / 2;
        dc.SetBrush(wxBrush(ink.ChangeLightness(dark ? 40 : 150)));
        dc.DrawRectangle(cx - 2, kThumb / 2, 4, static_cast<int>(track));
        for (int t = 0; t <= ticks_ && ticks_ > 0; ++t) {
            int y = kThumb / 2 + static_cast<int>(track * t / ticks_);
            dc.DrawLine(size.x - 6, y, size.x, y);
        }
        int y = static_cast<int>((1.0 - f) * track);
        dc.SetBrush(wxBrush(wxColour(90, 120, 180)));
        int w = std::min(size.x - 4, 36);
        dc.DrawRoundedRectangle(cx - w / 2, y, w, kThumb, 2);
    }
}

// ---- skinned button ------------------------------------------------------

HRESULT CSkinButtonCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    const HRESULT hr = MakeWindow(parent, id, rect, static_cast<ISkinButtonCtrl*>(this));
    // A caption set before the window existed has not reached its label yet.
    if (SUCCEEDED(hr))
        window_->SetLabel(wxString::FromUTF8(caption_));
    return hr;
}

HRESULT CSkinButtonCtrl::SetCaption(BSTR caption)
{
    SetCaptionText(caption_, caption);
    return S_OK;
}

HRESULT CSkinButtonCtrl::SetEnabled(VARIANT_BOOL enabled)
{
    // Any nonzero value counts as true, not just VARIANT_TRUE.
    enabled_ = enabled != VARIANT_FALSE;
    return Ok(this);
}

HRESULT CSkinButtonCtrl::GetEnabled(VARIANT_BOOL* enabled)
{
    return ReturnOut(enabled, enabled_ ? VARIANT_TRUE : VARIANT_FALSE);
}

// Reads from the stream's current position to its end. The old picture is replaced only after the
// new one has decoded, so a failed call leaves the button as it was.
HRESULT CSkinButtonCtrl::SetPicture(IStream* picture)
{
    if (!picture)
        return E_POINTER;
    // Read the whole image (bounded), then decode it.
    std::vector<unsigned char> bytes;
    unsigned char buf[65536];
    for (;;) {
        ULONG got = 0;
        // A failed read counts as the end of the stream; whatever arrived before it is still
        // handed to the decoder.
        if (FAILED(picture->Read(buf, sizeof buf, &got)) || got == 0)
            break;
        bytes.insert(bytes.end(), buf, buf + got);
        // Tested after each block, so memory use can pass 64 MiB by no more than one 64 KiB block.
        if (bytes.size() > (64u << 20))
            return E_INVALIDARG;
    }
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxImage image;
    {
        // Silences wx's own error messages while decoding, since the caller learns of a bad image
        // from the return value.
        wxLogNull quiet;
        if (bytes.empty() || !image.LoadFile(in, wxBITMAP_TYPE_ANY))
            return E_INVALIDARG;
    }
    picture_ = wxBitmap(image);
    return Ok(this);
}

HRESULT CSkinButtonCtrl::GetPictureSize(LONG* cx, LONG* cy)
{
    // Both results are required; without a picture both are 0 and the call still succeeds.
    if (!cx || !cy)
        return E_POINTER;
    *cx = picture_.IsOk() ? picture_.GetWidth() : 0;
    *cy = picture_.IsOk() ? picture_.GetHeight() : 0;
    return S_OK;
}

HRESULT CSkinButtonCtrl::SetBackColor(OLE_COLOR colour)
{
    back_ = colour;
    return Ok(this);
}

void CSkinButtonCtrl::Mouse(wxMouseEvent& e)
{
    if (!window_)
        return;
    auto type = e.GetEventType();
    // Hover is tracked before the enabled test, so a button that is enabled while the pointer
    // rests on it highlights correctly.
    if (type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
        hover_ = type == wxEVT_ENTER_WINDOW;
        Redraw();
        return;
    }
    if (!enabled_ || !window_->IsEnabled())
        return;
    // The second press of a quick pair arrives as a double click; without it every other fast
    // click would be lost.
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        pressed_ = true;
        Redraw();
    } else if (type == wxEVT_LEFT_UP && pressed_) {
        pressed_ = false;
        Redraw();
        // Sliding off the button before releasing cancels the click. pressed_ is already cleared
        // and the repaint requested when the event goes out.
        if (wxRect(window_->GetClientSize()).Contains(e.GetPosition()))
            Fire(1);
    }
}

namespace {
// Room around and between a skinned button's picture and caption.
constexpr int kSkinGap = 4;

// Whether a skinned button of height `height` shows its picture above its
// caption rather than beside it.
bool SkinStacked(const wxBitmap& picture, const wxSize& text, int height)
{
    // Counts a gap above, between and below: a picture 32 high and text 16 high need 4 + 32 + 4 +
    // 16 + 4 = 60 pixels.
    return picture.IsOk() && text.y > 0 && kSkinGap + picture.GetHeight() + kSkinGap + text.y + kSkinGap <= height;
}

// Whether a skinned button of `size` draws its picture: always alone or
// stacked; beside the caption only where both fit, the caption coming first.
bool SkinShowsPicture(const wxBitmap& picture, const wxSize& text, wxSize size)
{
    if (!picture.IsOk())
        return false;
    // Side by side, a picture 32 wide and a caption 60 wide need 4 + 32 + 4 + 60 + 4 = 104 pixels.
    return text.x == 0 || SkinStacked(picture, text, size.y) ||
           kSkinGap + picture.GetWidth() + kSkinGap + text.x + kSkinGap <= size.x;
}
} // namespace

// Only the caption must fit, because Paint leaves the picture out when space is short. Without a
// caption the unspecified size makes SimpleWindow fall back to the ordinary wx minimum.
wxSize CSkinButtonCtrl::MinSize(const wxWindow& window) const
{
    if (caption_.empty())
        return wxDefaultSize;
    const wxSize text = window.GetTextExtent(wxString::FromUTF8(caption_));
    return wxSize(text.x + 2 * kSkinGap, text.y + 2 * kSkinGap);
}

// The answer depends on the window's present height, which decides the arrangement as it does in
// Paint. With a 32 x 32 picture and a 60 x 16 caption, a button 60 high asks for 68 x 60 and a
// lower one for 104 x 40. The stacked height equals the limit in SkinStacked, so a button given
// that size stays stacked.
wxSize CSkinButtonCtrl::BestSize(const wxWindow& window) const
{
    const wxSize text = caption_.empty() ? wxSize() : window.GetTextExtent(wxString::FromUTF8(caption_));
    const wxSize pic = picture_.IsOk() ? picture_.GetSize() : wxSize();
    if (SkinStacked(picture_, text, window.GetSize().y))
        return wxSize(std::max(pic.x, text.x) + 2 * kSkinGap, pic.y + text.y + 3 * kSkinGap);
    const int between = pic.x > 0 && text.x > 0 ? kSkinGap : 0;
    return wxSize(kSkinGap + pic.x + between + text.x + kSkinGap, std::max(pic.y, text.y) + 2 * kSkinGap);
}

void CSkinButtonCtrl::Paint(wxDC& dc, wxSize size)
{
    wxColour back = ColourFromRef(back_);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    // Either the control's own flag or a disabled window greys the button, the same two tests that
    // Mouse makes.
    bool on = enabled_ && (!window_ || window_->IsEnabled());
    if (on && (hover_ || pressed_)) {
        dc.SetPen(wxPen(back.ChangeLightness(70)));
        dc.SetBrush(wxBrush(back.ChangeLightness(pressed_ ? 85 : 95)));
        dc.DrawRoundedRectangle(0, 0, size.x, size.y, 3);
    }
    // A pressed button moves its content down by one pixel.
    const int shift = pressed_ ? 1 : 0;
    const wxString text = wxString::FromUTF8(caption_);
    const wxSize ts = caption_.empty() ? wxSize() : dc.GetTextExtent(text);
    // The picture goes beside the caption, or above it on a button tall
    // enough for both (the start dialog's big buttons); a button too narrow
    // for picture and caption side by side shows its caption alone.
    constexpr int kGap = kSkinGap;
    const bool stacked = SkinStacked(picture_, ts, size.y);
    const bool showPicture = SkinShowsPicture(picture_, ts, size);
    int x = kGap;
    int textY = (size.y - ts.y) / 2 + shift;
    if (showPicture) {
        // The grey copy is made anew at each paint of a disabled button, so picture_ keeps its
        // colours for when it is enabled again.
        wxBitmap bmp = on ? picture_ : wxBitmap(picture_.ConvertToImage().ConvertToGreyscale());
        int px = caption_.empty() || stacked ? (size.x - bmp.GetWidth()) / 2 : x;
        int py = (size.y - bmp.GetHeight()) / 2 + shift;
        if (stacked) {
            // Picture, gap and caption are centred as one block. On a button 80 high with a 32
            // high picture and 16 high text, the picture starts at (80 - 52) / 2 = 14 and the
            // caption at 14 + 32 + 4 = 50.
            py = (size.y - (bmp.GetHeight() + kGap + ts.y)) / 2 + shift;
            textY = py + bmp.GetHeight() + kGap;
        }
        dc.DrawBitmap(bmp, px, py, true);
        x = stacked ? (size.x - ts.x) / 2 : px + bmp.GetWidth() + kGap;
    }
    if (!caption_.empty()) {
        dc.SetTextForeground(on ? wxColour(20, 20, 30) : wxColour(150, 150, 150));
        // With no picture drawn the caption is centred; beside a picture it starts right after it.
        if (!showPicture)
            x = (size.x - ts.x) / 2;
        dc.DrawText(text, x, textY);
    }
}

// ---- option button -------------------------------------------------------

void COptionButtonCtrl::Mouse(wxMouseEvent& e)
{
    if (e.GetEventType() != wxEVT_LEFT_DOWN || !window_ || !window_->IsEnabled())
        return;
    // An option button checks itself; its group's owner unchecks the others.
    on_ = true;
    Redraw();
    // Sent even if the button was already on, so the owner must accept repeats.
    Fire(1);
}

// The circle (at most 14 pixels) with a gap of 6 before the caption.
wxSize COptionButtonCtrl::BestSize(const wxWindow& window) const
{
    const wxSize text = caption_.empty() ? wxSize() : window.GetTextExtent(wxString::FromUTF8(caption_));
    return wxSize(14 + 6 + text.x + 2, std::max(16, text.y));
}

void COptionButtonCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    // On a low control the circle shrinks to fit, and the caption moves left with it because its
    // place is derived from d.
    int d = std::min(14, size.y - 2);
    int cy = size.y / 2;
    dc.SetPen(wxPen(wxColour(60, 60, 70)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawCircle(2 + d / 2, cy, d / 2);
    if (on_) {
        dc.SetBrush(wxBrush(wxColour(50, 90, 170)));
        // The dot leaves a ring of 3 pixels: at full size the circle has radius 7 and the dot 4.
        // The lower bound keeps a dot visible on very small controls.
        dc.DrawCircle(2 + d / 2, cy, std::max(1, d / 2 - 3));
    }
    if (!caption_.empty()) {
        wxString text = wxString::FromUTF8(caption_);
        dc.DrawText(text, d + 6, cy - dc.GetTextExtent(text).y / 2);
    }
}

// ---- toggle button (switch) ----------------------------------------------

void CToggleButtonCtrl::Mouse(wxMouseEvent& e)
{
    if (e.GetEventType() != wxEVT_LEFT_DOWN || !window_ || !window_->IsEnabled())
        return;
    on_ = !on_;
    Redraw();
    // The event carries the new state as a SHORT, -1 for on and 0 for off, so the variant holds a
    // 16-bit integer rather than a boolean.
    Fire(1, {CComVariant(static_cast<SHORT>(on_ ? VARIANT_TRUE : VARIANT_FALSE))});
}

// The switch (at most 32 x 16 pixels) with a gap of 6 before the caption.
wxSize CToggleButtonCtrl::BestSize(const wxWindow& window) const
{
    const wxSize text = caption_.empty() ? wxSize() : window.GetTextExtent(wxString::FromUTF8(caption_));
    return wxSize(1 + 32 + 6 + text.x + 2, std::max(18, text.y));
}

void CToggleButtonCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    // The switch is twice as wide as it is high and shrinks with a low control.
    int h = std::min(16, size.y - 2), w = h * 2;
    int y = (size.y - h) / 2;
    dc.SetPen(wxPen(wxColour(60, 60, 70)));
    dc.SetBrush(wxBrush(on_ ? wxColour(60, 160, 80) : wxColour(190, 190, 195)));
    dc.DrawRoundedRectangle(1, y, w, h, h / 2.0);
    dc.SetBrush(*wxWHITE_BRUSH);
    // The knob sits half a height in from either end. At 32 x 16 its centre is at x = 25 when on
    // and 9 when off, with radius 6.
    dc.DrawCircle(on_ ? 1 + w - h / 2 : 1 + h / 2, y + h / 2, std::max(1, h / 2 - 2));
    if (!caption_.empty()) {
        wxString text = wxString::FromUTF8(caption_);
        dc.DrawText(text, w + 6, (size.y - dc.GetTextExtent(text).y) / 2);
    }
}

// ---- panel ---------------------------------------------------------------

HRESULT CPanelCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    HRESULT hr = MakeWindow(parent, id, rect, static_cast<IPanelCtrl*>(this));
    if (SUCCEEDED(hr))
        window_->Lower(); // behind the controls placed on it
    return hr;
}

HRESULT CPanelCtrl::SetCaption(BSTR caption)
{
    // The text is only painted; unlike the skinned button, the window's label is not changed.
    caption_ = BstrToUtf8(caption);
    return Ok(this);
}

HRESULT CPanelCtrl::SetBackColor(OLE_COLOR colour)
{
    back_ = colour;
    return Ok(this);
}

HRESULT CPanelCtrl::SetForeColor(OLE_COLOR colour)
{
    fore_ = colour;
    return Ok(this);
}

// The drawing order matters: first the frame, then a background patch that cuts a gap in its top
// line, then the caption in that gap.
void CPanelCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    wxColour fore = ColourFromRef(fore_);
    wxString text = wxString::FromUTF8(caption_);
    wxSize ts = caption_.empty() ? wxSize(0, 0) : dc.GetTextExtent(text);
    // The frame's top line runs through the middle of the caption; without a caption it lies at 0.
    int top = ts.y / 2;
    dc.SetPen(wxPen(fore.ChangeLightness(150)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRoundedRectangle(0, top, size.x, size.y - top, 4);
    if (!caption_.empty()) {
        dc.SetBrush(wxBrush(ColourFromRef(back_)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        // The patch is 3 pixels wider than the text on each side: it starts at 8 and the text at
        // 11.
        dc.DrawRectangle(8, 0, ts.x + 6, ts.y);
        dc.SetTextForeground(fore);
        dc.DrawText(text, 11, 0);
    }
}

// ---- wizard steps --------------------------------------------------------

HRESULT CWizardStepsCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    return MakeWindow(parent, id, rect, static_cast<IWizardStepsCtrl*>(this));
}

HRESULT CWizardStepsCtrl::AddStep(BSTR title)
{
    // Counts and positions leave this control as SHORT values, so there can be no more steps than
    // a SHORT can hold.
    if (steps_.size() >= 0x7FFF)
        return E_OUTOFMEMORY;
    steps_.push_back(BstrToUtf8(title));
    // The first step added becomes the current one, so a wizard need not select it.
    if (current_ < 0)
        current_ = 0;
    return Ok(this);
}

HRESULT CWizardStepsCtrl::SetCurrentStep(SHORT index)
{
    // The cast cannot overflow thanks to the limit in AddStep. Without any steps every index is
    // refused.
    if (index < 0 || index >= static_cast<SHORT>(steps_.size()))
        return E_INVALIDARG;
    current_ = index;
    return Ok(this);
}

HRESULT CWizardStepsCtrl::SetBackColor(OLE_COLOR colour)
{
    back_ = colour;
    return Ok(this);
}

HRESULT CWizardStepsCtrl::GetStepCount(SHORT* count)
{
    return ReturnOut(count, static_cast<SHORT>(steps_.size()));
}

HRESULT CWizardStepsCtrl::GetCurrentStep(SHORT* index)
{
    return ReturnOut(index, current_);
}

// Splits the full width evenly and accepts the full height, not just the painted band. With 3
// steps over 300 pixels, x = 150 gives 150 * 3 / 300 = 1. Since p.x is below the width, the result
// stays below the number of steps; -1 means no step was hit.
int CWizardStepsCtrl::StepAt(wxPoint p, wxSize size) const
{
    if (steps_.empty() || size.x <= 0 || p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y)
        return -1;
    return static_cast<int>(static_cast<std::int64_t>(p.x) * static_cast<std::int64_t>(steps_.size()) / size.x);
}

// A click only reports the step, counted from 0. The current step stays as it is until the owner
// calls SetCurrentStep, so the owner can refuse the move.
void CWizardStepsCtrl::Mouse(wxMouseEvent& e)
{
    if (e.GetEventType() != wxEVT_LEFT_DOWN || !window_)
        return;
    int step = StepAt(e.GetPosition(), window_->GetClientSize());
    if (step >= 0)
        Fire(1, {CComVariant(static_cast<SHORT>(step))});
}

void CWizardStepsCtrl::Paint(wxDC& dc, wxSize size)
{
    wxColour back = ColourFromRef(back_);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    if (steps_.empty())
        return;
    const int n = static_cast<int>(steps_.size());
    // A wizard lays its page over the header but for a band along its top
    // (12 pixels of margin and 20 of title): the steps are drawn there.
    const int band = std::min(size.y, kWizardStepsBand);
    for (int i = 0; i < n; ++i) {
        // One step's right edge is computed like the next one's left edge, so rounding leaves no
        // gaps: 100 pixels and 3 steps give edges at 0, 33, 66 and 100.
        int x0 = size.x * i / n, x1 = size.x * (i + 1) / n;
        bool cur = i == current_;
        bool done = i < current_;
        // The current step stands out in blue, finished ones are a little darker than the
        // background, and those to come keep its colour.
        wxColour fill = cur ? wxColour(60, 100, 170) : (done ? back.ChangeLightness(90) : back);
        dc.SetBrush(wxBrush(fill));
        dc.SetPen(wxPen(back.ChangeLightness(70)));
        // A chevron per step.
        int tip = std::min(10, band / 2);
        // The right side ends in a point and the left side has a matching notch, except on the
        // first step, whose left edge is straight. The tip is at most half the band, so it stays
        // in proportion on a low control.
        wxPoint pts[6] = {{x0, 0}, {x1 - tip, 0}, {x1, band / 2}, {x1 - tip, band - 1}, {x0, band - 1},
                          {x0 + (i ? tip : 0), band / 2}};
        dc.DrawPolygon(6, pts);
        dc.SetTextForeground(cur ? *wxWHITE : wxColour(40, 40, 60));
        // Titles are numbered from 1 for the reader, while SetCurrentStep and the click event
        // count from 0.
        wxString text = wxString::Format("%d. %s", i + 1, wxString::FromUTF8(steps_[static_cast<std::size_t>(i)]));
        wxSize ts = dc.GetTextExtent(text);
        // The title is centred in its step, but a long one starts just past the notch instead of
        // running out to the left.
        dc.DrawText(text, x0 + std::max(tip + 2, (x1 - x0 - ts.x) / 2), std::max(0, (band - ts.y) / 2));
    }
}

} // namespace sv::controls
