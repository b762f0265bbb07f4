// The start dialog with the loopback feed, the update download it leads to
// (verified against a loopback HTTPS server), the about box, and the
// application's start-up choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "appservices/product.h"
#include "testsupport/toolkit.h"
#include "appshell/AboutDialogs.h"
#include "appshell/ChildFrame.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appshell/StartDialog.h"
#include "appui/window_control.h"
#include "com/com.h"
#include "common/Registry.h"
#include "controls/buttons.h"
#include "framework/msgbox.h"
#include "loopback_server.h"
#include "shell_test_env.h"
#include "testsupport/test_home.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace fs = std::filesystem;

namespace {

// Writes a string value under HKEY_LOCAL_MACHINE at kProductKey, where these tests put the feed
// address and the CA file. A value stays there after the test that wrote it, so SetUp writes both
// again before each test.
void SetMachineValue(const char* name, const std::string& value)
{
    CRegistry key;
    key.Open(HKEY_LOCAL_MACHINE, kProductKey);
    key.WriteString(name, value);
}

// The tests call this from callbacks that run inside DoModal, so they wait while the dialog under
// test is open.
bool WaitUntil(const std::function<bool()>& cond, int ms = kGenerousWaitMs)
{
    return WaitForCondition(cond, ms);
}

// The two servers are static and shared by the suite, while the application, the hooks and the
// recordings are new for each test. What would have reached the desktop ends up in launched, and
// what would have been a message box in boxes.
struct StartTest : ::testing::Test {
    static std::unique_ptr<CLoopbackServer> https;
    static std::unique_ptr<CLoopbackServer> http;
    std::unique_ptr<CSonavelleApp> app;
    std::vector<std::vector<std::string>> launched;
    ShellLauncher previousLauncher;
    MessageBoxPresenter previousBoxes;
    std::vector<wxString> boxes;

