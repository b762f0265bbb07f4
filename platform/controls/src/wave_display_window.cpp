// The wave display's window: painting through a canvas, the scroll bar, the
// timer that follows playback, and the user's mouse, wheel and keys.
#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "com/com.h"
#include "controls/audio_drop.h"
#include "controls/drag_feedback.h"
#include "engine/engine_guids.h"
#include "canvas_blit.h"
#include "wave_display_ctrl.h"

namespace sv::controls {

namespace {
// Range of the scroll bar. Frame positions are scaled to these units because a 64-bit frame count
// may not fit the bar's int: in content of 10,485,760 frames, one unit stands for 10 frames.
constexpr int kScrollUnits = 1 << 20;
// Pointer travel in pixels up to which a zoom drag still counts as a click, tested in OnLeftUp.
constexpr int kDragSlop = 4;
} // namespace

// The timer names this window as its owner, so its ticks reach OnTimer. wxWANTS_CHARS lets
// OnKeyDown see the arrow keys that a dialog would otherwise use for navigation.
CWaveDisplayWindow::CWaveDisplayWindow(CWaveDisplayCtrl* ctrl, wxWindow* parent, int id, const wxRect& rect)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      ctrl_(ctrl), timer_(this)
{
    // No separate background erase, since OnPaint covers the wave area itself; erasing first would
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // This sets the mouse pointer's shape. SetCursor on the model or on ctrl_ is something else:
    // it moves the frame cursor.
    SetCursor(wxCursor(wxCURSOR_IBEAM));
    scroll_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    // Stays hidden until UpdateScrollBar finds that the view is shorter than the content.
    scroll_->Hide();
    Bind(wxEVT_PAINT, &CWaveDisplayWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &CWaveDisplayWindow::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CWaveDisplayWindow::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CWaveDisplayWindow::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CWaveDisplayWindow::OnMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &CWaveDisplayWindow::OnRightDown, this);
    Bind(wxEVT_MOUSEWHEEL, &CWaveDisplayWindow::OnWheel, this);
    Bind(wxEVT_KEY_DOWN, &CWaveDisplayWindow::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CWaveDisplayWindow::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CWaveDisplayWindow::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CWaveDisplayWindow::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CWaveDisplayWindow::OnTimer, this);
    // Thumb tracking and the final change carry a position on the bar; the four line and page
    // events below are handled as steps relative to the view.
    scroll_->Bind(wxEVT_SCROLL_THUMBTRACK, &CWaveDisplayWindow::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_CHANGED, &CWaveDisplayWindow::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_LINEUP, &CWaveDisplayWindow::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_LINEDOWN, &CWaveDisplayWindow::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEUP, &CWaveDisplayWindow::OnScroll, this);
    scroll_->Bind(wxEVT_SCROLL_PAGEDOWN, &CWaveDisplayWindow::OnScroll, this);
    // The content's length is watched, so edits by its owner show up.
    timer_.Start(250);
    UpdateScrollBar();
}

CWaveDisplayWindow::~CWaveDisplayWindow() { timer_.Stop(); }

// Climbs from w through its parents, so a hit on a child such as the scroll bar still finds its
// display. Gives null for a null w or when no ancestor is a wave display.
CWaveDisplayWindow* CWaveDisplayWindow::FromWindow(wxWindow* w)
{
    for (; w; w = w->GetParent())
        if (auto* d = dynamic_cast<CWaveDisplayWindow*>(w))
            return d;
    return nullptr;
}

// Restarts the timer at a new interval. OnTimer returns it to 250 ms once nothing is playing.
void CWaveDisplayWindow::StartTimer(int ms) { timer_.Start(ms); }

int CWaveDisplayWindow::WaveHeight() const
{
    int h = GetClientSize().y;
    if (scroll_ && scroll_->IsShown())
        h -= scroll_->GetSize().y;
    // A window lower than its scroll bar would give a negative height.
    return std::max(h, 0);
}

// Shows the bar only while the view covers less than the content, and maps the view onto it. With
// 1,000,000 frames and a view of 250,000 starting at 500,000, the thumb is 262,144 units, its
// position 524,288 and a page 235,929.
void CWaveDisplayWindow::UpdateScrollBar()
{
    WaveModel& m = ctrl_->Model();
    bool need = m.Length() > 0 && m.View().Length() < m.Length();
    wxSize client = GetClientSize();
    if (need) {
        int sh = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
        // The metric can be unavailable, which comes back as a value below zero; 15 pixels then
        // stand in.
        if (sh <= 0)
            sh = 15;
        scroll_->SetSize(0, client.y - sh, client.x, sh);
        double len = double(m.Length());
        // A very deep zoom would round the thumb down to 0 units, so at least 1 is kept.
        int thumb = std::max(1, static_cast<int>(double(m.View().Length()) / len * kScrollUnits));
        int pos = static_cast<int>(double(m.View().start) / len * kScrollUnits);
        scroll_->SetScrollbar(pos, thumb, kScrollUnits, std::max(1, thumb * 9 / 10));
    }
    if (need != scroll_->IsShown())
        scroll_->Show(need);
}

// Turns each bar event into a wanted view start and hands UserScroll the distance to it. In a view
// of 1000 frames a line step is 50 frames and a page 900, which leaves a tenth of the old view
// visible. The target is not clamped here.
void CWaveDisplayWindow::OnScroll(wxScrollEvent& e)
{
    WaveModel& m = ctrl_->Model();
    std::int64_t len = m.View().Length();
    std::int64_t target;
    if (e.GetEventType() == wxEVT_SCROLL_LINEUP)
        target = m.View().start - std::max<std::int64_t>(1, len / 20);
    else if (e.GetEventType() == wxEVT_SCROLL_LINEDOWN)
        target = m.View().start + std::max<std::int64_t>(1, len / 20);
    else if (e.GetEventType() == wxEVT_SCROLL_PAGEUP)
        target = m.View().start - len * 9 / 10;
    else if (e.GetEventType() == wxEVT_SCROLL_PAGEDOWN)
        target = m.View().start + len * 9 / 10;
    else
        target = static_cast<std::int64_t>(double(e.GetPosition()) / kScrollUnits * double(m.Length()));
    ctrl_->UserScroll(target - m.View().start);
}

void CWaveDisplayWindow::RenderTo(Canvas& canvas, int width, int height)
{
    // The canvas is kept between paints and resized only when the size differs.
    if (canvas.Width() != width || canvas.Height() != height)
        canvas.Resize(width, height);
    WaveScene scene;
    scene.channels = ctrl_->Channels();
    scene.channelMask = ctrl_->ChannelMask();
    scene.verticalZoomPercent = ctrl_->VerticalZoom();
    scene.gridLines = ctrl_->GridLines();
    if (IAudioData* data = ctrl_->Data()) {
        // Markers of the audio, within the view.
        CComPtr<IAnchorCollection> anchors = CComPtr<IAudioData>(data).As<IAnchorCollection>();
        ANCHORPOS pos = 0;
        // Audio that does not offer the anchor interface leaves this pointer null and is drawn
        // without markers.
        if (anchors && SUCCEEDED(anchors->GetHeadPosition(&pos))) {
            const FrameRange view = ctrl_->Model().View();
            // The guard bounds the walk, so a list whose position never comes back as 0 cannot
            // hang painting.
            for (int guard = 0; pos && guard < 100000; ++guard) {
                CComPtr<IBaseAnchor> a;
                if (FAILED(anchors->GetAt(pos, &a)) || !a)
                    break;
                LONGLONG at = 0;
                a->GetPosition(&at);
                if (at >= view.start && at <= view.end)
                    scene.markers.push_back(at);
                anchors->GetNext(&pos);
            }
        }
    }
    WaveLook look;
    // Without focus the cursor gets a muted colour; OnFocus repaints so that the change shows at
    // once.
    if (!HasFocus())
        look.cursor = Rgb{120, 60, 60};
    renderer_.Render(canvas, ctrl_->Data(), ctrl_->Model(), scene, look);
    // Drawn after the renderer so that it lies on top of the wave. The drag may run leftwards,
    // hence the min and max.
    if (drag_ == Drag::Zoom) {
        // Rubber band of a zoom drag.
        int x0 = std::min(downX_, zoomX_), x1 = std::max(downX_, zoomX_);
        canvas.HLine(x0, x1, 0, Rgb{0, 0, 0});
        canvas.HLine(x0, x1, height - 1, Rgb{0, 0, 0});
        canvas.VLine(x0, 0, height - 1, Rgb{0, 0, 0});
        canvas.VLine(x1, 0, height - 1, Rgb{0, 0, 0});
    }
}

void CWaveDisplayWindow::OnPaint(wxPaintEvent&)
{
    // Must be created even when nothing is drawn: on Windows it validates the damaged area, and
    // without it paint messages would keep coming.
    wxPaintDC dc(this);
    int w = GetClientSize().x, h = WaveHeight();
    if (w <= 0 || h <= 0)
        return;
    RenderTo(canvas_, w, h);
    DrawCanvas(dc, canvas_, 0, 0);
}

void CWaveDisplayWindow::OnSize(wxSizeEvent& e)
{
    // Goes before the repaint, because showing or hiding the bar changes the height WaveHeight
    // reports to OnPaint.
    UpdateScrollBar();
    Refresh(false);
    e.Skip();
}

void CWaveDisplayWindow::OnTimer(wxTimerEvent&)
{
    // Ticks first, so the check below sees the playback state as Tick leaves it. The interval is
    // compared because calling Start on every tick would restart the timer needlessly.
    ctrl_->Tick();
    if (!ctrl_->PlayingNow() && timer_.GetInterval() != 250)
        timer_.Start(250);
}

void CWaveDisplayWindow::OnFocus(wxFocusEvent& e)
{
    Refresh(false);
    e.Skip();
}

// Gives one bit per channel touched between two rows, in either order. If the rows fall on
// channels 2 and 1, they are swapped and bits 1 and 2 give mask 6. Mono audio, disabled channel
// selection or a row without a channel selects all channels.
std::uint32_t CWaveDisplayWindow::MaskForRows(int y0, int y1) const
{
    if (!ctrl_->AllowChannelSelection() || ctrl_->Channels() <= 1)
        return ctrl_->AllChannels();
    int h = WaveHeight();
    int n = ctrl_->Channels();
    // During a captured drag the pointer can be above or below the wave, so rows are pulled back
    // to its edges.
    int a = ChannelAtRow(std::clamp(y0, 0, std::max(h - 1, 0)), n, h);
    int b = ChannelAtRow(std::clamp(y1, 0, std::max(h - 1, 0)), n, h);
    if (a < 0 || b < 0)
        return ctrl_->AllChannels();
    if (b < a)
        std::swap(a, b);
    std::uint32_t mask = 0;
    // The mask has 32 bits, and shifting by 32 or more would be undefined.
    for (int c = a; c <= b && c < 32; ++c)
        mask |= 1u << c;
    return mask;
}

// Picks the kind of drag that OnMotion continues and OnLeftUp completes. Zoom mode comes first,
// then scrubbing, then a press inside the selection, and last a new or extended selection.
void CWaveDisplayWindow::OnLeftDown(wxMouseEvent& e)
{
    if (!HasFocus())
        SetFocus();
    WaveModel& m = ctrl_->Model();
    int w = GetClientSize().x;
    if (e.GetY() >= WaveHeight())
        return;
    downX_ = zoomX_ = e.GetX();
    downY_ = e.GetY();
    std::int64_t frame = m.XToFrame(e.GetX(), w);
    // Dragging changes the model directly, so the selection from before the press is kept for
    // OnLeftUp to report against.
    selBefore_ = m.Selection();
    maskBefore_ = ctrl_->ChannelMask();
    // With the mouse captured, motion and the button release still arrive when the pointer leaves
    // the window.
    if (!HasCapture())
        CaptureMouse();
    if (ctrl_->Mode() == WDM_ZOOM) {
        drag_ = Drag::Zoom;
        return;
    }
    if (ctrl_->Scrubbing()) {
        drag_ = Drag::Scrub;
        m.SetCursor(frame);
        ctrl_->Scrub(frame);
        ctrl_->Changed();
        return;
    }
    const FrameRange sel = m.Selection();
    // The comparisons are strict, so a press exactly on an edge starts a new selection. Shift
    // skips this branch and extends instead.
    if (!e.ShiftDown() && ctrl_->DragAndDropEnabled() && sel.Length() > 0 && frame > sel.start && frame < sel.end) {
        // Pressed inside the selection: a drag moves it out, a click selects.
        drag_ = Drag::MaybeMove;
        anchor_ = frame;
        return;
    }
    drag_ = Drag::Select;
    // Shift with everything at frame 0 has nothing to extend, so it is treated as a plain click.
    if (e.ShiftDown() && !(sel.Length() == 0 && sel.start == 0 && m.Cursor() == 0 && frame == 0)) {
        // Extend: the end farther from the click stays put.
        std::int64_t mid = sel.start + sel.Length() / 2;
        // For a selection of 1000 to 3000 the middle is 2000: a click at 1200 keeps 3000 fixed and
        // gives 1200 to 3000, while one at 2500 keeps 1000 and gives 1000 to 2500.
        anchor_ = frame < mid ? sel.end : sel.start;
        // An empty selection has no far end, so the extension starts from the cursor.
        if (sel.Length() == 0)
            anchor_ = m.Cursor();
        m.SetSelection(anchor_, frame);
    } else {
        anchor_ = frame;
        m.SetSelection(frame, frame);
        m.SetCursor(frame);
        // A plain click selects only the channel under the pointer, where that is allowed; a
        // shifted click keeps the mask.
        ctrl_->SetMaskQuiet(MaskForRows(downY_, downY_));
    }
    ctrl_->Changed();
}

void CWaveDisplayWindow::OnMotion(wxMouseEvent& e)
{
    if (drag_ == Drag::None || !e.LeftIsDown())
        return;
    WaveModel& m = ctrl_->Model();
    int w = GetClientSize().x;
    // Dragging past an edge scrolls the view on.
    if ((e.GetX() < 0 || e.GetX() >= w) && drag_ == Drag::Select) {
        std::int64_t step = std::max<std::int64_t>(1, m.View().Length() / 20);
        // Scrolling comes before XToFrame below, so that the pointer is converted with the new
        // view. Each motion event past an edge scrolls by a twentieth of the view.
        ctrl_->UserScroll(e.GetX() < 0 ? -step : step);
    }
    std::int64_t frame = m.XToFrame(e.GetX(), w);
    switch (drag_) {
    case Drag::Select:
        m.SetSelection(anchor_, frame);
        m.SetCursor(std::min(anchor_, frame));
        if (!e.ShiftDown())
            ctrl_->SetMaskQuiet(MaskForRows(downY_, e.GetY()));
        ctrl_->Changed();
        break;
    case Drag::Zoom:
        // Only the rubber band follows the pointer; the view itself changes in OnLeftUp.
        zoomX_ = e.GetX();
        Refresh(false);
        break;
    case Drag::Scrub:
        m.SetCursor(frame);
        ctrl_->Scrub(frame);
        ctrl_->Changed();
        break;
    case Drag::MaybeMove:
        // Until the threshold is passed the press can still end as a click, which OnLeftUp treats
        // as an empty selection.
        if (BeyondDragThreshold(this, wxPoint(downX_, downY_), e.GetPosition())) {
            drag_ = Drag::Move;
            SetCursor(DragMoveCursor());
        }
        break;
    default:
        break;
    }
}

void CWaveDisplayWindow::EndDrag()
{
    // The state is cleared before the release, and the capture is released only if held, as
    // wxWidgets requires.
    drag_ = Drag::None;
    if (HasCapture())
        ReleaseMouse();
}

// The capture is already gone here, so ReleaseMouse must not be called and EndDrag is not used.
void CWaveDisplayWindow::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (drag_ == Drag::Move)
        SetCursor(wxCursor(ctrl_->Mode() == WDM_ZOOM ? wxCURSOR_MAGNIFIER : wxCURSOR_IBEAM));
    drag_ = Drag::None;
    Refresh(false);
}

