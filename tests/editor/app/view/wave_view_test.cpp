// The wave view over a generated recording: creation and layout, channel
// buttons, hints, the task poll, and the display's events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <wx/app.h>

#include "appview/ViewCommands.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

// The range that hint 5 carries.
class CRangeHint : public CObject, public CSection {
public:
    // Deriving from CObject lets the range travel as the hint argument of UpdateAllViews, while
    // the CSection base carries its start and end.
    explicit CRangeHint(const CSection& s) : CSection(s) {}
};

// A beat is rate * 60 / tempo frames, cut to a whole number and never below 1. 48000 at 7 gives
// 411428.57, so 411428; 1 at 1e9 would give 0 and is raised to 1.
TEST(SamplesPerBeat, GuardsTempoAndTinyBeats)
{
    struct Case {
        std::int64_t rate;
        double tempo;
        std::int64_t expected;
    } cases[] = {
        {44100, 120.0, 22050},
        {44100, 0.0, 1}, // no tempo: no division by zero
        {44100, -60.0, 1},
        {44100, std::nan(""), 1},
        {44100, std::numeric_limits<double>::infinity(), 1},
        {1, 1e9, 1}, // less than one frame per beat
        {48000, 7.0, 411428},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamplesPerBeat(c.rate, c.tempo), c.expected) << c.rate << " at " << c.tempo;
}

TEST_F(ViewTest, ControlsAreLaidOutAroundTheDisplay)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetWaveDisplay(), nullptr);
    const wxSize client = view->m_hWnd->GetClientSize();
    // Makes sure the widths computed below, such as client.x - 55, are positive.
    ASSERT_GT(client.x, 200);
    // The display leaves 35 pixels above for the time ruler and 4 below. A client area of 600 x
    // 400 gives it 545 x 361 at (55, 35).
    EXPECT_EQ(view->GetWaveDisplayWindow()->GetRect(), wxRect(55, 35, client.x - 55, client.y - 39));
    EXPECT_EQ(view->GetTimeRulerWindow()->GetRect(), wxRect(56, 0, client.x - 56, 35));
    // The axis covers x 20 to 56 and the full height, so it overlaps the first two pixel columns
    // of the display.
    EXPECT_EQ(view->GetValueAxisWindow()->GetRect(), wxRect(20, 0, 37, client.y));
    // Hint 2 gave the display the document's audio.
    EXPECT_EQ(view->GetLength(), LONGLONG(kRate) * 10);
    // One bit per channel, with bit 0 for the left: 3 means both are selected.
    EXPECT_EQ(view->GetChannelMask(), 3u);
    EXPECT_EQ(view->GetWorkMode(), 1);
    // The axis follows the channel count and the vertical zoom (100%).
    LONG minimum = 0, maximum = 0;
    view->GetValueAxis()->GetMinimum(&minimum);
    view->GetValueAxis()->GetMaximum(&maximum);
    EXPECT_EQ(minimum, -100);
    EXPECT_EQ(maximum, 100);
}

// The bitmaps depend on the channel count: a mono recording has its own single button, and the
// lists for 6 and 10 channels begin with the stereo pair.
TEST_F(ViewTest, ChannelButtonsFollowTheChannelCount)
{
    struct Case {
        SHORT channels;
        std::vector<UINT> bitmaps;
    } cases[] = {
        {1, {335}},
        {2, {336, 329}},
        {6, {336, 329, 335, 330, 333, 334}},
        {10, {336, 329, 335, 330, 333, 334, 331, 332}}, // eight buttons at most
    };
    for (const Case& c : cases) {
        CWaveView* view = OpenView(MakeRecording(kRate, c.channels, kRate));
        ASSERT_NE(view, nullptr);
        // Laying out explicitly brings the button positions up to date without relying on a paint.
        view->LayoutChannelButtons();
        const auto& buttons = view->GetChannelButtons();
        ASSERT_EQ(buttons.size(), c.bitmaps.size()) << c.channels << " channels";
        // The lane height is divided by the channel count, not the button count, so with 10
        // channels the eight buttons cover only the first eight lanes.
        const int lane = (view->m_hWnd->GetClientSize().y - 39) / c.channels;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(view->GetChannelBitmap(int(i)), c.bitmaps[i]);
            EXPECT_EQ(buttons[i].x, 6);
            // Each button is centred in its lane. With lanes of 200 and a button 20 high, the tops
            // are 90 + 35 = 125 and 90 + 200 + 35 = 325.
            EXPECT_EQ(buttons[i].y, (lane - buttons[i].height) / 2 + int(i) * lane + 35);
        }
        // Index 8 is past the last possible button and answers 0, even for 10 channels.
        EXPECT_EQ(view->GetChannelBitmap(8), 0u);
    }
}

