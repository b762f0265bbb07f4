// The wave display as a hosted control: the calls of its interface, and the
// events each user action raises, driven through its mouse, wheel and key
// handlers.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/uiaction.h>

#include "com/com.h"
#include "controls/audio_drop.h"
#include "controls/drag_feedback.h"
#include "controls_test_support.h"
#include "enginedevices/engine_devices.h"
#include "event_args.h"
#include "wave_display_ctrl.h"

using namespace sv::controls;

namespace {

// Checked against the id each recorded event carries; tests that create a second display give it
// id 2000, so the two can be told apart.
constexpr int kId = 1027;

// Each test starts with a hosted display 800 pixels wide that shows 80000 frames (ten seconds at
// 8000 Hz), so pixel x stands for frame 100 * x until a test changes the view. Tests reach the
// control in two ways: through display, the interface a host calls, and through win, whose input
// handlers they run directly. Both end in events that collect in host.
struct DisplayFixture : ::testing::Test {
    // The ASSERT macros need a function returning void and leave it at the first failure, so a
    // test body does not run with a null window or display.
    void SetUp() override
    {
        window = host.Create(CLSID_WaveDisplayCtrl, kId, wxRect(0, 0, 800, 200));
        ASSERT_NE(window, nullptr);
        display = host.Control<IWaveDisplayCtrl>(window);
        ASSERT_TRUE(display);
        // A 200 Hz sine in both channels, with amplitude 0.6 in channel 0 and 0.3 in channel 1.
        // The display is given this same object, which lets a test edit the content later through
        // data.
        data = MakeAudio(8000, 2, 80000, [](std::int64_t i, int c) {
            return static_cast<float>((c ? 0.3 : 0.6) * std::sin(2 * std::numbers::pi * 200.0 * double(i) / 8000.0));
        });
        ASSERT_EQ(display->SetData(data), S_OK);
        // Pumping first lets events still pending from creation and SetData arrive, so that the
        // clear removes them too and a test counts only what it causes itself.
        PumpEvents();
        host.events.clear();
        win = CWaveDisplayWindow::FromWindow(window);
        ASSERT_NE(win, nullptr);
    }
    // Builds an event in the window's client coordinates. The left button counts as held for a
    // press and for motion, but not for a release or a right click, so every motion made here is a
    // drag.
    wxMouseEvent Mouse(wxEventType type, int x, int y, bool shift = false, bool ctrl = false)
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetShiftDown(shift);
        e.SetControlDown(ctrl);
        e.SetLeftDown(type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION);
        e.SetEventObject(window);
        return e;
    }
    // Runs a whole gesture synchronously: press, a move to the midpoint, a move to the end,
    // release. Drag(100, 20, 300, 20) passes through x 200. The handlers are called directly, so
    // the result can be read as soon as it returns, without pumping events.
    void Drag(int x0, int y0, int x1, int y1, bool shift = false)
    {
        auto down = Mouse(wxEVT_LEFT_DOWN, x0, y0, shift);
        win->OnLeftDown(down);
        auto move = Mouse(wxEVT_MOTION, (x0 + x1) / 2, (y0 + y1) / 2, shift);
        win->OnMotion(move);
        move = Mouse(wxEVT_MOTION, x1, y1, shift);
        win->OnMotion(move);
        auto up = Mouse(wxEVT_LEFT_UP, x1, y1, shift);
        win->OnLeftUp(up);
    }
    // Reads the start and end from a range event. Each 64-bit position fills two arguments, so the
    // start begins at index 0 and the end at index 2.
    std::pair<std::int64_t, std::int64_t> Range(const RecordedEvent& e)
    {
        EXPECT_EQ(e.args.size(), 4u);
        return {PositionArg(e.args, 0), PositionArg(e.args, 2)};
    }
    // Asks through the interface, so tests see the selection as a host would; the end is
    // exclusive, which makes end minus start the length.
    std::pair<LONGLONG, LONGLONG> Selection()
    {
        LONGLONG s = 0, e = 0;
        display->GetSelectionStart(&s);
        display->GetSelectionEnd(&e);
        return {s, e};
    }
    std::pair<LONGLONG, LONGLONG> View()
    {
        LONGLONG s = 0, e = 0;
        display->GetViewStart(&s);
        display->GetViewEnd(&e);
        return {s, e};
    }