void CWaveDisplayWindow::OnLeftUp(wxMouseEvent& e)
{
    // Copied first, because EndDrag resets drag_.
    Drag drag = drag_;
    EndDrag();
    WaveModel& m = ctrl_->Model();
    int w = GetClientSize().x;
    std::int64_t frame = m.XToFrame(e.GetX(), w);
    switch (drag) {
    case Drag::Select: {
        FrameRange now = m.Selection();
        std::uint32_t mask = ctrl_->ChannelMask();
        // Put the old state back so the change is reported as one step.
        m.SetSelection(selBefore_.start, selBefore_.end);
        ctrl_->UserSetSelection(selBefore_, now.start, now.end, mask);
        break;
    }
    case Drag::Zoom: {
        FrameRange before = m.View();
        // A press at x 100 released at 104 counts as a click and zooms in around that frame;
        // released at 105, it makes the frames between the two points the view.
        if (std::abs(e.GetX() - downX_) > kDragSlop) {
            std::int64_t a = m.XToFrame(std::min(downX_, e.GetX()), w);
            std::int64_t b = m.XToFrame(std::max(downX_, e.GetX()), w);
            ctrl_->UserSetView(before, a, b);
        } else {
            ctrl_->UserZoom(true, frame);
        }
        Refresh(false);
        break;
    }
    case Drag::Scrub:
        // Ends the sound that Scrub started during the drag.
        ctrl_->Stop();
        break;
    case Drag::MaybeMove:
        // A click inside the selection: an empty selection there.
        m.SetCursor(frame);
        m.SetSelection(selBefore_.start, selBefore_.end);
        ctrl_->UserSetSelection(selBefore_, frame, frame, ctrl_->ChannelMask());
        break;
    case Drag::Move: {
        SetCursor(wxCursor(ctrl_->Mode() == WDM_ZOOM ? wxCURSOR_MAGNIFIER : wxCURSOR_IBEAM));
        wxPoint screen = ClientToScreen(e.GetPosition());
        wxWindow* under = wxFindWindowAtPoint(screen);
        if (auto* target = FromWindow(under)) {
            // The drop frame is worked out with the target's own view and width, which may differ
            // from this window's.
            wxPoint local = target->ScreenToClient(screen);
            WaveModel& tm = target->ctrl_->Model();
            const std::int64_t at = tm.XToFrame(local.x, target->GetClientSize().x);
            // Dropped back onto the selection it came from (its edges
            // included): nothing moves, as with dragged text.
            if (target == this && at >= m.Selection().start && at <= m.Selection().end)
                break;
            target->ctrl_->AcceptDrop(ctrl_, at, e.ControlDown());
        } else if (FindAudioDropTarget(under)) {
            HandOverSelection(under, screen);
        }
        break;
    }
    default:
        break;
    }
}