TEST_F(ViewTest, ChannelButtonClicksToggleButKeepTheLastChannel)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    view->LayoutChannelButtons();
    // Two pixels inside the button, to stay clear of its edge. The point (2, 2) used below lies
    // left of the buttons, which start at x 6.
    const wxPoint left = view->GetChannelButtons()[0].GetPosition() + wxPoint(2, 2);
    const wxPoint right = view->GetChannelButtons()[1].GetPosition() + wxPoint(2, 2);
    EXPECT_TRUE(view->IsOverChannelButton(left));
    EXPECT_FALSE(view->IsOverChannelButton(wxPoint(2, 2)));

    // The mask goes from 3 to 1 here, stays 1 when the left button would clear the last bit, and
    // returns to 3 when the right one is clicked again.
    view->OnLButtonDown(right);
    EXPECT_EQ(view->GetChannelMask(), 1u);
    view->OnLButtonDown(left); // the only selected channel stays
    EXPECT_EQ(view->GetChannelMask(), 1u);
    view->OnLButtonDown(right);
    EXPECT_EQ(view->GetChannelMask(), 3u);
    view->OnLButtonDown(wxPoint(2, 2)); // beside the buttons
    EXPECT_EQ(view->GetChannelMask(), 3u);

    // Speaker commands toggle too, but never clear the last channel: its
    // item is grey then, and the command changes nothing if sent anyway.
    Command(ViewCmd::SpeakerFirst + 1);
    EXPECT_EQ(view->GetChannelMask(), 1u);
    EXPECT_EQ(Update(ViewCmd::SpeakerFirst).m_nCheck, 1);
    EXPECT_EQ(Update(ViewCmd::SpeakerFirst + 1).m_nCheck, 0);
    EXPECT_FALSE(Enabled(ViewCmd::SpeakerFirst + 2)); // no centre channel
    EXPECT_FALSE(Enabled(ViewCmd::SpeakerFirst));
    Command(ViewCmd::SpeakerFirst);
    EXPECT_EQ(view->GetChannelMask(), 1u);
    // Offered only while some channel is unselected; the mono test sees it disabled with its
    // single channel selected.
    EXPECT_TRUE(Enabled(ViewCmd::SelectAllChannels));
    Command(ViewCmd::SelectAllChannels);
    EXPECT_EQ(view->GetChannelMask(), 3u);
}

// With one channel the first button is also the last selected one, so neither the click nor the
// speaker command may change the mask.
TEST_F(ViewTest, MonoButtonCannotClearItsChannel)
{
    CWaveView* view = OpenView(MakeRecording(kRate, 1, kRate));
    ASSERT_NE(view, nullptr);
    view->LayoutChannelButtons();
    view->OnLButtonDown(view->GetChannelButtons()[0].GetPosition() + wxPoint(1, 1));
    EXPECT_EQ(view->GetChannelMask(), 1u);
    EXPECT_FALSE(Enabled(ViewCmd::SelectAllChannels));
    EXPECT_FALSE(Enabled(ViewCmd::SpeakerFirst));
    Command(ViewCmd::SpeakerFirst);
    EXPECT_EQ(view->GetChannelMask(), 1u);
}

TEST_F(ViewTest, ZoomingShrinksTheButtonLanesByTheScrollBar)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    view->LayoutChannelButtons();
    // The second button's top includes one whole lane height, so it moves up when the lanes get
    // shorter. The first button's top would move only by half as much.
    const int wholeTop = view->GetChannelButtons()[1].y;
    // The view starts with the whole recording visible, so there is nothing to zoom out to.
    EXPECT_FALSE(Enabled(ViewCmd::ZoomOut));
    EXPECT_FALSE(Enabled(ViewCmd::ViewAll));
    ASSERT_TRUE(Enabled(ViewCmd::ZoomIn));
    Command(ViewCmd::ZoomIn);
    CSection r;
    EXPECT_LT(view->GetViewRange(r).GetLength(), view->GetLength());
    view->LayoutChannelButtons();
    // Once zoomed in, the horizontal scroll bar takes height from the lanes; viewing everything
    // again must give that height back exactly.
    EXPECT_LT(view->GetChannelButtons()[1].y, wholeTop);
    EXPECT_TRUE(Enabled(ViewCmd::ZoomOut));
    ASSERT_TRUE(Enabled(ViewCmd::ViewAll));
    Command(ViewCmd::ViewAll);
    EXPECT_EQ(view->GetViewRange(r), CSection(0, view->GetLength()));
    view->LayoutChannelButtons();
    EXPECT_EQ(view->GetChannelButtons()[1].y, wholeTop);
}

