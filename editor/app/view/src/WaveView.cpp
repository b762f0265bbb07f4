/*
 * Runs the waveform view of a document, tying a wave display, a time ruler and a value axis to the
 * document, frame and application. The display holds the selection, view range, cursor and channel
 * mask; the view reads them from there and keeps no copies. Document changes arrive as numbered
 * hints in OnUpdate, display changes as events in OnControlEvent, and both bring the ruler and
 * axis back in step. A running task is watched by a timer and an end notice, which meet in
 * OnTaskPoll. OnCreate must succeed first, and OnDestroy clears the control pointers that the
 * other methods test.
 */
#include "appview/WaveView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/ViewCommands.h"
#include "ChannelPictures.h"
#include "DocumentAdapter.h"
#include "WaveContextMenu.h"
#include "controls/control_ids.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {

// A 64-bit position travels as two 32-bit arguments, high half first: 1 and 5 give 4294967301. A
// missing half makes the result 0.
LONGLONG PositionArg(const std::vector<CComVariant>& args, size_t index)
{
    if (index + 1 >= args.size())
        return 0;
    std::uint64_t hi = args[index].ulVal, lo = args[index + 1].ulVal;
    return static_cast<LONGLONG>((hi << 32) | lo);
}

int ScrollBarHeight(wxWindow* w)
{
    int h = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, w);
    // The metric can be unavailable, which wxWidgets reports as -1; 15 pixels then stand in.
    return h > 0 ? h : 15;
}

} // namespace

CWaveView::CWaveView()
    : m_wndTimeRuler(CLSID_TimeRulerCtrl), m_wndValueAxis(CLSID_ValueAxisCtrl), m_wndWaveDisplay(CLSID_WaveDisplayCtrl)
{
    AddCommands();
}

CWaveView::~CWaveView() = default;

CWaveViewDocument* CWaveView::GetViewDocument() const
{
    CDocument* doc = GetDocument();
    if (auto* own = dynamic_cast<CWaveViewDocument*>(doc))
        return own;
    // A document that is not a CWaveViewDocument itself is wrapped in an adapter. The adapter is
    // reused until the document pointer changes and is then replaced, so callers should not hold
    // on to the result.
    if (doc != m_pAdaptedDoc) {
        m_pDocAdapter = MakeWaveViewDocument(doc);
        m_pAdaptedDoc = doc;
    }
    return m_pDocAdapter.get();
}

int CWaveView::GetDocChannelCount() const
{
    CWaveViewDocument* doc = GetViewDocument();
    return doc ? doc->GetViewChannelCount() : 0;
}

CChildFrame* CWaveView::GetChildFrame() const { return dynamic_cast<CChildFrame*>(GetParentFrame()); }

IAudioTask* CWaveView::GetStatusTask() const
{
    CWaveViewDocument* doc = GetViewDocument();
    return doc ? doc->GetViewTask() : nullptr;
}

// ---- creation and layout -----------------------------------------------------

wxWindow* CWaveView::CreateViewWindow(wxWindow* parent)
{
    auto* w = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
    w->SetBackgroundStyle(wxBG_STYLE_PAINT);
    w->Bind(wxEVT_PAINT, [this, w](wxPaintEvent&) {
        // The paint DC is created even if the window no longer maps to this view, because
        // wxWidgets requires one in every paint handler.
        wxPaintDC dc(w);
        if (FromHandlePermanent(w) == this) {
            PaintBackground(dc);
            OnDraw(&dc);
        }
    });
    return w;
}