// Copies the selected frames into a new audio object, so the receiver gets audio separate from
// this display's data. With no data, an empty selection or a failed copy, nothing is delivered.
void CWaveDisplayWindow::HandOverSelection(wxWindow* under, wxPoint screen)
{
    FrameRange sel = ctrl_->Model().Selection();
    if (!ctrl_->Data() || sel.Length() <= 0)
        return;
    AudioHandOver handOver;
    if (FAILED(CoCreateInstance(CLSID_AudioData, handOver.audio)) ||
        FAILED(ctrl_->Data()->CopyTo(handOver.audio, sel.start, sel.end)))
        return;
    handOver.screenPoint = screen;
    handOver.source = this;
    handOver.channelMask = ctrl_->ChannelMask();
    DeliverAudioDrop(under, handOver);
}

// In zoom mode the right button zooms out around the clicked frame, the counterpart of a left
// click; otherwise the host is told to show its menu.
void CWaveDisplayWindow::OnRightDown(wxMouseEvent& e)
{
    if (!HasFocus())
        SetFocus();
    if (ctrl_->Mode() == WDM_ZOOM) {
        WaveModel& m = ctrl_->Model();
        ctrl_->UserZoom(false, m.XToFrame(e.GetX(), GetClientSize().x));
        return;
    }
    ctrl_->Fire(WDE_CONTEXT_MENU);
}