TEST_F(ViewTest, HintFiveSelectsTheResultRange)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    // The hint can live on the stack because UpdateAllViews calls the views before it returns.
    CRangeHint hint(CSection(kRate, 3 * kRate));
    view->GetDocument()->UpdateAllViews(nullptr, 5, &hint);
    CSection sel;
    EXPECT_EQ(view->GetSelection(sel), CSection(kRate, 3 * kRate));
    // A hint 5 without a range changes nothing.
    view->GetDocument()->UpdateAllViews(nullptr, 5, nullptr);
    EXPECT_EQ(view->GetSelection(sel), CSection(kRate, 3 * kRate));
}

// Both views poll the same document with their own timers. Whichever polls first after the end
// completes the task; the other must still stop its timer and clear its frame's task display,
// without a second completion.
TEST_F(ViewTest, FinishedTaskIsCompletedOnceWithTwoViews)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    CTestDoc* doc = DocOf(view);
    CMDIChildWnd* second = tmpl->CreateNewFrame(doc);
    ASSERT_NE(second, nullptr);
    tmpl->InitialUpdateFrame(second, doc, TRUE);
    PumpEvents();
    ASSERT_EQ(doc->GetViews().size(), 2u);
    auto* other = dynamic_cast<CWaveView*>(doc->GetViews()[1]);
    ASSERT_NE(other, nullptr);

    CFakeTask* task = doc->StartFakeTask();
    auto* frame1 = dynamic_cast<CChildFrame*>(view->GetParentFrame());
    auto* frame2 = dynamic_cast<CChildFrame*>(other->GetParentFrame());
    EXPECT_TRUE(view->IsTimerRunning(CWaveView::kTaskTimer));
    EXPECT_TRUE(other->IsTimerRunning(CWaveView::kTaskTimer));
    EXPECT_TRUE(frame1->IsShowingTask());
    EXPECT_TRUE(frame2->IsShowingTask());
    // Still running: the polls go on and nothing is completed.
    EXPECT_FALSE(WaitFor([&] { return doc->m_nCompletions > 0; }, 300));

    // The next poll destroys the task, so the pointer must not be used after this line.
    task->running = false;
    // Waits for both timers rather than for the completion count, which reaches 1 when the first
    // view polls, possibly before the second has stopped.
    ASSERT_TRUE(WaitFor([&] {
        return !view->IsTimerRunning(CWaveView::kTaskTimer) && !other->IsTimerRunning(CWaveView::kTaskTimer);
    }));
    EXPECT_EQ(doc->m_nCompletions, 1);
    EXPECT_FALSE(frame1->IsShowingTask());
    EXPECT_FALSE(frame2->IsShowingTask());
}

TEST_F(ViewTest, EscapeAbortsTheTaskAndReachesTheDisplay)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    view->SetSelection(CSection(kRate, 2 * kRate));
    CFakeTask* task = DocOf(view)->StartFakeTask();
    // The message is handed directly to PreTranslateMessage, so the test does not depend on
    // keyboard focus.
    MSG esc{view->GetWaveDisplayWindow(), WM_KEYDOWN, VK_ESCAPE, 0};
    EXPECT_TRUE(view->PreTranslateMessage(&esc));
    EXPECT_TRUE(task->aborted);
    // The display answers Escape by collapsing its selection to the cursor.
    CSection sel;
    EXPECT_EQ(view->GetSelection(sel).GetLength(), 0);
    // Abort only sets a flag on the fake task. The test has to end it by hand before a poll can
    // complete it.
    task->running = false;
    EXPECT_TRUE(WaitFor([&] { return DocOf(view)->m_nCompletions == 1; }));
}