// The controls are created with empty rectangles, then set up, then wired to events, and get their
// real places from the OnSize call at the end. A return of -1 reports failure.
int CWaveView::OnCreate()
{
    wxWindow* self = m_hWnd;
    const wxRect empty(0, 0, 0, 0);
    // All three controls are needed: a view without them cannot show or edit
    // anything, so its creation fails.
    if (!m_wndWaveDisplay.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, kDisplayId))
        return -1;
    m_pWaveDisplay = m_wndWaveDisplay.GetControl<IWaveDisplayCtrl>();
    if (!m_wndTimeRuler.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, 0))
        return -1;
    m_pTimeRuler = m_wndTimeRuler.GetControl<ITimeRulerCtrl>();
    if (!m_wndValueAxis.Create(nullptr, wxString(), WS_CHILD | WS_VISIBLE, empty, self, 0))
        return -1;
    m_pValueAxis = m_wndValueAxis.GetControl<IValueAxisCtrl>();
    // A control window can exist without offering the expected interface, so the pointers are
    // tested separately.
    if (!m_pWaveDisplay || !m_pTimeRuler || !m_pValueAxis)
        return -1;

    CSection view;
    GetViewRange(view);
    m_pTimeRuler->SetViewStart(view.m_nStart);
    m_pTimeRuler->SetViewEnd(view.m_nEnd);
    m_pTimeRuler->SetBackColor(kBackColour);
    m_pTimeRuler->SetForeColor(kForeColour);
    m_pTimeRuler->SetRulerOption(0);
    if (auto link = CComPtr<IWaveDisplayCtrl>(m_pWaveDisplay).As<IWaveDisplayLink>())
        m_pTimeRuler->LinkWaveDisplay(link);

    m_pValueAxis->SetTopMargin(37);
    m_pValueAxis->SetAxisStyle(2);
    // This is the margin for a view showing the whole length; the view-changed event enlarges it
    // when a scroll bar appears.
    m_pValueAxis->SetBottomMargin(7);
    m_pValueAxis->SetMinimum(-100);
    m_pValueAxis->SetMaximum(100);
    m_pValueAxis->SetLabelStyle(8);
    m_pValueAxis->SetBackColor(kBackColour);
    m_pValueAxis->SetForeColor(kForeColour);
    m_pValueAxis->SetHorizontal(0);
    // Here the decibel scale is only switched on; hint 4 in OnUpdate can also switch it off.
    if (GetProfileInt("General", "DBVerticalAxis", 1) != 0)
        m_pValueAxis->SetDecibelScale(VARIANT_TRUE);

    ApplyDisplayOptions();
    if (CSonavelleApp* app = GetSonavelleApp(); app && app->m_pPlaybackDevice)
        m_pWaveDisplay->SetOutputDevice(app->m_pPlaybackDevice);

    BindWnd(SV_EVT_CONTROL, [this](CControlEvent& e) {
        if (e.GetId() == int(kDisplayId))
            OnControlEvent(e);
        else
            e.Skip();
    });
    BindWnd(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // Skipping lets the default mouse handling run as well.
        e.Skip();
        SetFocus();
        OnLButtonDown(e.GetPosition());
    });
    BindWnd(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        m_hWnd->SetCursor(IsOverChannelButton(e.GetPosition()) ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    });
    // Lays out the children at the current size without waiting for a size event.
    wxSize s = m_hWnd->GetClientSize();
    OnSize(0, s.x, s.y);
    return 0;
}

void CWaveView::OnInitialUpdate()
{
    CWaveViewDocument* doc = GetViewDocument();
    CComPtr<IUnknown> shown;
    if (m_pWaveDisplay)
        m_pWaveDisplay->GetData(&shown);
    // Hint 2 hands the audio to the display and clears both histories, so it is sent only when
    // there is audio and the display shows none yet.
    if (doc && doc->GetViewAudio() && !shown)
        OnUpdate(nullptr, 2, nullptr);
    else
        OnUpdate(nullptr, 0, nullptr);
}

void CWaveView::ApplyDisplayOptions()
{
    if (!m_pWaveDisplay)
        return;
    m_pWaveDisplay->SetAllowChannelSelection(LONG(GetProfileInt("General", "AllowChannelSelection", 1)));
    m_pWaveDisplay->SetEnableDragAndDrop(LONG(GetProfileInt("General", "EnableDragAndDrop", 1)));
    // A line count of 0 hides the grid, while the stored count stays in the profile for when it is
    // shown again.
    if (GetProfileInt("General", "ShowSelectionGrid", 0) != 0)
        m_pWaveDisplay->SetGridLineCount(LONG(GetProfileInt("General", "GridLineCount", 4)));
    else
        m_pWaveDisplay->SetGridLineCount(0);
    m_pWaveDisplay->SetPlayFromCursor(LONG(GetProfileInt("General", "PlayFromCursor", 0)));
}