    // The certificate directory has to exist before a server is given it. The server built with
    // false supplies the plain http addresses; the other one supplies https addresses and the CA
    // file.
    static void SetUpTestSuite()
    {
        const fs::path certs = fs::path(SvTestHome()) / "start-certs";
        fs::create_directories(certs);
        https = std::make_unique<CLoopbackServer>(certs.string());
        http = std::make_unique<CLoopbackServer>(certs.string() + "/", false);
    }
    // Releases the servers here rather than leaving them to the destruction of statics at program
    // exit.
    static void TearDownTestSuite()
    {
        https.reset();
        http.reset();
    }
    // The registry key and profile name come first because the profile calls after them depend on
    // both. A server that is not running stops the test here, with its own error text.
    void SetUp() override
    {
        ASSERT_TRUE(https->IsRunning()) << https->Error();
        ASSERT_TRUE(http->IsRunning()) << http->Error();
        SetRegistryKey("Veltrane");
        SetProfileName("Sonavelle 5");
        // A null entry name removes the whole section, so IgnoreBuilds and StartCheck left by an
        // earlier test do not carry over.
        WriteProfileString("Updates", nullptr, nullptr);
        // An empty address means no feed. The tests that want one overwrite this value before they
        // build their dialog.
        SetMachineValue("NewsFeed", "");
        SetMachineValue("UpdateCAFile", https->CaFile());
        app = std::make_unique<CSonavelleApp>();
        // Records the arguments and reports success, so no browser or installer starts. The call
        // returns the launcher it replaces, which TearDown puts back.
        previousLauncher = SetShellLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
        // Answers IDOK at once. A real message box would wait for a user and hang the test.
        previousBoxes = SetMessageBoxPresenter([this](const wxString& text, const wxString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    // The launcher and the presenter capture this fixture, and an update runner captures locals of
    // a test body, so all three go before anything else runs. Events still pending are handled
    // after the application is gone.
    void TearDown() override
    {
        SetShellLauncher(previousLauncher);
        SetMessageBoxPresenter(previousBoxes);
        CStartDialog::SetUpdateRunner({});
        app.reset();
        PumpEvents();
    }
    // The last target handed to the desktop.
    std::string LastOpened() const { return launched.empty() ? std::string() : launched.back().back(); }
};
std::unique_ptr<CLoopbackServer> StartTest::https;
std::unique_ptr<CLoopbackServer> StartTest::http;

TEST_F(StartTest, CompactWithoutAFeedAndLinksForTheRecentFiles)
{
    // With no feed this stored build has no effect and the minimum stays 0. The feed test stores
    // the same 1250 and does get it back.
    WriteProfileInt("Updates", "IgnoreBuilds", 1250);
    CStartDialog dlg({"/music/first.wav", "/music/second.flac"});
    bool compact = false;
    wxString link1, link3;
    bool newsConnected = true;
    // DoModal blocks until the dialog ends, so the work is queued first and runs inside the modal
    // loop. It stores what it sees in locals, which are checked once DoModal has returned.
    wxTheApp->CallAfter([&] {
        compact = dlg.IsCompact();
        link1 = dlg.GetDlgItemText(CStartDialog::IDC_RECENT_FIRST);
        link3 = dlg.GetDlgItemText(CStartDialog::IDC_RECENT_FIRST + 2);
        newsConnected = dlg.GetNews() != nullptr;
        // A click on the second link ends with its command.
        wxMouseEvent up(wxEVT_LEFT_UP);
        dlg.GetDlgItem(CStartDialog::IDC_RECENT_FIRST + 1)->GetEventHandler()->ProcessEvent(up);
    });
    // The clicked link has index 1 and ends the dialog with 57617. Nothing else in the callback
    // ends it, so a link that ignored the click would leave the test waiting here.
    EXPECT_EQ(dlg.DoModal(), 57617);
    EXPECT_TRUE(compact);
    EXPECT_EQ(link1, "first.wav");
    // Only two files were passed in, so the third link has no text.
    EXPECT_TRUE(link3.empty());
    // No feed address: the panel loads nothing.
    EXPECT_EQ(dlg.GetMinimumBuild(), 0);
}

// What the user sees without news: the window ends above the news caption,
// the background picture is there, and Record can be pressed.
TEST_F(StartTest, OpensCompactWithItsPictureAndRecordOffered)
{
    // The predicate accepts every code, so the check on the Record button does not depend on the
    // machine running the test.
    CStartDialog dlg({}, [](int) { return true; });
    wxSize client, full;
    int newsTop = 0;
    bool shown = false, picture = false;
    // Starts as false, so a control that is missing or lacks the interface fails the check below.
    VARIANT_BOOL recordEnabled = VARIANT_FALSE;
    wxTheApp->CallAfter([&] {
        // Once shown and laid out by the toolkit and the window manager.
        WaitUntil([&] { return dlg.m_hWnd->IsShownOnScreen(); }, 5000);
        PumpEvents();
        shown = dlg.m_hWnd->IsShownOnScreen();
        client = dlg.m_hWnd->GetClientSize();
        newsTop = dlg.GetDlgItem(CStartDialog::IDC_NEWS_CAPTION)->GetPosition().y;
        picture = dlg.GetBackground().IsOk();
        if (auto b = GetHostedControl(dlg.GetDlgItem(CStartDialog::IDC_RECORD)).As<ISkinButtonState>())
            b->GetEnabled(&recordEnabled);
        // Everything is read before this call, while the window and its controls still exist.
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_TRUE(shown);
    EXPECT_LE(client.y, newsTop) << "the empty news area shows";
    // The lower bound catches a window that has collapsed. With the caption at 300, a client
    // height from 151 to 300 passes.
    EXPECT_GT(client.y, newsTop / 2);
    EXPECT_TRUE(picture);
    EXPECT_EQ(recordEnabled, VARIANT_TRUE);
}

TEST_F(StartTest, EveryChoiceButtonShowsAPicture)
{
    CStartDialog dlg({});
    std::vector<std::pair<UINT, wxSize>> pictures;
    wxTheApp->CallAfter([&] {
        for (UINT id : {CStartDialog::IDC_NEW, CStartDialog::IDC_OPEN, CStartDialog::IDC_RECORD, CStartDialog::IDC_WIZARD,
                        CStartDialog::IDC_CDPROJECT}) {
            wxWindow* w = dlg.GetDlgItem(id);
            // A missing window or interface leaves the size at 0 by 0. The button is still
            // recorded and fails below under its own id.
            auto button = w ? GetHostedControl(w).As<ISkinButtonState>() : nullptr;
            LONG cx = 0, cy = 0;
            if (button)
                button->GetPictureSize(&cx, &cy);
            pictures.emplace_back(id, wxSize(int(cx), int(cy)));
        }
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Without this check, an empty list would pass the loop below without testing a button.
    ASSERT_EQ(pictures.size(), 5u);
    for (const auto& [id, size] : pictures)
        EXPECT_TRUE(size.x > 0 && size.y > 0) << "button " << id << " has no picture";
}

TEST_F(StartTest, FeedShowsChannelsAndItemsGoToTheBrowserOrTheUpdate)
{
    SetMachineValue("NewsFeed", http->Base() + "/feed.xml");
    WriteProfileInt("Updates", "IgnoreBuilds", 1250);
    CStartDialog dlg({});
    bool loaded = false;
    int menuItems = 0;
    std::string updateUrl, updateSha;
    long updateBuild = 0;
    // Takes the place of the update dialog: it keeps the request and hands back a path as if the
    // download had succeeded. The file need not exist, since the launcher only records its
    // address.
    CStartDialog::SetUpdateRunner([&](const wxString& url, long build, const wxString& sha, std::string& path) {
        updateUrl = url.utf8_string();
        updateBuild = build;
        updateSha = sha.utf8_string();
        path = "/tmp/updates/setup-5.1.run";
        return true;
    });
    wxTheApp->CallAfter([&] {
        // The dialog leaves its compact form when the feed has loaded, so this is the signal to
        // wait for before using the menu or the items.
        loaded = WaitUntil([&] { return !dlg.IsCompact(); });
        menuItems = dlg.GetChannelMenu() ? int(dlg.GetChannelMenu()->GetMenuItemCount()) : 0;
        // Goes to the second channel and back, so that the item clicked below belongs to the first
        // channel again.
        dlg.OnChannelChosen(1);
        dlg.OnChannelChosen(0);
        LONG items = 0;
        dlg.GetNews()->GetItemCount(&items);
        // "update" in lower case is a web page, not a download.
        dlg.OnNewsItem(http->Base() + "/tips", "update", 0, "");
        EXPECT_EQ(LastOpened(), http->Base() + "/tips");
        // The offered update (the panel's first item).
        dlg.GetNews()->ClickItem(0);
    });
    // The callback never ends the dialog itself. IDOK comes from the clicked update, after the
    // runner returned true.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(menuItems, 2);
    // The offered build, 1300, lies above this stored limit of 1250.
    EXPECT_EQ(dlg.GetMinimumBuild(), 1250);
    EXPECT_EQ(updateBuild, 1300);
    // A SHA-256 sum written in hexadecimal has 64 characters.
    EXPECT_EQ(updateSha.size(), 64u);
    // A search from position 0 that finds the text at 0 means the address starts with it. The port
    // is left open because it belongs to the running server.
    EXPECT_EQ(updateUrl.rfind("https://127.0.0.1:", 0), 0u);
    // The verified file went to the desktop as a file address.
    EXPECT_EQ(LastOpened(), "file:///tmp/updates/setup-5.1.run");
}

TEST_F(StartTest, StartCheckOffLoadsNothing)
{
    // A working feed address is set, so only the StartCheck value can be what keeps the panel from
    // loading.
    SetMachineValue("NewsFeed", http->Base() + "/feed.xml");
    WriteProfileInt("Updates", "StartCheck", 0);
    CStartDialog dlg({});
    // Starts as true, so a callback that never ran would fail the test.
    bool connected = true;
    wxTheApp->CallAfter([&] {
        connected = dlg.GetNews() != nullptr;
        dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(connected);
}

// Runs the update dialog, presses "Download now" and waits for its end.
INT_PTR RunUpdate(CUpdateDlg& dlg, bool& couldStart, bool tickIgnore = false)
{
    // Notes whether the download button is enabled before pressing anything. If it is off, Cancel
    // is pressed instead, so DoModal still returns.
    wxTheApp->CallAfter([&] {
        couldStart = dlg.GetDlgItem(IDOK)->IsEnabled();
        if (tickIgnore) {
            dynamic_cast<wxCheckBox*>(dlg.GetDlgItem(CUpdateDlg::IDC_DONT_SHOW))->SetValue(true);
            // SetValue changes the box without sending an event, so the click command is sent by
            // hand.
            dlg.OnCommand(MAKELONG(CUpdateDlg::IDC_DONT_SHOW, BN_CLICKED), 0);
        }
        if (couldStart)
            dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        else
            dlg.OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0);
    });
    return dlg.DoModal();
}

TEST_F(StartTest, UpdateWithTheRightSumIsKeptAndAWrongSumIsRefused)
{
    // The sum is taken over the same 300000 bytes that the address asks the server for.
    const std::string good = CLoopbackServer::Sha256(CLoopbackServer::Body(300000));
    const wxString url = https->Base() + "/files/setup-5.1.run?size=300000";
    std::string target;
    {
        // The dialog lives only in this block. The file is examined after it is destroyed, which
        // shows that the download outlasts it.
        CUpdateDlg dlg(url, 1300, good);
        bool couldStart = false;
        EXPECT_EQ(RunUpdate(dlg, couldStart), IDOK);
        EXPECT_TRUE(couldStart);
        target = dlg.GetTarget();
    }
    // Must hold before the clean-up below, which removes the parent directory of this path with
    // everything in it.
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(fs::path(target).filename(), "setup-5.1.run");
    EXPECT_EQ(fs::file_size(target), 300000u);
    EXPECT_TRUE(boxes.empty());
    fs::remove_all(fs::path(target).parent_path());

    {
        // The sum has the right length but does not match the body, so the refusal comes from the
        // comparison and not from a missing sum.
        CUpdateDlg dlg(url, 1300, std::string(64, '0'));
        bool couldStart = false;
        EXPECT_EQ(RunUpdate(dlg, couldStart), IDCANCEL);
        EXPECT_TRUE(dlg.GetTarget().empty());
    }
    // The good download showed no box, so this one belongs to the refused download.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find("checksum"), wxNOT_FOUND);
    // A refused download does not mark its build as ignored.
    EXPECT_EQ(GetProfileInt("Updates", "IgnoreBuilds", 0), 0u);

    // Without https or a checksum the button is off; "Ignore" with the box
    // ticked keeps the build from being offered again.
    for (const auto& [address, sum] : std::vector<std::pair<wxString, std::string>>{
             {http->Base() + "/files/setup.run", good}, {url, std::string()}}) {
        {
            // The first round has a good sum but a plain http address, the second an https address
            // but no sum. Each lacks just one of the two conditions.
            CUpdateDlg dlg(address, 1400, sum);
            bool couldStart = true;
            EXPECT_EQ(RunUpdate(dlg, couldStart, true), IDCANCEL);
            EXPECT_FALSE(couldStart) << address;
        }
        EXPECT_EQ(GetProfileInt("Updates", "IgnoreBuilds", 0), 1400u);
        // Cleared so that the next round's 1400 can only come from its own dialog.
        WriteProfileInt("Updates", "IgnoreBuilds", 0);
    }
}

TEST_F(StartTest, AboutShowsTheVersion)
{
    CSplashScreen about(CSplashScreen::IDD_ABOUT);
    wxString version, caption;
    std::vector<wxRect> pictures;
    int textLeft = 0;
    wxTheApp->CallAfter([&] {
        version = about.GetDlgItemText(CSplashScreen::IDC_VERSION);
        caption = about.GetWindowText();
        // Both pictures shown whole, beside (left of) the texts.
        for (UINT id : {CSplashScreen::IDC_EMBLEM, CSplashScreen::IDC_PICTURE})
            if (auto* p = dynamic_cast<wxStaticBitmap*>(about.GetDlgItem(id)); p && p->GetBitmap().IsOk())
                pictures.push_back(p->GetRect());
        textLeft = about.GetDlgItem(CSplashScreen::IDC_VERSION)->GetPosition().x;
        about.OnCommand(MAKELONG(CSplashScreen::IDC_OK, BN_CLICKED), 0);
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(version, GetVersionText());
    EXPECT_TRUE(version.StartsWith("Version 5.0.0 (build "));
    EXPECT_EQ(caption, "About Sonavelle");
    // Stops the test before pictures[0] and pictures[1] are used if either picture was missing.
    ASSERT_EQ(pictures.size(), 2u);
    for (const wxRect& r : pictures) {
        EXPECT_EQ(r.GetSize(), wxSize(64, 64));
        EXPECT_LT(r.GetRight(), textLeft);
    }
    EXPECT_FALSE(pictures[0].Intersects(pictures[1]));
}

// Once its time is up the splash is gone, not only hidden: a hidden
// top-level window would keep the program running after its main window.
TEST_F(StartTest, SplashGoesAwayWhenItsTimeIsUp)
{
    // Compared as a difference, since other tests may have left top-level windows of their own.
    const size_t before = wxTopLevelWindows.size();
    CSplashScreen splash(CSplashScreen::IDD_SPLASH);
    ASSERT_TRUE(splash.ShowSplash());
    EXPECT_EQ(wxTopLevelWindows.size(), before + 1);
    // Called directly, so the test does not wait for the real timer.
    splash.OnTimer(CSplashScreen::kTimer);
    EXPECT_EQ(splash.m_hWnd, nullptr);
    wxTheApp->ProcessIdle(); // the toolkit deletes top-level windows when idle
    EXPECT_EQ(wxTopLevelWindows.size(), before);
}

TEST_F(StartTest, StartupChoiceTable)
{
    // The frame is created with new and deleted by hand at the end, after its documents are
    // closed.
    auto* frame = new CMainFrame;
    ASSERT_TRUE(frame->Create("Sonavelle", wxSize(800, 600)));
    app->m_pMainWnd = frame;
    // The audio template stands for the six; only what each code opens counts.
    auto* audio = new CDocTemplate(
        129, [] { return new CDocument; }, [] { return new CChildFrame; }, [] { return new CView; });
    app->AddDocTemplate(audio);
    app->m_pAudioTemplate = audio;
    int asked = 0;
    WriteProfileInt("General", "EnableStartupDialog", 1); // other tests of the binary may have switched it off
    struct Case {
        int code;
        size_t documents;
    } cases[] = {{IDCANCEL, 0}, {100, 1}, {102, 1}, {104, 0}, {57618, 0}};
    for (const Case& c : cases) {
        // The code is copied into the lambda because the chooser stays in the application after
        // this round of the loop ends.
        app->m_startupChooser = [&, code = c.code] {
            ++asked;
            return code;
        };
        app->RunStartupChoice();
        EXPECT_EQ(audio->GetDocuments().size(), c.documents) << c.code;
        // Closes what the choice opened, so the next count starts from 0.
        app->CloseAllDocuments(TRUE);
        PumpEvents();
    }
    EXPECT_EQ(asked, 5);
    // The dialog switched off: a new recording, nobody asked.
    WriteProfileInt("General", "EnableStartupDialog", 0);
    // The chooser is still the last one, whose code 57618 opens nothing. The one document
    // therefore comes from the path that does not ask.
    app->RunStartupChoice();
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(audio->GetDocuments().size(), 1u);
    app->CloseAllDocuments(TRUE);
    // The profile outlives this test, so the start dialog is switched on again for the others.
    WriteProfileInt("General", "EnableStartupDialog", 1);
    for (int code : {100, 101, 102})
        EXPECT_TRUE(app->IsStartupChoiceAvailable(code)) << code;
    app->CloseAllDocuments(TRUE);
    frame->OnCloseMainFrame();
    PumpEvents();
    delete frame;
    // The application outlives the frame and is destroyed in TearDown, so it must not keep a
    // pointer to the deleted window.
    app->m_pMainWnd = nullptr;
}

} // namespace