    // Declared first and therefore destroyed last: the interface pointers below are released while
    // the host frame still exists.
    HostFrame host;
    wxWindow* window = nullptr;
    // The same window as above, seen as the control's own class to reach its handlers. Both are
    // plain pointers that own nothing.
    CWaveDisplayWindow* win = nullptr;
    CComPtr<IWaveDisplayCtrl> display;
    CComPtr<IAudioData> data;
};

} // namespace

TEST_F(DisplayFixture, SetDataShowsEverythingAndReportsTheFormat)
{
    LONGLONG length = 0;
    display->GetLength(&length);
    EXPECT_EQ(length, 80000);
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{0, 80000}));
    LONG mask = 0;
    display->GetChannelMask(&mask);
    // Bit n stands for channel n, so 3 means that both channels are selected.
    EXPECT_EQ(mask, 3);
    // Bits beyond the channels are dropped; an empty mask is allowed.
    display->SetChannelMask(0xFF);
    display->GetChannelMask(&mask);
    EXPECT_EQ(mask, 3);
    display->SetChannelMask(0);
    display->GetChannelMask(&mask);
    EXPECT_EQ(mask, 0);
    // Null is a valid argument: it succeeds and leaves an empty display of length 0.
    EXPECT_EQ(display->SetData(nullptr), S_OK);
    display->GetLength(&length);
    EXPECT_EQ(length, 0);
}

TEST_F(DisplayFixture, DraggingSelectsAndReportsTheReplacedAndTheNewSelection)
{
    // Gives the drag an earlier selection to replace; the clear after it drops the events these
    // setters raise, so the single replaced event below can only come from the drag.
    display->SetSelectionStart(1000);
    display->SetSelectionEnd(2000);
    host.events.clear();
    // 800 pixels show 80000 frames: 100 frames a pixel.
    Drag(100, 20, 300, 20);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{10000, 30000}));
    auto replaced = host.Of(WDE_SELECTION_REPLACED);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].id, kId);
    EXPECT_EQ(Range(replaced[0]), (std::pair<std::int64_t, std::int64_t>{1000, 2000}));
    auto changed = host.Of(WDE_SELECTION_CHANGED);
    // The number of change events during a drag is left open, because each move may report one;
    // only the last has to carry the final range.
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(Range(changed.back()), (std::pair<std::int64_t, std::int64_t>{10000, 30000}));
    // Events carry 64-bit positions as two VT_UI4.
    EXPECT_EQ(changed.back().args[0].vt, VT_UI4);
    LONGLONG cursor = -1;
    display->GetCursor(&cursor);
    // The cursor goes to the frame where the button was pressed, x 100, and not to the end of the
    // drag.
    EXPECT_EQ(cursor, 10000);

    // Dragging right to left gives the same ordered range.
    host.events.clear();
    Drag(500, 20, 400, 20);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{40000, 50000}));
}

TEST_F(DisplayFixture, ShiftClickExtendsFromTheFartherEnd)
{
    Drag(200, 20, 400, 20); // 20000 .. 40000
    host.events.clear();
    // Frame 60000 lies 40000 from the start and 20000 from the end of the selection, so the start
    // stays put and the end moves: 20000 to 60000.
    auto down = Mouse(wxEVT_LEFT_DOWN, 600, 20, true);
    win->OnLeftDown(down);
    auto up = Mouse(wxEVT_LEFT_UP, 600, 20, true);
    win->OnLeftUp(up);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{20000, 60000}));
    // Frame 10000 is now 10000 from the start but 50000 from the end, so this time the end stays
    // and the start moves.
    down = Mouse(wxEVT_LEFT_DOWN, 100, 20, true);
    win->OnLeftDown(down);
    up = Mouse(wxEVT_LEFT_UP, 100, 20, true);
    win->OnLeftUp(up);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{10000, 60000}));
    // One for each shift-click; the event of the first drag was cleared above.
    EXPECT_EQ(host.Of(WDE_SELECTION_REPLACED).size(), 2u);
}