void CWaveView::OnSize(UINT, int cx, int cy)
{
    // The limits at 0 keep a tiny window from giving negative sizes: a height of 30 would
    // otherwise give 30 - 39 = -9. LayoutChannelButtons subtracts the same 39, so the two must
    // change together.
    if (wxWindow* w = m_wndWaveDisplay.GetSafeHwnd())
        w->SetSize(kDisplayLeft, kDisplayTop, std::max(cx - kDisplayLeft, 0), std::max(cy - 39, 0));
    if (wxWindow* w = m_wndTimeRuler.GetSafeHwnd()) {
        w->SetSize(56, 0, std::max(cx - 56, 0), kDisplayTop);
        w->Refresh();
    }
    if (wxWindow* w = m_wndValueAxis.GetSafeHwnd()) {
        w->SetSize(kButtonStrip, 0, 37, std::max(cy, 0));
        w->Refresh();
    }
    LayoutChannelButtons();
}

void CWaveView::OnDestroy()
{
    KillTimer(kTaskTimer);
    // Drops the token that pending task notices hold weakly; one that arrives later finds it
    // expired and does nothing.
    m_self.reset();
    KillTimer(kWindTimer);
    if (CSonavelleApp* app = GetSonavelleApp())
        app->ClearActiveView(this);
    if (m_pWaveDisplay)
        m_pWaveDisplay->Stop();
    if (m_pTimeRuler) {
        // The ruler lets go of the display and the anchors while both controls are still there.
        m_pTimeRuler->LinkWaveDisplay(nullptr);
        m_pTimeRuler->SetAnchors(nullptr);
    }
    // The control windows go with the view's window; the hosts only let go.
    m_wndWaveDisplay.Detach();
    m_wndTimeRuler.Detach();
    m_wndValueAxis.Detach();
    // With the pointers cleared, later calls into the view stop at their null tests.
    m_pWaveDisplay = nullptr;
    m_pTimeRuler = nullptr;
    m_pValueAxis = nullptr;
}

// ---- background and channel buttons -------------------------------------------

UINT CWaveView::ChannelBitmap(int channel, int channelCount)
{
    static constexpr UINT kBitmaps[] = {336, 329, 335, 330, 333, 334, 331, 332};
    // The table has eight entries, so kMaxChannelButtons must not exceed 8.
    if (channel < 0 || channel >= int(kMaxChannelButtons))
        return 0;
    // A single channel gets the picture that otherwise belongs to the third one.
    if (channel == 0 && channelCount == 1)
        return 335;
    return kBitmaps[channel];
}

UINT CWaveView::GetChannelBitmap(int channel) const { return ChannelBitmap(channel, GetDocChannelCount()); }

// Splits the display height into equal lanes and centres one button in each. The rectangles serve
// both painting and mouse hits, so they are rebuilt on resize, view change and paint.
void CWaveView::LayoutChannelButtons()
{
    m_channelButtons.clear();
    if (!m_hWnd)
        return;
    const int channels = GetDocChannelCount();
    const wxSize client = m_hWnd->GetClientSize();
    CSection view;
    GetViewRange(view);
    // When the view covers the whole length there is no scroll bar to subtract.
    const bool whole = view.GetLength() == GetLength();
    int usable = client.y - 39;
    if (!whole)
        usable -= ScrollBarHeight(m_hWnd);
    // The lower limit of 1 avoids a division by zero for a document without channels.
    const int lane = usable / std::max(channels, 1);
    for (int i = 0; i < channels && i < int(kMaxChannelButtons); ++i) {
        wxSize pic = ChannelPictureSize(GetChannelBitmap(i));
        // With 200 usable pixels and two channels a lane is 100 high, so a picture 20 high sits 40
        // and 140 pixels below kDisplayTop.
        int top = (lane - pic.y) / 2 + i * lane + kDisplayTop;
        m_channelButtons.emplace_back(6, top, pic.x, pic.y);
    }
}

