// Hand-over from worker threads, window timers and the title font.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/frame.h>
#include <wx/thread.h>

#include "appui/base_dialog.h"
#include "framework/app.h"
#include "fw_test_support.h"

// Covers services that lean on the user interface thread and its event loop. Work handed over by a
// worker thread and window timers make progress only while the test pumps events, so the tests
// wait with PumpUntil. The wait cursor and the dialog's title font are checked directly, without
// pumping.
TEST(UiThread, WorkFromAWorkerRunsOnTheUserInterfaceThread)
{
    std::atomic<bool> ran{false};
    bool onMain = false;
    std::thread worker([&] {
        RunOnUiThread([&] {
            onMain = wxThread::IsMain();
            ran = true;
        });
    });
    // The worker can finish because the hand-over does not wait for the work to run. The lambda
    // refers to locals of this test, so it has to run before the test returns.
    worker.join();
    EXPECT_FALSE(ran) << "nothing runs until the event loop turns";
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(UiThread, WindowTimersRepeatUntilKilled)
{
    struct CTicker : CWnd {
        int ticks = 0;
        void OnTimer(UINT_PTR id) override
        {
            // The id is compared first, so another timer's tick would not be counted.
            if (id == 7 && ++ticks == 3)
                KillTimer(7);
        }
    } ticker;
    EXPECT_EQ(ticker.SetTimer(7, 10), 0u) << "no window, no timer";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "timer");
    ticker.Attach(frame);
    EXPECT_EQ(ticker.SetTimer(7, 10), 7u);
    EXPECT_TRUE(PumpUntil([&] { return !ticker.IsTimerRunning(7); }));
    EXPECT_EQ(ticker.ticks, 3);
    ticker.SetTimer(7, 10);
    ticker.DestroyWindow(); // timers end with the window
    EXPECT_FALSE(ticker.IsTimerRunning(7));
    PumpEvents();
}

TEST(UiThread, WaitCursorNests)
{
    {
        // The inner cursor is destroyed first, and the busy state must last until the outer one
        // has gone too.
        CWaitCursor outer;
        CWaitCursor inner;
        EXPECT_TRUE(wxIsBusy());
    }
    EXPECT_FALSE(wxIsBusy());
}

TEST(BaseDialogFont, TitleFontIsMadeOnceBoldAndEighteenPixelsHigh)
{
    CBaseDialog dlg(1, static_cast<wxWindow*>(nullptr));
    wxFont* font = dlg.GetTitleFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(dlg.GetTitleFont(), font);
    EXPECT_EQ(font->GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_FALSE(font->GetUnderlined());
    EXPECT_EQ(font->GetStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_EQ(font->GetPixelSize().y, 18);
}