TEST_F(DisplayFixture, ChannelSelectionFollowsTheLanesTouchedWhenAllowed)
{
    // Asked of the window instead of using its full height of 200, so that a quarter and three
    // quarters of it fall in the middle of the two lanes.
    const int h = win->WaveHeight();
    struct Case {
        bool allowed;
        int y0, y1;
        LONG mask;
    };
    // The order matters: the third case leaves both channels selected, so a 3 in the last one
    // shows that a drag in the second lane did not narrow the mask to 2.
    const Case cases[] = {
        {true, h / 4, h / 4, 1},         // first lane only
        {true, 3 * h / 4, 3 * h / 4, 2}, // second lane only
        {true, h / 4, 3 * h / 4, 3},     // across both lanes
        {false, 3 * h / 4, 3 * h / 4, 3},
    };
    for (const Case& c : cases) {
        display->SetAllowChannelSelection(c.allowed ? 1 : 0);
        Drag(100, c.y0, 200, c.y1);
        LONG mask = 0;
        display->GetChannelMask(&mask);
        EXPECT_EQ(mask, c.mask) << c.allowed << " " << c.y0 << "-" << c.y1;
    }
}

TEST_F(DisplayFixture, ZoomCallsStepTheViewAndStopAtTheLimits)
{
    // The zoom halves the view around the cursor, which keeps its place on screen. Frame 20000 is
    // a quarter of the way into 80000 frames, so a view of 40000 starts 10000 before it.
    display->SetCursor(20000);
    host.events.clear();
    ASSERT_EQ(display->ZoomIn(), S_OK);
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{10000, 50000}));
    auto replaced = host.Of(WDE_VIEW_REPLACED);
    ASSERT_EQ(replaced.size(), 1u);
    // The replaced event carries the view before the step and the changed event the view after it,
    // which is enough for a host to keep a history.
    EXPECT_EQ(Range(replaced[0]), (std::pair<std::int64_t, std::int64_t>{0, 80000}));
    auto changed = host.Of(WDE_VIEW_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(Range(changed[0]), (std::pair<std::int64_t, std::int64_t>{10000, 50000}));
    // Far more steps than needed: 80000 halved forty times would be less than one frame, so the
    // loop is sure to run into the lower limit.
    for (int i = 0; i < 40; ++i)
        display->ZoomIn();
    auto v = View();
    EXPECT_EQ(v.second - v.first, kMinVisibleFrames);
    host.events.clear();
    display->ZoomIn(); // at the limit: nothing happens, nothing is reported
    EXPECT_TRUE(host.events.empty());
    // Doubling as often reaches the whole recording again, where further steps have no effect.
    for (int i = 0; i < 40; ++i)
        display->ZoomOut();
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{0, 80000}));
}

TEST_F(DisplayFixture, ZoomModeDragZoomsIntoTheRangeAndRightClickZoomsOut)
{
    display->SetMode(WDM_ZOOM);
    Drag(200, 20, 400, 20);
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{20000, 40000}));
    ASSERT_EQ(host.Of(WDE_VIEW_REPLACED).size(), 1u);
    EXPECT_TRUE(host.Of(WDE_SELECTION_CHANGED).empty()) << "zooming leaves the selection";
    // The right click doubles the view from 20000 to 40000 frames. Only the length is checked, so
    // the test does not fix where the view lands.
    auto right = Mouse(wxEVT_RIGHT_DOWN, 400, 20);
    win->OnRightDown(right);
    auto v = View();
    EXPECT_EQ(v.second - v.first, 40000);
    EXPECT_TRUE(host.Of(WDE_CONTEXT_MENU).empty());
    // In selection mode the right button asks for the context menu.
    display->SetMode(WDM_SELECT);
    // The same event object as before; only the mode has changed, and it decides between zooming
    // out and the menu.
    win->OnRightDown(right);
    auto menu = host.Of(WDE_CONTEXT_MENU);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_TRUE(menu[0].args.empty());
}