void CWaveView::PaintBackground(wxDC& dc)
{
    const wxSize client = m_hWnd->GetClientSize();
    wxColour back = ColourFromRef(kBackColour);
    dc.SetBrush(wxBrush(back));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(kDisplayLeft, client.y - 4, client.x - kDisplayLeft, 4);
    dc.DrawRectangle(0, 0, kButtonStrip, client.y);
    // The channel count may have changed since the last layout, so the rectangles are renewed
    // before drawing.
    LayoutChannelButtons();
    for (size_t i = 0; i < m_channelButtons.size(); ++i)
        DrawChannelPicture(dc, m_channelButtons[i], GetChannelBitmap(int(i)));
}

bool CWaveView::IsOverChannelButton(const wxPoint& point) const
{
    const int channels = GetDocChannelCount();
    // The count is checked again because the rectangles may date from a time when the document had
    // more channels.
    for (size_t i = 0; i < m_channelButtons.size() && int(i) < channels; ++i)
        if (m_channelButtons[i].Contains(point))
            return true;
    return false;
}

void CWaveView::OnLButtonDown(const wxPoint& point)
{
    if (!m_pWaveDisplay)
        return;
    const int channels = GetDocChannelCount();
    for (size_t i = 0; i < m_channelButtons.size() && int(i) < channels; ++i) {
        if (!m_channelButtons[i].Contains(point))
            continue;
        const DWORD bit = DWORD(1) << i;
        // The last selected channel stays selected.
        if (GetChannelMask() == bit)
            continue;
        // The exclusive or toggles the clicked channel: with mask 3, a click on the second button
        // (bit 2) leaves 1, and another click gives 3 again.
        SetChannelMask(bit ^ GetChannelMask());
    }
}

void CWaveView::SetChannelMask(DWORD mask)
{
    // At least one channel stays selected: an edit on no channel would
    // change nothing and still leave an undo step. A document without
    // channels yet takes any mask (its format comes with the first paste).
    const int channels = std::clamp(GetDocChannelCount(), 0, 31);
    // With two channels a mask of 4 is turned down, since 4 & 3 is 0.
    if (channels > 0 && (mask & ((DWORD(1) << channels) - 1)) == 0)
        return;
    if (m_pWaveDisplay)
        m_pWaveDisplay->SetChannelMask(LONG(mask));
}

// ---- queries -------------------------------------------------------------------

CSection& CWaveView::GetSelection(CSection& out) const
{
    // Starts from a default section, so a view without a display does not return what the caller
    // had in it.
    out = CSection();
    if (m_pWaveDisplay) {
        m_pWaveDisplay->GetSelectionStart(&out.m_nStart);
        m_pWaveDisplay->GetSelectionEnd(&out.m_nEnd);
    }
    return out;
}

CSection& CWaveView::GetViewRange(CSection& out) const
{
    out = CSection();
    if (m_pWaveDisplay) {
        m_pWaveDisplay->GetViewStart(&out.m_nStart);
        m_pWaveDisplay->GetViewEnd(&out.m_nEnd);
    }
    return out;
}

void CWaveView::SetSelection(const CSection& s)
{
    if (!m_pWaveDisplay)
        return;
    m_pWaveDisplay->SetSelectionStart(s.m_nStart);
    m_pWaveDisplay->SetSelectionEnd(s.m_nEnd);
}

void CWaveView::SetViewRange(const CSection& r)
{
    if (!m_pWaveDisplay)
        return;
    m_pWaveDisplay->SetViewStart(r.m_nStart);
    m_pWaveDisplay->SetViewEnd(r.m_nEnd);
}

LONGLONG CWaveView::GetCursor() const
{
    LONGLONG c = 0;
    if (m_pWaveDisplay)
        m_pWaveDisplay->GetCursor(&c);
    return c;
}

