// The "Please Wait" dialog under a display: it starts the task, ends with
// IDOK once the task has stopped (bar at the final progress), shows
// ampersands as they are, and Cancel asks the task to abort and ends at once.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <atomic>

#include <sndfile.h>

#include <filesystem>
#include <vector>

#include "appdoc/AudioDoc.h"
#include "appdoc/DocumentServices.h"
#include "com/com.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "testsupport/test_home.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"
#include "appdoc/ProgressDlg.h"
#include "framework/types.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new ToolkitTestEnvironment("test_appdoc_gui", {.failOnToolkitChecks = true}));

// A task whose state the test sets: running until told to stop.
class CScriptedTask final : public IAudioTask {
public:
    bool Start() override
    {
        ++starts;
        running = !endsAtOnce;
        return true;
    }
    void Abort() override
    {
        ++aborts;
        running = false;
    }
    bool IsRunning() const override { return running; }
    float GetProgress() const override { return progress; }
    std::string GetDescription() const override { return "Bass & Treble"; }

    std::atomic<bool> running{false};
    bool endsAtOnce = false;
    float progress = 0.0f;
    int starts = 0;
    int aborts = 0;
};

// Records what each poll left on the bar.
class CWatchedDlg final : public CProgressDlg {
public:
    using CProgressDlg::CProgressDlg;
    void OnTimer(UINT_PTR nIDEvent) override
    {
        // Read while the dialog is surely up: the poll may end it.
        shownText = GetDlgItemText(CProgressDlg::IDC_DESCRIPTION);
        CProgressDlg::OnTimer(nIDEvent);
        ++ticks;
        lastPos = GetProgressPos();
    }
    int ticks = 0;
    int lastPos = -1;
    wxString shownText;
};

TEST(ProgressDlgTest, EndsWithOkAtTheFirstPollAfterTheTaskStopped)
{
    CScriptedTask task;
    task.endsAtOnce = true;
    task.progress = 0.75f;
    CWatchedDlg dlg(&task);
    EXPECT_EQ(IDOK, dlg.DoModal());
    const wxString shownText = dlg.shownText;
    EXPECT_EQ(1, task.starts);
    EXPECT_EQ(0, task.aborts);
    EXPECT_EQ(1, dlg.ticks);
    EXPECT_EQ(75, dlg.lastPos) << "the bar shows the final progress";
    EXPECT_EQ("Bass && Treble", dlg.shownText) << "no mnemonic underline";
}

TEST(ProgressDlgTest, CancelAbortsAndEndsAtOnce)
{
    CScriptedTask task;
    CProgressDlg dlg(&task);
    wxTheApp->CallAfter([&] {
        EXPECT_TRUE(task.running.load());
        dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(1, task.aborts);
}

TEST(ProgressDlgTest, RunModalTaskReturnsOnlyAfterTheTaskStopped)
{
    // A task that keeps running a moment after its abort was asked for.
    class CSlowStop final : public IAudioTask {
    public:
        bool Start() override { return running = true; }
        void Abort() override { pollsLeft = 3; }
        bool IsRunning() const override
        {
            if (pollsLeft > 0 && --pollsLeft == 0)
                running = false;
            return running;
        }
        float GetProgress() const override { return 0.0f; }
        std::string GetDescription() const override { return "slow"; }
        mutable bool running = false;
        mutable int pollsLeft = -1;
    } task;
    auto previous = SetModalTaskRunner([](IAudioTask& t) -> INT_PTR {
        CProgressDlg dlg(&t);
        wxTheApp->CallAfter([&] { dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0); });
        return dlg.DoModal();
    });
    EXPECT_EQ(IDCANCEL, RunModalTask(task));
    EXPECT_FALSE(task.running);
    SetModalTaskRunner(previous);
}

TEST(ProgressDlgTest, DocumentOpensAFileThroughTheDialog)
{
    // No runner installed: the document's decoding job runs in the real
    // dialog, which closes by itself when the job is done.
    CoInitialize();
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    const std::string folder = SvTestHome() + "/gui";
    std::filesystem::create_directories(folder);
    WriteProfileString("Directories", "Temporary", folder.c_str());
    const std::string path = folder + "/take.wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    std::vector<short> samples(50000, 1000);
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);

    std::vector<wxString> boxes;
    auto previous = SetMessageBoxPresenter([&](const wxString& text, const wxString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    {
        CAudioDoc doc;
        EXPECT_TRUE(doc.OnOpenDocument(path));
        EXPECT_EQ(50000, doc.GetLength());
        EXPECT_EQ(22050, doc.GetSampleRate());
    }
    EXPECT_TRUE(boxes.empty());
    SetMessageBoxPresenter(previous);
    CoUninitialize();
}

TEST(ProgressDlgTest, AmpersandsAreDoubled)
{
    EXPECT_EQ("R&&B && more", CProgressDlg::EscapeAmpersands("R&B & more"));
}

} // namespace