TEST_F(DisplayFixture, WheelScrollsAndCtrlWheelZoomsAroundTheMouse)
{
    // The view is now 20000 frames over 800 pixels, or 25 frames a pixel.
    display->SetViewStart(20000);
    display->SetViewEnd(40000);
    host.events.clear();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // A negative rotation scrolls towards the end, here by a tenth of the view: 2000 frames. Frame
    // 22000 + 400 * 25 = 32000 is then under the mouse for the zoom that follows.
    wheel.m_wheelRotation = -120;
    wheel.SetPosition(wxPoint(400, 20));
    win->OnWheel(wheel);
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{22000, 42000}));
    EXPECT_EQ(host.Of(WDE_VIEW_CHANGED).size(), 1u);
    EXPECT_TRUE(host.Of(WDE_VIEW_REPLACED).empty()) << "scrolling is no step of the view history";
    wheel.m_wheelRotation = 120;
    wheel.SetControlDown(true);
    win->OnWheel(wheel); // zoom in around frame 32000, in the middle
    // Half of 20000 frames is 10000, laid out evenly around 32000 because the mouse is at the
    // middle of the window.
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{27000, 37000}));
    EXPECT_EQ(host.Of(WDE_VIEW_REPLACED).size(), 1u);
}

TEST_F(DisplayFixture, KeysMoveTheCursorExtendAndEscapeClears)
{
    display->SetCursor(40000);
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_RIGHT;
    win->OnKeyDown(key);
    LONGLONG cursor = 0;
    display->GetCursor(&cursor);
    EXPECT_EQ(cursor, 40800); // a hundredth of the view
    // With shift held the key moves by the same 800 frames, but selects from where the cursor was
    // to where it goes.
    key.m_shiftDown = true;
    win->OnKeyDown(key);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{40800, 41600}));
    host.events.clear();
    key.m_shiftDown = false;
    key.m_keyCode = WXK_ESCAPE;
    // The view forwards keys to the display's window as events.
    key.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(key);
    auto s = Selection();
    // Escape has to leave an empty selection; its position is not fixed here.
    EXPECT_EQ(s.first, s.second);
    EXPECT_EQ(host.Of(WDE_SELECTION_REPLACED).size(), 1u);
    key.m_keyCode = WXK_END;
    win->OnKeyDown(key);
    display->GetCursor(&cursor);
    // The End key puts the cursor at the length itself, one past the last frame, 79999.
    EXPECT_EQ(cursor, 80000);
}