void CWaveView::SetCursor(LONGLONG cursor)
{
    if (m_pWaveDisplay)
        m_pWaveDisplay->SetCursor(cursor);
}

LONGLONG CWaveView::GetLength() const
{
    LONGLONG n = 0;
    if (m_pWaveDisplay)
        m_pWaveDisplay->GetLength(&n);
    return n;
}

bool CWaveView::IsPlaying() const
{
    VARIANT_BOOL playing = VARIANT_FALSE;
    if (m_pWaveDisplay)
        m_pWaveDisplay->IsPlaying(&playing);
    // VARIANT_TRUE is -1, not 1, so the value is compared with the constant.
    return playing == VARIANT_TRUE;
}

// Asks the application's playback device, which other views share, while IsPlaying asks this
// view's own display.
bool CWaveView::IsOutputBusy() const
{
    CSonavelleApp* app = GetSonavelleApp();
    if (!app || !app->m_pPlaybackDevice)
        return false;
    VARIANT_BOOL busy = VARIANT_FALSE;
    app->m_pPlaybackDevice->IsBusy(&busy);
    return busy == VARIANT_TRUE;
}

DWORD CWaveView::GetChannelMask() const
{
    LONG mask = 0;
    if (m_pWaveDisplay)
        m_pWaveDisplay->GetChannelMask(&mask);
    const int channels = std::clamp(GetDocChannelCount(), 0, 31);
    // Cuts off bits for channels the document does not have: a mask of -1 on a stereo document
    // becomes 3. Without channels the result is 0.
    return DWORD(mask) & ((DWORD(1) << channels) - 1);
}

// Gives 2 for zoom, 3 for scrubbing and 1 for anything else, including a view without a display.
// Zoom is tested first and so wins over scrubbing.
int CWaveView::GetWorkMode() const
{
    if (!m_pWaveDisplay)
        return 1;
    LONG mode = WDM_SELECT;
    m_pWaveDisplay->GetMode(&mode);
    if (mode == WDM_ZOOM)
        return 2;
    VARIANT_BOOL scrub = VARIANT_FALSE;
    m_pWaveDisplay->GetScrubbing(&scrub);
    return scrub == VARIANT_TRUE ? 3 : 1;
}

CString CWaveView::GetFormatText() const
{
    CWaveViewDocument* doc = GetViewDocument();
    if (!doc)
        return {};
    // Stays 0 in the text when the document has no audio.
    SHORT bits = 0;
    if (IAudioData* audio = doc->GetViewAudio())
        audio->GetBitsPerSample(&bits);
    const int channels = doc->GetViewChannelCount();
    wxString text = wxString::Format(LoadFrameworkString(502), int(doc->GetViewSampleRate()), int(bits));
    if (channels == 1)
        text += LoadFrameworkString(144);
    else if (channels == 2)
        text += LoadFrameworkString(139);
    else
        text += wxString::Format(LoadFrameworkString(148), channels);
    return text;
}

// ---- hints ---------------------------------------------------------------------

