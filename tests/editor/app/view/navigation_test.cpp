// Selection, zoom and cursor commands of the wave view, with the selection
// and view histories the display's events fill.
#include <gtest/gtest.h>

#include "appview/ViewCommands.h"
#include "view_fixture.h"
#include "view_test_env.h"

namespace {

using namespace ViewCmd;

// Opens a fresh ten-second stereo recording for each test, with two labels, a region and a loop,
// and drives the view through commands, mouse drags and direct setters. Selection() and View()
// read the two ranges back, which the tests compare with ranges given in frames, whose end is
// exclusive: CSection(kRate, kRate) is empty.
struct NavigationTest : ViewTest {
    CWaveView* view = nullptr;
    void SetUp() override
    {
        ViewTest::SetUp();
        auto audio = MakeRecording(kRate, 2, 10 * LONGLONG(kRate));
        AddLabel(audio, "one", 1 * kRate);
        AddRegion(audio, "chorus", 4 * kRate, kRate / 2);
        // Added after the region at 4 s although it lies before it, so the order of adding differs
        // from the order in time. The label tests expect 3 s before 4 s and so catch a search that
        // follows the order of adding.
        AddLabel(audio, "three", 3 * kRate);
        AddLoop(audio, 6 * kRate, kRate);
        view = OpenView(audio);
        // A fatal failure here makes gtest skip the test body, so the tests can use the view
        // without checking it.
        ASSERT_NE(view, nullptr);
    }
    CSection Selection()
    {
        // The section is returned by value, so a result kept in a test, such as `first`, does not
        // change when later commands move the selection.
        CSection s;
        return view->GetSelection(s);
    }
    CSection View()
    {
        CSection s;
        return view->GetViewRange(s);
    }
};

TEST_F(NavigationTest, MouseSelectionsFillTheHistoryAndPreviousWalksBack)
{
    EXPECT_FALSE(Enabled(SelectPrevious));
    const int width = view->GetWaveDisplayWindow()->GetClientSize().x;
    // The drags are fractions of the window's width, so they fit any size. At 1000 pixels they run
    // from 100 to 200, 500 to 750 and 250 to 333, and no two overlap.
    DragOnDisplay(view, width / 10, width / 5);
    const CSection first = Selection();
    ASSERT_GT(first.GetLength(), 0);
    DragOnDisplay(view, width / 2, width * 3 / 4);
    const CSection second = Selection();
    ASSERT_GT(second.m_nStart, first.m_nEnd);
    DragOnDisplay(view, width / 4, width / 3);
    // The history holds the selections that were replaced, not the current one: the empty start,
    // the first and the second drag. The third is what the view shows now.
    ASSERT_EQ(view->GetSelectionHistory().size(), 3u);

    ASSERT_TRUE(Enabled(SelectPrevious));
    Command(SelectPrevious);
    EXPECT_EQ(Selection(), second);
    EXPECT_EQ(view->GetCursor(), second.m_nStart);
    Command(SelectPrevious);
    EXPECT_EQ(Selection(), first);
    Command(SelectPrevious); // the empty selection before the first drag
    EXPECT_EQ(Selection().GetLength(), 0);
    // Going back does not add to the history, so three steps use up the three entries.
    EXPECT_FALSE(Enabled(SelectPrevious));
    // The tool bar button follows the work mode.
    EXPECT_FALSE(Enabled(PreviousViewOrSelection));
}

TEST_F(NavigationTest, ZoomHistoryAndViewCommands)
{
    const LONGLONG length = view->GetLength();
    EXPECT_FALSE(Enabled(ViewPrevious));
    Command(ZoomIn);
    const CSection half = View();
    // Each zoom halves the visible length: 10 s become 5 s, then 2.5 s. The history then holds the
    // two ranges left behind, the full one and the half.
    EXPECT_EQ(half.GetLength(), length / 2);
    Command(ZoomIn);
    EXPECT_EQ(View().GetLength(), length / 4);
    ASSERT_EQ(view->GetViewHistory().size(), 2u);
    Command(ViewPrevious);
    EXPECT_EQ(View(), half);
    Command(ViewPrevious);
    EXPECT_EQ(View(), CSection(0, length));
    EXPECT_FALSE(Enabled(ViewPrevious));

    // View the selection, then select what is visible.
    view->SetSelection(CSection(kRate, 2 * kRate));
    ASSERT_TRUE(Enabled(ViewSelection));
    Command(ViewSelection);
    EXPECT_EQ(View(), CSection(kRate, 2 * kRate));
    // The visible range and the selection are now equal, so neither command would change anything
    // and both are disabled.
    EXPECT_FALSE(Enabled(ViewSelection));
    EXPECT_FALSE(Enabled(SelectView));
    view->SetSelection(CSection(0, 1));
    EXPECT_FALSE(Enabled(ViewSelection)); // one frame is too short to view
    EXPECT_TRUE(Enabled(SelectView));
    Command(SelectView);
    EXPECT_EQ(Selection(), CSection(kRate, 2 * kRate));
}

TEST_F(NavigationTest, ZoomInStopsAtOneHundredFrames)
{
    // The end is exclusive, so this range is 101 frames long, one above the limit. The next one,
    // 1000 to 1100, is exactly 100 frames and can't be zoomed further.
    view->SetViewRange(CSection(1000, 1101));
    EXPECT_TRUE(Enabled(ZoomIn));
    view->SetViewRange(CSection(1000, 1100));
    EXPECT_FALSE(Enabled(ZoomIn));
}

TEST_F(NavigationTest, WheelScrollsTheVisibleRange)
{
    // Two zooms leave a quarter of the recording visible, which gives the wheel room to scroll.
    Command(ZoomIn);
    Command(ZoomIn);
    const CSection before = View();
    wxWindow* w = view->GetWaveDisplayWindow();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(w);
    // One notch towards the user: a negative rotation of one full delta. It must move the view to
    // later frames without changing its length.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    w->GetEventHandler()->ProcessEvent(wheel);
    PumpEvents();
    EXPECT_GT(View().m_nStart, before.m_nStart);
    EXPECT_EQ(View().GetLength(), before.GetLength());
    // The ruler follows the display.
    LONGLONG rulerStart = -1;
    // The variable starts at -1, which is no valid view start, so a call that leaves it unset
    // fails the comparison below.
    view->GetTimeRuler()->GetViewStart(&rulerStart);
    EXPECT_EQ(rulerStart, View().m_nStart);
}

TEST_F(NavigationTest, LabelsMoveTheCursorBetweenMarkersOfEveryKind)
{
    // Markers at 1 s, 3 s, 4 s (region) and 6 s (loop).
    struct Step {
        UINT command;
        // The cursor position after the command, not a distance.
        LONGLONG expected;
    } steps[] = {
        {NextLabel, 1 * kRate},     {NextLabel, 3 * kRate},     {NextLabel, 4 * kRate},
        {NextLabel, 6 * kRate},     {NextLabel, 6 * kRate},     // none after: the cursor stays
        {PreviousLabel, 4 * kRate}, {PreviousLabel, 3 * kRate}, {PreviousLabel, 1 * kRate},
        {PreviousLabel, 1 * kRate}, // none before
    };
    // The cursor carries over from one step to the next, so the order of the table matters. A
    // marker right under the cursor is passed over: from 1 s the next one is 3 s.
    for (const Step& s : steps) {
        Command(s.command);
        EXPECT_EQ(view->GetCursor(), s.expected);
    }
}

TEST_F(NavigationTest, SelectingToMarkersAndAtTheCursor)
{
    view->SetCursor(2 * kRate);
    Command(SelectToNextLabel);
    EXPECT_EQ(Selection(), CSection(2 * kRate, 3 * kRate));
    EXPECT_EQ(view->GetCursor(), 3 * kRate);
    // The cursor now sits on the marker at 3 s, which does not count as the previous one. The
    // search goes on to 1 s, and the range ends at 3 s.
    Command(SelectToPreviousLabel);
    EXPECT_EQ(Selection(), CSection(1 * kRate, 3 * kRate));

    view->SetCursor(8 * kRate);
    Command(SelectToNextLabel); // no marker after 8 s: an empty range at the cursor
    EXPECT_EQ(Selection(), CSection(8 * kRate, 8 * kRate));

    // [ after the selection's end gives an empty selection at the cursor.
    view->SetSelection(CSection(kRate, 2 * kRate));
    view->SetCursor(5 * kRate);
    Command(SelectStartAtCursor);
    EXPECT_EQ(Selection(), CSection(5 * kRate, 5 * kRate));
    // ] before the start does the same the other way round.
    view->SetSelection(CSection(3 * kRate, 4 * kRate));
    view->SetCursor(kRate);
    Command(SelectEndAtCursor);
    EXPECT_EQ(Selection(), CSection(kRate, kRate));
    // Here the cursor lies after the start, so the end simply moves to it and 1 s to 2 s grows to
    // 1 s to 3 s.
    view->SetSelection(CSection(kRate, 2 * kRate));
    view->SetCursor(3 * kRate);
    Command(SelectEndAtCursor);
    EXPECT_EQ(Selection(), CSection(kRate, 3 * kRate));
}

TEST_F(NavigationTest, CursorCommandsAndTheirEnableRules)
{
    view->SetSelection(CSection(kRate, 2 * kRate));
    view->SetCursor(0);
    // A cursor command is disabled while the cursor already stands at its target.
    EXPECT_FALSE(Enabled(CursorToBegin));
    Command(CursorToSelectionEnd);
    EXPECT_EQ(view->GetCursor(), 2 * kRate);
    EXPECT_FALSE(Enabled(CursorToSelectionEnd));
    Command(CursorToSelectionBegin);
    EXPECT_EQ(view->GetCursor(), kRate);
    Command(CursorToEnd);
    // The last cursor position is the length itself, one past the last frame.
    EXPECT_EQ(view->GetCursor(), view->GetLength());
    EXPECT_FALSE(Enabled(CursorToEnd));
    Command(CursorToBegin);
    EXPECT_EQ(view->GetCursor(), 0);
}

TEST_F(NavigationTest, SelectAllAndTheModeDependentToolbarButtons)
{
    Command(SpeakerFirst); // only the right channel left
    Command(SelectAll);
    EXPECT_EQ(Selection(), CSection(0, view->GetLength()));
    // Bits 0 and 1 stand for the two channels, so 3 means that Select All also brought back the
    // channel switched off above.
    EXPECT_EQ(view->GetChannelMask(), 3u);
    // In selection mode the button acts on the selection, and everything is selected already.
    EXPECT_FALSE(Enabled(ViewOrSelectAll));

    Command(ZoomMode);
    EXPECT_EQ(view->GetWorkMode(), 2);
    EXPECT_EQ(Update(ZoomMode).m_nCheck, 1);
    EXPECT_EQ(Update(SelectionMode).m_nCheck, 0);
    // In zoom mode the same two buttons act on the visible range, so they need a zoomed view
    // before they have anything to do.
    Command(ZoomIn);
    ASSERT_TRUE(Enabled(ViewOrSelectAll));
    ASSERT_TRUE(Enabled(PreviousViewOrSelection));
    Command(PreviousViewOrSelection);
    EXPECT_EQ(View(), CSection(0, view->GetLength()));
    Command(ZoomIn);
    Command(ViewOrSelectAll);
    EXPECT_EQ(View(), CSection(0, view->GetLength()));

    Command(ScrubMode);
    EXPECT_EQ(view->GetWorkMode(), 3);
    // Scrub mode gives neither button a range to work on, even though the histories may hold
    // entries.
    EXPECT_FALSE(Enabled(ViewOrSelectAll));
    EXPECT_FALSE(Enabled(PreviousViewOrSelection));
    Command(SelectionMode);
    EXPECT_EQ(view->GetWorkMode(), 1);
}

} // namespace