TEST_F(DisplayFixture, DroppingASelectionOnAnotherDisplayHandsOverACopy)
{
    wxWindow* other = host.Create(CLSID_WaveDisplayCtrl, 2000, wxRect(0, 300, 400, 100));
    ASSERT_NE(other, nullptr);
    auto target = CWaveDisplayWindow::FromWindow(other);
    display->SetSelectionStart(8000);
    display->SetSelectionEnd(16000);
    display->SetChannelMask(2);
    host.events.clear();
    // AcceptDrop is called on the implementation class, so the test casts down from the interface.
    // The pointers hold no reference and are good only while the hosted controls live.
    auto* source = dynamic_cast<CWaveDisplayCtrl*>(display.Get());
    auto* dest = dynamic_cast<CWaveDisplayCtrl*>(host.Control<IWaveDisplayCtrl>(other).Get());
    ASSERT_TRUE(source && dest && target);
    // Calls the receiving side directly, without any mouse, so the result does not depend on where
    // the windows are placed. The last argument, true here, comes back as WDD_MIX in the event.
    dest->AcceptDrop(source, 1234, true);
    auto dropped = host.Of(WDE_AUDIO_DROPPED);
    ASSERT_EQ(dropped.size(), 1u);
    const RecordedEvent& e = dropped[0];
    // The event comes from the display that receives the drop, not from the one the audio was
    // taken from.
    EXPECT_EQ(e.id, 2000);
    // Seven values: the object's address in two halves, the drop position in two halves, a VT_I4,
    // the kind of drop as VT_I2, and the object itself.
    ASSERT_EQ(e.args.size(), 7u);
    ASSERT_EQ(e.args[6].vt, VT_UNKNOWN);
    IUnknown* object = e.args[6].punkVal;
    // The first value is the whole address of the same object.
    EXPECT_EQ(static_cast<std::uint64_t>(PositionArg(e.args, 0)), reinterpret_cast<std::uintptr_t>(object));
    EXPECT_EQ(PositionArg(e.args, 2), 1234);
    EXPECT_EQ(e.args[4].vt, VT_I4);
    EXPECT_EQ(e.args[4].lVal, 2);
    EXPECT_EQ(e.args[5].vt, VT_I2);
    EXPECT_EQ(e.args[5].iVal, WDD_MIX);
    CComPtr<IAudioSource> copy = CComPtr<IUnknown>(object).As<IAudioSource>();
    ASSERT_TRUE(copy);
    LONGLONG length = 0;
    copy->GetLength(&length);
    // Only the selection is handed over, 16000 - 8000 frames, not the whole recording.
    EXPECT_EQ(length, 8000);
    // A display with drag and drop off takes nothing.
    host.events.clear();
    host.Control<IWaveDisplayCtrl>(other)->SetEnableDragAndDrop(0);
    dest->AcceptDrop(source, 0, false);
    EXPECT_TRUE(host.Of(WDE_AUDIO_DROPPED).empty());
}

TEST_F(DisplayFixture, ContentEditedByItsOwnerIsNoticedAndReported)
{
    // The edit goes straight to the audio object, and the display is not told; Refresh is what
    // makes it compare and report. As the view showed everything, it shrinks with the content.
    ASSERT_EQ(data->Delete(40000, 80000), S_OK);
    ASSERT_EQ(display->Refresh(), S_OK);
    EXPECT_EQ(host.Of(WDE_CONTENT_CHANGED).size(), 1u);
    EXPECT_EQ(View(), (std::pair<LONGLONG, LONGLONG>{0, 40000}));
    // The window's own watch finds the next change without being asked.
    host.events.clear();
    ASSERT_EQ(data->Delete(0, 10000), S_OK);
    // There is no Refresh this time: the event can only come while the loop is being pumped, so
    // the test has to wait for it.
    EXPECT_TRUE(PumpUntil([&] { return !host.Of(WDE_CONTENT_CHANGED).empty(); }));
}