void CWaveView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CWaveViewDocument* doc = GetViewDocument();
    // Hint 1 refreshes the linked panes, 2 loads the document's audio, 3 follows a started task, 4
    // applies changed options and 5 sets the selection from pHint. Whichever it was, the scales
    // are refreshed at the end.
    switch (lHint) {
    case 1:
        if (CSonavelleApp* app = GetSonavelleApp())
            app->UpdateViewLinks();
        break;
    case 2:
        if (doc && m_pWaveDisplay) {
            IAudioData* audio = doc->GetViewAudio();
            // The audio may be null here, and the ruler then gets no anchors either.
            m_pWaveDisplay->SetData(audio);
            CComPtr<IAnchorCollection> anchors = audio ? CComPtr<IAudioData>(audio).As<IAnchorCollection>() : nullptr;
            if (m_pTimeRuler)
                m_pTimeRuler->SetAnchors(anchors);
            // The stored ranges are positions in the previous audio and would not fit the new one.
            m_selectionHistory.clear();
            m_viewHistory.clear();
        }
        Invalidate(true);
        break;
    case 3:
        // The timer polls even if no end notice comes; the notice merely lets the end be seen
        // sooner than the next tick.
        SetTimer(kTaskTimer, kTaskPollMs);
        AskForTaskEndNotice();
        if (CChildFrame* frame = GetChildFrame())
            frame->BeginTaskStatus();
        break;
    case 4:
        ApplyDisplayOptions();
        if (m_pValueAxis)
            m_pValueAxis->SetDecibelScale(GetProfileInt("General", "DBVerticalAxis", 1) != 0 ? VARIANT_TRUE
                                                                                                : VARIANT_FALSE);
        Invalidate(true);
        break;
    case 5:
        // A hint object of another type, or none, leaves the selection alone.
        if (const auto* section = dynamic_cast<const CSection*>(pHint))
            SetSelection(*section);
        break;
    default:
        CView::OnUpdate(pSender, lHint, pHint);
        break;
    }
    // A finished task, undo and redo replace the markers with copies, so the
    // panes of the active view refill as they do on a frame update.
    if (lHint == 0 || lHint == 2 || lHint == 5) {
        // The panes follow the active view, so other views leave them alone. Hint 1 has already
        // updated them above.
        CSonavelleApp* app = GetSonavelleApp();
        if (app && app->GetActiveEditView() == this)
            app->UpdateViewLinks();
    }
    RefreshScales();
}

void CWaveView::RefreshScales()
{
    if (!m_pWaveDisplay)
        return;
    CWaveViewDocument* doc = GetViewDocument();
    LONG zoom = 100;
    m_pWaveDisplay->GetVerticalZoom(&zoom);
    // Keeps a zoom of 0 from causing a division by zero below.
    zoom = std::max<LONG>(zoom, 1);
    if (m_pValueAxis) {
        m_pValueAxis->SetChannelCount(doc ? doc->GetViewChannelCount() : 0);
        // The zoom is a percentage: 100 gives a range of -100 to 100, and 200 narrows it to -50 to
        // 50.
        m_pValueAxis->SetMinimum(-10000 / zoom);
        m_pValueAxis->SetMaximum(10000 / zoom);
        if (wxWindow* w = m_wndValueAxis.GetSafeHwnd())
            w->Refresh();
    }
    if (m_pTimeRuler) {
        CSection view;
        GetViewRange(view);
        m_pTimeRuler->SetViewStart(view.m_nStart);
        m_pTimeRuler->SetViewEnd(view.m_nEnd);
        m_pTimeRuler->SetTimeFormat(LONG(GetProfileInt("TimeString", "Mode", 0)));
        // Without a document the ruler keeps its last metre, rate and tempo.
        if (doc) {
            m_pTimeRuler->SetBeatsPerBar(doc->GetViewMeterBeats());
            m_pTimeRuler->SetSampleRate(doc->GetViewSampleRate());
            m_pTimeRuler->SetSamplesPerBeat(SamplesPerBeat(doc->GetViewSampleRate(), doc->GetViewTempo()));
        }
        if (wxWindow* w = m_wndTimeRuler.GetSafeHwnd())
            w->Refresh();
    }
}

// ---- activation and keys -------------------------------------------------------

void CWaveView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    CSonavelleApp* app = GetSonavelleApp();
    if (m_pWaveDisplay && app) {
        if (CMainFrame* main = app->GetMainFrame()) {
            LONG zoom = 100;
            m_pWaveDisplay->GetVerticalZoom(&zoom);
            main->m_wndZoomBar.SetVerticalZoom(int(zoom));
        }
    }
    if (bActivate) {
        // Keyboard input goes to the display rather than the view's own window.
        if (wxWindow* w = m_wndWaveDisplay.GetSafeHwnd())
            w->SetFocus();
        if (app)
            app->SetActiveView(this);
    } else if (app) {
        app->ClearActiveView(this);
    }
}