void CWaveDisplayWindow::OnWheel(wxMouseEvent& e)
{
    WaveModel& m = ctrl_->Model();
    int rotation = e.GetWheelRotation();
    // Without this, a zero rotation would count as a turn downwards below.
    if (rotation == 0)
        return;
    if (e.ControlDown()) {
        // Zooms around the frame under the pointer. Only the sign of the rotation is used, so each
        // event is one step whatever its size.
        ctrl_->UserZoom(rotation > 0, m.XToFrame(e.GetX(), GetClientSize().x));
        return;
    }
    std::int64_t step = std::max<std::int64_t>(1, m.View().Length() / 10);
    ctrl_->UserScroll(rotation > 0 ? -step : step);
}

// Arrow keys move the cursor by a hundredth of the view, at least one frame. Every cursor key goes
// through moveCursor, which also handles Shift and scrolling.
void CWaveDisplayWindow::OnKeyDown(wxKeyEvent& e)
{
    WaveModel& m = ctrl_->Model();
    std::int64_t step = std::max<std::int64_t>(1, m.View().Length() / 100);
    const FrameRange sel = m.Selection();
    auto moveCursor = [&](std::int64_t to) {
        to = std::clamp<std::int64_t>(to, 0, m.Length());
        if (e.ShiftDown()) {
            // The selection edge away from the cursor stays fixed. With 100 to 500 selected and
            // the cursor at 100, moving to 110 gives 110 to 500; with the cursor at 500, moving to
            // 510 gives 100 to 510.
            std::int64_t fixed = m.Cursor() == sel.start && sel.Length() > 0 ? sel.end : sel.start;
            if (sel.Length() == 0)
                fixed = m.Cursor();
            m.SetCursor(to);
            m.SetSelection(sel.start, sel.end);
            ctrl_->UserSetSelection(sel, fixed, to, ctrl_->ChannelMask());
            // Set again after the selection change so that the cursor ends on the moved edge, from
            // which the next shifted key finds the fixed one.
            m.SetCursor(to);
        } else {
            ctrl_->SetCursor(to);
        }
        // Keep the cursor in view.
        FrameRange v = m.View();
        if (to < v.start || to > v.end)
            ctrl_->UserScroll(to - (v.start + v.Length() / 2));
        ctrl_->Changed();
    };
    switch (e.GetKeyCode()) {
    case WXK_ESCAPE:
        // Playback has priority: the first Escape stops it, and a further one collapses the
        // selection to the cursor.
        if (ctrl_->PlayingNow())
            ctrl_->Stop();
        else if (sel.Length() > 0)
            ctrl_->UserSetSelection(sel, m.Cursor(), m.Cursor(), ctrl_->ChannelMask());
        break;
    case WXK_LEFT:
        moveCursor(m.Cursor() - step);
        break;
    case WXK_RIGHT:
        moveCursor(m.Cursor() + step);
        break;
    case WXK_HOME:
        moveCursor(0);
        break;
    case WXK_END:
        moveCursor(m.Length());
        break;
    case WXK_UP:
        ctrl_->UserZoom(true, m.ZoomAnchor());
        break;
    case WXK_DOWN:
        ctrl_->UserZoom(false, m.ZoomAnchor());
        break;
    default:
        // Keys not used here are passed on for further handling.
        e.Skip();
        break;
    }
}

} // namespace sv::controls