TEST_F(DisplayFixture, PlaysThroughTheNullDeviceWithTheCursorFollowing)
{
    EXPECT_EQ(display->Play(0, 0), E_UNEXPECTED) << "no device yet";
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(CoCreateInstance(CLSID_NullOutputDriver, device), S_OK);
    // At the real pace the selection lasts seconds, so a slow turn of the
    // wait below on a loaded machine cannot let it end before the pause.
    EngineDevicesSetClockRate(1.0);
    ASSERT_EQ(display->SetOutputDevice(device), S_OK);
    // 56000 frames at 8000 Hz last seven seconds, which leaves ample time to pause before the end.
    display->SetSelectionStart(16000);
    display->SetSelectionEnd(72000);
    // The first argument limits playback to the selection, the second loops it.
    ASSERT_EQ(display->Play(1, 0), S_OK);
    VARIANT_BOOL playing = VARIANT_FALSE;
    display->IsPlaying(&playing);
    EXPECT_EQ(playing, VARIANT_TRUE);
    LONGLONG cursor = 0;
    // The cursor moves only while events are handled, so the wait pumps them. Frame 20000 is half
    // a second past the start of the selection.
    EXPECT_TRUE(PumpUntil([&] {
        display->GetCursor(&cursor);
        return cursor > 20000;
    }));
    ASSERT_EQ(display->Pause(), S_OK);
    display->IsPlaying(&playing);
    EXPECT_EQ(playing, VARIANT_FALSE);
    LONGLONG held = 0;
    display->GetCursor(&held);
    EXPECT_GE(held, 20000);
    EXPECT_LT(held, 72000);
    ASSERT_EQ(display->Stop(), S_OK);
    display->GetCursor(&cursor);
    EXPECT_EQ(cursor, held) << "stop leaves the cursor where playback was";
    // A looped range keeps playing past its end (at the real pace a turn
    // lasts several of the cursor's updates, so every wrap is seen).
    display->SetSelectionStart(1000);
    // 1000 frames make a lap of 125 ms, so two wraps need only a fraction of a second.
    display->SetSelectionEnd(2000);
    ASSERT_EQ(display->Play(1, 1), S_OK);
    std::int64_t wraps = 0;
    LONGLONG last = 0;
    PumpUntil([&] {
        display->GetCursor(&cursor);
        // A reading lower than the one before means that playback jumped back to the start of the
        // range. As last begins at 0, the first reading cannot count as a wrap.
        if (cursor < last)
            ++wraps;
        last = cursor;
        return wraps >= 2;
    });
    EXPECT_GE(wraps, 2);
    display->GetCursor(&cursor);
    EXPECT_GE(cursor, 1000);
    EXPECT_LE(cursor, 2000);
    display->Stop();
    EngineDevicesSetClockRate(1.0);
}

TEST_F(DisplayFixture, ScrubbingPlaysWhereTheMouseIsAndStopsOnRelease)
{
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(CoCreateInstance(CLSID_NullOutputDriver, device), S_OK);
    ASSERT_EQ(display->SetOutputDevice(device), S_OK);
    ASSERT_EQ(display->SetScrubbing(VARIANT_TRUE), S_OK);
    auto down = Mouse(wxEVT_LEFT_DOWN, 300, 20);
    win->OnLeftDown(down);
    LONGLONG cursor = 0;
    display->GetCursor(&cursor);
    EXPECT_EQ(cursor, 30000);
    VARIANT_BOOL busy = VARIANT_FALSE;
    // The press alone starts the device; no call to Play is made.
    device->IsBusy(&busy);
    EXPECT_EQ(busy, VARIANT_TRUE);
    auto move = Mouse(wxEVT_MOTION, 500, 20);
    win->OnMotion(move);
    display->GetCursor(&cursor);
    EXPECT_EQ(cursor, 50000);
    // The device's own start position shows that the move restarted playback at the new place, and
    // did not just shift the cursor.
    LONGLONG start = 0;
    device->GetStartPosition(&start);
    EXPECT_EQ(start, 50000);
    auto up = Mouse(wxEVT_LEFT_UP, 500, 20);
    win->OnLeftUp(up);
    VARIANT_BOOL playing = VARIANT_TRUE;
    display->IsPlaying(&playing);
    EXPECT_EQ(playing, VARIANT_FALSE);
    EXPECT_TRUE(host.Of(WDE_SELECTION_REPLACED).empty()) << "scrubbing leaves the selection";
}