BOOL CWaveView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        // Escape stops the document's running task as well as whatever the
        // display is doing (playback, a drag).
        if (IAudioTask* task = GetStatusTask(); task && task->IsRunning())
            task->Abort();
        // Returning TRUE below ends the message here, so the display gets a key event made for it,
        // whether or not it has the focus.
        if (wxWindow* w = m_wndWaveDisplay.GetSafeHwnd()) {
            wxKeyEvent key(wxEVT_KEY_DOWN);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(w);
            key.SetId(w->GetId());
            w->GetEventHandler()->ProcessEvent(key);
        }
        return TRUE;
    }
    return CView::PreTranslateMessage(pMsg);
}

// ---- timers --------------------------------------------------------------------

void CWaveView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTaskTimer)
        OnTaskPoll();
    else if (nIDEvent == kWindTimer)
        OnWindTimer();
}

// Reached from both the timer and the end notice, in either order. A call that finds no task just
// stops the timer and the status display, and one that finds the task running changes nothing.
void CWaveView::OnTaskPoll()
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioTask* task = doc ? doc->GetViewTask() : nullptr;
    if (!task) {
        KillTimer(kTaskTimer);
        if (CChildFrame* frame = GetChildFrame())
            frame->EndTaskStatus();
        return;
    }
    if (task->IsRunning())
        return;
    // The display ends before the document completes the task, so that a
    // task started during the completion gets a poll and a display of its own.
    KillTimer(kTaskTimer);
    if (CChildFrame* frame = GetChildFrame())
        frame->EndTaskStatus();
    doc->PollViewTask();
}

void CWaveView::AskForTaskEndNotice()
{
    CWaveViewDocument* doc = GetViewDocument();
    IAudioTask* task = doc ? doc->GetViewTask() : nullptr;
    if (!task || !wxTheApp)
        return;
    // The worker's notice reaches this thread through the application, which
    // outlives every view; the view itself may be gone by then.
    std::weak_ptr<CWaveView*> view = m_self;
    // The notice may run on the worker thread, so it captures the weak token rather than the view
    // and touches no view state itself.
    task->SetEndNotice([view] {
        if (wxAppConsole* app = wxTheApp)
            app->CallAfter([view] {
                // This part runs on the user-interface thread. OnTaskPoll looks the task up again,
                // so a late notice cannot end one that is still running.
                if (auto alive = view.lock())
                    (*alive)->OnTaskPoll();
            });
    });
}

void CWaveView::OnWindTimer()
{
    CWaveViewDocument* doc = GetViewDocument();
    // Playback takes over the cursor, so winding stops as soon as it starts.
    if (IsPlaying() || !doc || m_nWinding == 0) {
        m_nWinding = 0;
        KillTimer(kWindTimer);
        return;
    }
    // Each tick moves a tenth of a second: 4410 samples at a rate of 44100.
    const LONGLONG step = doc->GetViewSampleRate() / 10;
    LONGLONG cursor = GetCursor() + (m_nWinding == 2 ? step : -step);
    // At either end the cursor stays put while the timer goes on until winding is switched off.
    SetCursor(std::clamp<LONGLONG>(cursor, 0, GetLength()));
}

// ---- display events ------------------------------------------------------------