TEST_F(ViewTest, StatusPanesShowSelectionViewCursorAndFormat)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    view->SetSelection(CSection(0, kRate));
    // Half the rate is 22050 frames, shown as 500 ms. Setting the cursor leaves the one-second
    // selection as it was, as the first pane confirms.
    view->SetCursor(kRate / 2);
    // Asks through the child frame's command routing, the way a status pane gets its text, instead
    // of calling the view.
    auto text = [&](UINT pane) {
        CCmdUI ui(pane);
        view->GetParentFrame()->OnCmdMsg(pane, &ui);
        return ui.m_strText;
    };
    EXPECT_EQ(text(CChildFrame::kPaneSelection), "Selection, 00:00:00:000 - 00:00:01:000 (00:00:01:000)");
    EXPECT_EQ(text(CChildFrame::kPaneView), "View, 00:00:00:000 - 00:00:10:000");
    EXPECT_EQ(text(CChildFrame::kPaneCursor), "Cursor, 00:00:00:500");
    EXPECT_EQ(text(CChildFrame::kPaneProperties), "44100 Hz, 16 bits, stereo");

    CWaveView* empty = OpenView(MakeRecording(kRate, 2, 0));
    ASSERT_NE(empty, nullptr);
    CCmdUI ui(CChildFrame::kPaneProperties);
    empty->GetParentFrame()->OnCmdMsg(CChildFrame::kPaneProperties, &ui);
    EXPECT_EQ(ui.m_strText, "Empty recording");
    // Two channels are named "stereo", while six are given as a number.
    CWaveView* six = OpenView(MakeRecording(kRate, 6, kRate));
    EXPECT_EQ(six->GetFormatText(), "44100 Hz, 16 bits, 6 channels");
}

TEST_F(ViewTest, VerticalZoomFromTheZoomBarRescalesTheAxis)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    // At 500% a fifth of the full scale fits the height, so the axis runs from -20 to 20 instead
    // of -100 to 100.
    frame->m_wndZoomBar.SetVerticalZoom(500);
    Command(ViewCmd::VerticalZoom);
    LONG zoom = 0, minimum = 0, maximum = 0;
    view->GetWaveDisplay()->GetVerticalZoom(&zoom);
    EXPECT_EQ(zoom, 500);
    view->GetValueAxis()->GetMinimum(&minimum);
    view->GetValueAxis()->GetMaximum(&maximum);
    EXPECT_EQ(minimum, -20);
    EXPECT_EQ(maximum, 20);

    // A second window shows its own zoom in the bar when activated.
    CWaveView* other = OpenStereo();
    ASSERT_NE(other, nullptr);
    // The new view starts at 100%, so the bar must have dropped the first view's 500.
    EXPECT_EQ(frame->m_wndZoomBar.GetVerticalZoom(), 100);
    EXPECT_EQ(app->GetActiveEditView(), other);
}

TEST_F(ViewTest, DroppedAudioReplacesTheClipboard)
{
    CWaveView* view = OpenStereo();
    ASSERT_NE(view, nullptr);
    Command(ViewCmd::SpeakerFirst); // only the right channel selected
    auto dropped = MakeRecording(kRate, 2, kRate);
    // The mask says which channels of the dropped audio count, and the mode whether it is mixed or
    // pasted. The two halves are deliberately not a real address, so any use of them would show
    // up.
    auto drop = [&](LONG mask, SHORT mode) {
        // The object's address travels as two halves; only the counted
        // reference in the last argument is used.
        FireControlEvent(view->GetWaveDisplayWindow(), WDE_AUDIO_DROPPED,
                         {CComVariant(ULONG(0xDEAD)), CComVariant(ULONG(0xBEEF)), CComVariant(ULONG(0)),
                          CComVariant(ULONG(0)), CComVariant(mask), CComVariant(mode),
                          CComVariant(static_cast<IUnknown*>(dropped.Get()))});
    };
    // The dropped mask of 1 goes to the clipboard, while the view's own mask stays 2 from the
    // speaker command above.
    drop(1, WDD_MIX);
    EXPECT_EQ(app->m_pClipboard.Get(), dropped.Get());
    EXPECT_EQ(app->m_dwClipboardChannels, 1u);
    EXPECT_EQ(view->GetChannelMask(), 2u); // a mix paste keeps the channel choice
    drop(3, WDD_PASTE);
    EXPECT_EQ(app->m_dwClipboardChannels, 3u);
    EXPECT_EQ(view->GetChannelMask(), 3u); // a paste goes to all channels
    // A drop without an object changes nothing.
    app->m_pClipboard = nullptr;
    // Only six arguments are sent, so the object reference is absent. The address half is not
    // zero, which shows that it is not taken for an object.
    FireControlEvent(view->GetWaveDisplayWindow(), WDE_AUDIO_DROPPED,
                     {CComVariant(ULONG(0)), CComVariant(ULONG(0x1234)), CComVariant(ULONG(0)), CComVariant(ULONG(0)),
                      CComVariant(LONG(3)), CComVariant(SHORT(1))});
    EXPECT_EQ(app->m_pClipboard.Get(), nullptr);
}

} // namespace