TEST_F(DisplayFixture, DraggingTheSelectionOntoAnotherDisplayDropsIt)
{
    wxWindow* other = host.Create(CLSID_WaveDisplayCtrl, 2000, wxRect(0, 300, 400, 100));
    ASSERT_NE(other, nullptr);
    host.frame->Raise();
    PumpEvents();
    display->SetSelectionStart(20000);
    display->SetSelectionEnd(40000);
    host.events.clear();
    // Pressed inside the selection, moved beyond the slop, released over
    // the other display (its middle, in this window's coordinates).
    wxPoint target = window->ScreenToClient(other->ClientToScreen(wxPoint(200, 50)));
    // The drop depends on which window really lies under the pointer on screen, so the test is
    // skipped where the window system has placed or covered them differently.
    if (wxFindWindowAtPoint(window->ClientToScreen(target)) != other)
        GTEST_SKIP() << "the display server does not place the windows where asked";
    // The selection covers x 200 to 400, so a press at 300 starts a drag of the audio instead of a
    // new selection.
    auto down = Mouse(wxEVT_LEFT_DOWN, 300, 20);
    win->OnLeftDown(down);
    auto move = Mouse(wxEVT_MOTION, 300, 60);
    win->OnMotion(move);
    // The release is sent to the source window although the point lies outside it, as happens
    // while a window has the mouse captured; hence the conversion to its coordinates above.
    auto up = Mouse(wxEVT_LEFT_UP, target.x, target.y);
    win->OnLeftUp(up);
    auto dropped = host.Of(WDE_AUDIO_DROPPED);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].id, 2000);
    EXPECT_EQ(dropped[0].args[5].iVal, WDD_PASTE);
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{20000, 40000})) << "the source keeps its selection";
    // A click inside the selection without moving selects nothing there.
    host.events.clear();
    down = Mouse(wxEVT_LEFT_DOWN, 300, 20);
    win->OnLeftDown(down);
    up = Mouse(wxEVT_LEFT_UP, 300, 20);
    win->OnLeftUp(up);
    EXPECT_TRUE(host.Of(WDE_AUDIO_DROPPED).empty());
    // The click collapses the selection to the clicked frame, 300 * 100, but only on release,
    // since the press might still have begun a drag.
    EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{30000, 30000}));
}

TEST_F(DisplayFixture, DraggingTheSelectionOntoARegisteredTargetHandsItACopy)
{
    // Both panels belong to their parent windows, which delete them, so nothing here frees them.
    // Only the outer one is registered.
    auto* panel = new wxPanel(host.frame, wxID_ANY, wxPoint(0, 300), wxSize(400, 100));
    auto* inner = new wxPanel(panel, wxID_ANY, wxPoint(10, 10), wxSize(200, 50));
    std::vector<AudioHandOver> received;
    RegisterAudioDropTarget(panel, [&](const AudioHandOver& h) {
        received.push_back(h);
        return true;
    });
    host.frame->Raise();
    PumpEvents();
    display->SetSelectionStart(20000);
    display->SetSelectionEnd(36000);
    // Released over a child of the target: the target takes it.
    const wxPoint screen = inner->ClientToScreen(wxPoint(100, 25));
    if (wxFindWindowAtPoint(screen) != inner)
        GTEST_SKIP() << "the display server does not place the windows where asked";
    const wxPoint target = window->ScreenToClient(screen);
    auto down = Mouse(wxEVT_LEFT_DOWN, 300, 20);
    win->OnLeftDown(down);
    auto move = Mouse(wxEVT_MOTION, 300, 60);
    win->OnMotion(move);
    auto up = Mouse(wxEVT_LEFT_UP, target.x, target.y);
    win->OnLeftUp(up);
    ASSERT_EQ(received.size(), 1u);
    // The handler gets the point in screen coordinates, although the release came in those of the
    // source window.
    EXPECT_EQ(received[0].screenPoint, screen);
    EXPECT_EQ(received[0].source, win);
    LONGLONG length = 0;
    received[0].audio.As<IAudioSource>()->GetLength(&length);
    EXPECT_EQ(length, 16000);
    EXPECT_TRUE(host.Of(WDE_AUDIO_DROPPED).empty()) << "no display took it";
    // Once the target is gone, nothing more reaches its handler.
    received.clear();
    // Destroying the panel takes inner with it and must also end the registration, which the null
    // result below confirms.
    panel->Destroy();
    PumpEvents();
    EXPECT_EQ(FindAudioDropTarget(host.frame), nullptr);
    // Replays the same press, move and release; the selection still covers the pressed point, so a
    // drag starts again but finds no target.
    win->OnLeftDown(down);
    win->OnMotion(move);
    win->OnLeftUp(up);
    EXPECT_TRUE(received.empty());
}