void CWaveView::OnControlEvent(CControlEvent& e)
{
    switch (e.m_dispid) {
    case WDE_SELECTION_REPLACED:
        // A position takes two arguments, so the start is read at index 0 and the end at index 2.
        m_selectionHistory.emplace_back(PositionArg(e.m_args, 0), PositionArg(e.m_args, 2));
        break;
    case WDE_VIEW_CHANGED: {
        const LONGLONG start = PositionArg(e.m_args, 0), end = PositionArg(e.m_args, 2);
        if (m_pTimeRuler) {
            if (CWaveViewDocument* doc = GetViewDocument())
                m_pTimeRuler->SetSampleRate(doc->GetViewSampleRate());
            m_pTimeRuler->SetViewStart(start);
            m_pTimeRuler->SetViewEnd(end);
        }
        if (m_pValueAxis) {
            const bool whole = start == 0 && end == GetLength();
            // The axis makes room for the scroll bar so that its scale still lines up with the
            // lanes: a bar 15 pixels high gives a margin of 21.
            m_pValueAxis->SetBottomMargin(whole ? 7 : ScrollBarHeight(m_hWnd) + 6);
            if (wxWindow* w = m_wndValueAxis.GetSafeHwnd())
                w->Refresh();
        }
        // Button lanes depend on the scroll bar too, so they move along with the view range.
        LayoutChannelButtons();
        Invalidate(true);
        break;
    }
    case WDE_VIEW_REPLACED:
        m_viewHistory.emplace_back(PositionArg(e.m_args, 0), PositionArg(e.m_args, 2));
        break;
    case WDE_CONTEXT_MENU:
        ShowContextMenu();
        break;
    case WDE_AUDIO_DROPPED:
        OnAudioDropped(e);
        break;
    case WDE_CONTENT_CHANGED:
        // The null sender means that no view is left out, not even this one.
        if (CDocument* doc = GetDocument())
            doc->UpdateAllViews(nullptr, 1, nullptr);
        break;
    default:
        break;
    }
}

void CWaveView::ShowContextMenu()
{
    // The menu opens on the main frame, whose routing brings its commands
    // and their enabled states back to the active view.
    CSonavelleApp* app = GetSonavelleApp();
    CMainFrame* main = app ? app->GetMainFrame() : nullptr;
    wxWindow* owner = main ? main->GetSafeHwnd() : nullptr;
    if (!owner)
        return;
    // PopupMenu returns only after the menu has closed, so the menu can be freed at the end of
    // this function.
    std::unique_ptr<wxMenu> menu(BuildWaveContextMenu());
    owner->PopupMenu(menu.get(), owner->ScreenToClient(wxGetMousePosition()));
}

void CWaveView::OnAudioDropped(CControlEvent& e)
{
    // The object travels as a counted reference in the last argument; the
    // address in the first two is never turned back into a pointer.
    CComPtr<IAudioData> dropped;
    // Asking for seven arguments here also covers the reads of 4 and 5 below.
    if (e.m_args.size() >= 7 && e.m_args[6].vt == VT_UNKNOWN && e.m_args[6].punkVal)
        dropped = CComPtr<IUnknown>(e.m_args[6].punkVal).As<IAudioData>();
    if (!dropped)
        return;
    const LONG mask = e.m_args[4].lVal;
    const SHORT mode = e.m_args[5].iVal;
    CSonavelleApp* app = GetSonavelleApp();
    if (!app)
        return;
    // The dropped audio replaces the clipboard, because the paste commands below take their source
    // from there.
    app->m_pClipboard = dropped;
    app->m_dwClipboardChannels = DWORD(mask);
    // The drop may land in a frame that is not the active one.
    if (CChildFrame* frame = GetChildFrame())
        frame->MDIActivate();
    // A document without channels has nothing to mix with, so even a mix drop becomes a plain
    // paste.
    if (GetDocChannelCount() > 0 && mode == WDD_MIX) {
        OnCmdMsg(ViewCmd::MixPaste, nullptr);
    } else {
        // Selects every channel first, since a partial selection would keep the paste off the
        // direct route. Two channels give 3; with none the mask is 0, which SetChannelMask lets
        // through.
        SetChannelMask((DWORD(1) << std::clamp(GetDocChannelCount(), 0, 31)) - 1);
        OnCmdMsg(ViewCmd::Paste, nullptr);
    }
}

void CWaveView::OnVerticalZoomChanged()
{
    CSonavelleApp* app = GetSonavelleApp();
    CMainFrame* main = app ? app->GetMainFrame() : nullptr;
    if (!main || !m_pWaveDisplay)
        return;
    m_pWaveDisplay->SetVerticalZoom(main->m_wndZoomBar.GetVerticalZoom());
    // Hint 0 makes each view of the document refresh its scales, this one included, so the value
    // axis picks up the new zoom.
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(nullptr, 0, nullptr);
}