// Through the display server's own pointer: a selection dragged and let go
// over itself, or moved less than the toolkit's drag threshold, must not
// paste a copy of itself; only a drop elsewhere hands it over.
TEST_F(DisplayFixture, DragOfTheSelectionWithTheRealPointerDropsOnlyOutsideItself)
{
    host.frame->Raise();
    PumpEvents();
    if (wxFindWindowAtPoint(window->ClientToScreen(wxPoint(300, 20))) != window)
        GTEST_SKIP() << "the display server does not place the windows where asked";
    // The selection covers x 200 to 400 in each case, so every press lands inside it, and toX
    // decides what follows.
    struct Case {
        const char* name;
        int fromX, toX;          // pressed and released here (y 20)
        bool dragCursor;         // the drag pointer shows on the way
        bool dropped;            // a drop event follows
    };
    // Each press lands apart from the one before, or the toolkit would take
    // it as the second click of a double click.
    const Case cases[] = {
        {"let go inside the selection", 260, 350, true, false},
        {"let go on the selection's end", 300, 400, true, false},
        {"moved less than the threshold", 340, 342, false, false},
        {"let go after the selection", 280, 600, true, true},
    };
    wxUIActionSimulator mouse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, because the case below the threshold ends as a click and may
        // change the selection.
        display->SetSelectionStart(20000);
        display->SetSelectionEnd(40000);
        PumpEvents();
        host.events.clear();
        mouse.MouseMove(window->ClientToScreen(wxPoint(c.fromX, 20)));
        // Simulated input arrives through the event queue, so each step is pumped before the next;
        // otherwise the window could see them merged or late.
        PumpEvents();
        mouse.MouseDown();
        PumpEvents();
        // A stop on the way gives the window more than one motion event, as a real drag does: from
        // 260 to 350 it passes 305.
        mouse.MouseMove(window->ClientToScreen(wxPoint((c.fromX + c.toX) / 2, 21)));
        PumpEvents();
        mouse.MouseMove(window->ClientToScreen(wxPoint(c.toX, 20)));
        // Waits up to five seconds for the drag pointer where it is expected, and not at all where
        // it must not appear. The native cursor handles are compared, not the wxCursor objects.
        PumpUntil([&] { return win->GetCursor().GetCursor() == DragMoveCursor().GetCursor(); }, c.dragCursor ? 5000 : 0);
        EXPECT_EQ(win->GetCursor().GetCursor() == DragMoveCursor().GetCursor(), c.dragCursor);
        mouse.MouseUp();
        // The drag is over once the window gives up the mouse capture; checking earlier could miss
        // the drop event.
        PumpUntil([&] { return !win->HasCapture(); });
        PumpEvents();
        auto dropped = host.Of(WDE_AUDIO_DROPPED);
        ASSERT_EQ(dropped.size(), c.dropped ? 1u : 0u);
        EXPECT_NE(win->GetCursor().GetCursor(), DragMoveCursor().GetCursor()) << "the pointer is back";
        if (c.dropped) {
            // x 600 is frame 60000; the tolerance of 200 frames allows the pointer to be two
            // pixels off.
            EXPECT_NEAR(PositionArg(dropped[0].args, 2), 60000, 200);
            EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{20000, 40000}));
        } else if (c.dragCursor) {
            EXPECT_EQ(Selection(), (std::pair<LONGLONG, LONGLONG>{20000, 40000})) << "nothing changed";
        }
        // In no case may the source itself grow, which it would if a copy had been pasted back
        // into it.
        LONGLONG length = 0;
        display->GetLength(&length);
        EXPECT_EQ(length, 80000);
    }
}
