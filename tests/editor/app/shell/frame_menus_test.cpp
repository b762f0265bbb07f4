// The main frame's periphery: the undo and redo drop-downs, the other
// drop-down buttons, the application's name in menus, full screen and the
// output level pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "appservices/product.h"
#include "appshell/ChildFrame.h"
#include "appshell/CustomizeDlg.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/OutLevelBar.h"
#include "appshell/SonavelleApp.h"
#include "appui/window_control.h"
#include "com/com.h"
#include "common/Registry.h"
#include "testsupport/test_home.h"
#include "controls/buttons.h"
#include "framework/command_ids.h"
#include "main_frame_fixture.h"
#include "shell_test_env.h"
#include "testsupport/output_device_stub.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"

using namespace EditorCmd;

namespace {

// A playback device that keeps the gain it is given.
class CGainDevice final : public CComObject<CGainDevice, COutputDeviceStub, IOutputVolume> {
public:
    // The negative start value cannot be mistaken for the 0.0 that the fader's lowest position
    // sets.
    float gain = -1.0f;
    int volumeCalls = 0;
    HRESULT SetVolume(float g) override
    {
        gain = g;
        ++volumeCalls;
        return S_OK;
    }
    HRESULT GetVolume(float* g) override
    {
        *g = gain;
        return S_OK;
    }
};

// A view with an undo history of its own that records what it is asked.
class CHistoryView : public CView, public CUndoListSource {
public:
    std::vector<std::string> undo{"Cut", "Paste"}; // oldest first
    std::vector<std::string> redo{"Mute"};
    // Each entry is the redo flag and the step count: {false, 2} is one request to undo two steps.
    std::vector<std::pair<bool, int>> calls;
    std::vector<std::string> GetUndoListNames(bool bRedo) const override { return bRedo ? redo : undo; }
    void UndoSteps(bool bRedo, int steps) override { calls.emplace_back(bRedo, steps); }
};

struct FrameMenus : MainFrameFixture {
    // The fixture keeps its own reference, so the device still exists while TearDown clears the
    // application's pointer and destroys the application.
    CComPtr<CGainDevice> device = CGainDevice::Create();

    void SetUp() override { StartWith(device.Get()); }
    CHistoryView* OpenHistoryView()
    {
        // The template's three factories make a plain document, a child frame and a CHistoryView.
        // The empty path opens a document without a file, and the caller gets its first view, or
        // null when no document was made.
        auto* t = new CDocTemplate(
            950, [] { return new CDocument; }, [] { return new CChildFrame; }, [] { return new CHistoryView; });
        app->AddDocTemplate(t);
        CDocument* doc = t->OpenDocumentFile(wxString());
        PumpEvents();
        return doc ? dynamic_cast<CHistoryView*>(doc->GetViews().front()) : nullptr;
    }
    std::vector<wxString> ListNames(CUndoMenu* popup) { return popup->GetMenuBar()->GetList()->GetNames(); }
};

TEST(OutputGain, TenthsOfADecibelToLinearGain)
{
    // Levels are tenths of a decibel, so the gain is 10^(level / 200): -200 is -20 dB and gives
    // 10^-1 = 0.1, and 60 is +6 dB and gives 1.9953. -600 still gives 0.001, while -601 and
    // anything lower in the table gives exactly 0.
    struct Case {
        int level;
        float gain;
    } cases[] = {{0, 1.0f}, {-200, 0.1f}, {60, 1.9953f}, {-600, 0.001f}, {-60, 0.50119f}, {-601, 0.0f}, {-900, 0.0f}};
    // The tolerance is a ten-thousandth of the expected gain, because a fixed one would be too
    // loose at 0.001. For the silent rows it becomes 0, so they must match exactly.
    for (const Case& c : cases)
        EXPECT_NEAR(OutputGainOfLevel(c.level), c.gain, c.gain * 1e-4f) << c.level;
    EXPECT_EQ(OutputGainOfLevel(-601), 0.0f);
}

TEST_F(FrameMenus, FaderRangeStartAndDeviceGain)
{
    COutLevelBar& pane = frame->GetOutLevelBar();
    ASSERT_TRUE(pane.GetSafeHwnd());
    wxWindow* fader = pane.GetDlgItem(COutLevelBar::IDC_FADER);
    ASSERT_TRUE(fader);
    CComPtr<IUnknown> control = GetHostedControl(fader);
    LONG minimum = 0, maximum = 0;
    control.As<IFaderStyle>()->GetMinimum(&minimum);
    control.As<IFaderStyle>()->GetMaximum(&maximum);
    // The lowest position is one step below -60 dB, the level that the gain conversion turns into
    // silence; the top is +6 dB.
    EXPECT_EQ(minimum, -601);
    EXPECT_EQ(maximum, 60);
    EXPECT_EQ(pane.GetFaderValue(), 0);
    // The device keeps its own gain until the fader first moves.
    EXPECT_EQ(device->volumeCalls, 0);

    // Event 1 with the new position as its argument acts as a move of the fader. -200 goes through
    // the same conversion as above and reaches the device as 0.1.
    FireControlEvent(fader, 1, {CComVariant(LONG(-200))});
    EXPECT_NEAR(device->gain, 0.1f, 1e-6f);
    FireControlEvent(fader, 1, {CComVariant(LONG(-601))});
    EXPECT_EQ(device->gain, 0.0f);
    // Without a device a move changes nothing.
    app->m_pPlaybackDevice = nullptr;
    FireControlEvent(fader, 1, {CComVariant(LONG(0))});
    // The two calls are those for -200 and -601; the move to 0, made while the application had no
    // device, added none.
    EXPECT_EQ(device->volumeCalls, 2);
    app->m_pPlaybackDevice = device.Get();

    // A narrow pane keeps the fader 10 pixels inside at the top and bottom.
    pane.OnSize(0, 30, 200);
    // Of the height of 200, 10 pixels go at each end: the fader starts at 10 and is 200 - 2 * 10 =
    // 180 high.
    EXPECT_EQ(fader->GetPosition().y, 10);
    EXPECT_EQ(fader->GetSize().y, 180);
    // The toggle shows and hides the pane.
    const bool shown = Update(ViewOutputLevel).m_nCheck == 1;
    frame->SendCommand(ViewOutputLevel);
    // Compared with the state read before the command, so the check holds whether the pane starts
    // shown or hidden.
    EXPECT_EQ(Update(ViewOutputLevel).m_nCheck == 1, !shown);
}

TEST_F(FrameMenus, UndoDropDownListsNewestFirstAndUndoesTheStepsPointedAt)
{
    CHistoryView* view = OpenHistoryView();
    ASSERT_NE(view, nullptr);
    CUndoButton& undo = frame->GetUndoButton(false);
    CUndoMenu* popup = undo.OpenPopup(frame->m_hWnd, wxPoint(100, 100));
    ASSERT_NE(popup, nullptr);
    // The view hands over "Cut", "Paste" with the oldest first; the popup reverses them, so row 0
    // is the step that is undone next.
    EXPECT_EQ(ListNames(popup), (std::vector<wxString>{"Paste", "Cut"}));
    CUndoListBox* list = popup->GetMenuBar()->GetList();
    EXPECT_EQ(popup->GetMenuBar()->GetSize(), wxSize(CUndoBar::kWidth, CUndoBar::kHeight));

    // Pointing at a row selects it and every row above it, since a step can only be undone after
    // the newer ones. Row 1 therefore means 2 steps, and the caption shows the same count.
    list->PointAt(1);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_EQ(popup->GetMenuBar()->GetLabelText(), "Undo 2 Actions");
    // Moving up again deselects the entry below the pointer.
    list->PointAt(0);
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->IsSelected(0));
    EXPECT_EQ(popup->GetMenuBar()->GetLabelText(), "Undo 1 Action");
    // A click below the last entry chooses nothing.
    list->ClickAt(-1);
    // This also shows that pointing at rows, as done above, undoes nothing by itself.
    EXPECT_TRUE(view->calls.empty());
    list->PointAt(1);
    list->ClickAt(1);
    ASSERT_EQ(view->calls.size(), 1u);
    // Both steps arrive in a single call, with false for undo, not as two calls of one step.
    EXPECT_EQ(view->calls[0], std::make_pair(false, 2));
    PumpEvents();
    // Choosing an entry closes the popup by itself; the popups below, where nothing is chosen, are
    // closed by the test.
    EXPECT_EQ(undo.GetOpenPopup(), nullptr);

    CUndoMenu* redoPopup = frame->GetUndoButton(true).OpenPopup(frame->m_hWnd, wxPoint(100, 100));
    EXPECT_EQ(ListNames(redoPopup), std::vector<wxString>{"Mute"});
    redoPopup->GetMenuBar()->GetList()->PointAt(0);
    EXPECT_EQ(redoPopup->GetMenuBar()->GetLabelText(), "Redo 1 Action");
    redoPopup->Close();
    PumpEvents();

    // Without an active editing view the list is empty.
    app->CloseAllDocuments(TRUE);
    PumpEvents();
    CUndoMenu* empty = undo.OpenPopup(frame->m_hWnd, wxPoint(100, 100));
    EXPECT_TRUE(ListNames(empty).empty());
    // Row 0 does not exist in the empty list; the click only has to pass without a crash.
    empty->GetMenuBar()->GetList()->ClickAt(0);
    empty->Close();
    PumpEvents();
}

TEST_F(FrameMenus, StandardBarHasFourDropDowns)
{
    wxAuiToolBar* bar = frame->GetStandardBar();
    ASSERT_TRUE(bar);
    // The toolbar knows its tools by toolkit ids, so each command id is converted before the
    // search. FindTool gives null for an absent tool, and the assertion stops the test before that
    // pointer is used.
    for (UINT id : {NewRecording, UINT(57643), UINT(57644), UINT(512)}) {
        wxAuiToolBarItem* tool = bar->FindTool(CommandToWxId(id));
        ASSERT_TRUE(tool) << id;
        EXPECT_TRUE(tool->HasDropDown()) << id;
    }
    // The menu belongs to the caller and is attached to no window, so the test has to delete it.
    std::unique_ptr<wxMenu> channels(CMainFrame::BuildDropDownMenu(512));
    // The count includes separators: position 8 is one, and the button's own command, 512, comes
    // last at position 9.
    ASSERT_EQ(channels->GetMenuItemCount(), 10u);
    EXPECT_EQ(WxIdToCommand(channels->FindItemByPosition(0)->GetId()), 32929u);
    EXPECT_TRUE(channels->FindItemByPosition(8)->IsSeparator());
    EXPECT_EQ(WxIdToCommand(channels->FindItemByPosition(9)->GetId()), 512u);
    std::unique_ptr<wxMenu> fileNew(CMainFrame::BuildDropDownMenu(NewRecording));
    EXPECT_EQ(fileNew->GetMenuItemCount(), 5u);
}

TEST_F(FrameMenus, AppNameReplacedInMenuTextsOnly)
{
    wxMenu menu;
    wxMenu* sub = new wxMenu;
    sub->Append(wxID_ANY, wxString::FromUTF8("Run §APPNAME§ again"));
    menu.Append(wxID_ANY, wxString::FromUTF8("&About §APPNAME§..."));
    menu.Append(wxID_ANY, "Plain & simple");
    // An item without text stands before the submenu, so the replacement has to get past it to
    // reach the entry inside "More".
    menu.AppendSeparator();
    // The menu takes ownership of sub and deletes it along with itself.
    menu.AppendSubMenu(sub, "More");
    CMainFrame::ReplaceAppNameInMenu(&menu);
    // GetItemLabel returns the text with its & marks, so these checks also show that the
    // replacement leaves them in place.
    EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabel(), "&About Sonavelle...");
    EXPECT_EQ(menu.FindItemByPosition(1)->GetItemLabel(), "Plain & simple");
    EXPECT_EQ(sub->FindItemByPosition(0)->GetItemLabel(), "Run Sonavelle again");

    // The Help menu's About item shows the name once the menu opens.
    wxMenuBar* bar = static_cast<wxFrame*>(frame->m_hWnd)->GetMenuBar();
    wxMenu* help = bar->GetMenu(bar->FindMenu("Help"));
    ASSERT_TRUE(help);
    // Sends the frame the toolkit's menu-opening event directly, without showing the menu on the
    // display.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, help);
    frame->m_hWnd->GetEventHandler()->ProcessEvent(open);
    EXPECT_EQ(help->FindItem(CommandToWxId(ID_APP_ABOUT))->GetItemLabelText(), "About Sonavelle...");
}

TEST_F(FrameMenus, FullScreenOnAndOffRestoresThePlacement)
{
    auto* w = static_cast<wxFrame*>(frame->m_hWnd);
    w->SetSize(50, 60, 700, 500);
    PumpEvents();
    const wxRect before = w->GetRect();
    EXPECT_EQ(Update(FullScreen).m_nCheck, 0);
    frame->SendCommand(FullScreen);
    PumpEvents();
    EXPECT_TRUE(frame->m_bFullScreen);
    EXPECT_TRUE(w->IsFullScreen());
    EXPECT_EQ(Update(FullScreen).m_nCheck, 1);
    // Waits until the frame has really changed size. Otherwise the later wait for the old size
    // could be met at once by a frame that had not yet grown.
    WaitForCondition([&] { return w->GetRect().GetSize() != before.GetSize(); });
    frame->SendCommand(FullScreen);
    PumpEvents();
    EXPECT_FALSE(w->IsFullScreen());
    // The display server answers the resize in its own time.
    WaitForCondition([&] { return w->GetRect().GetSize() == before.GetSize(); });
    // The wait's result is not used, so the size is compared again here; after a timeout this is
    // the line that fails and prints both sizes.
    EXPECT_EQ(w->GetRect().GetSize(), before.GetSize());
    // F11 is the menu's key.
    EXPECT_NE(frame->CommandOfKey(wxACCEL_NORMAL, WXK_F11), 0u);
}

TEST_F(FrameMenus, CustomisationHidesAddsResetsAndIsKept)
{
    using Ids = std::vector<UINT>;
    // The starting list is kept because the shortened one is derived from it and the reset at the
    // end must bring it back.
    const Ids transport = frame->GetToolBarCommands(CMainFrame::kTransportBar);
    ASSERT_EQ(transport.size(), 10u);
    EXPECT_TRUE(frame->GetToolBarCommands(CMainFrame::kUserBar).empty());
    EXPECT_FALSE(frame->IsBarVisible(CMainFrame::kUserBar));

    // Through the dialog: the transport bar without Rewind, the user bar
    // with Play from Cursor and Undo.
    CCustomizeDlg dlg(frame);
    // DoModal blocks until the dialog ends, so the user's steps are queued beforehand and run
    // inside its event loop. The last of them presses OK, which lets DoModal return.
    wxTheApp->CallAfter([&] {
        dlg.SelectCategory(1);
        const auto& listed = dlg.GetListedCommands();
        // SetButtonChecked takes a row of the current category, not a command id, so the id is
        // looked up in the list first. An id that is not listed would give the list's size, one
        // past the last row.
        const auto rewind = std::find(listed.begin(), listed.end(), 252u) - listed.begin();
        dlg.SetButtonChecked(int(rewind), false);
        dlg.SelectCategory(2);
        const auto& all = dlg.GetListedCommands();
        for (UINT id : {1401u, 57643u})
            dlg.SetButtonChecked(int(std::find(all.begin(), all.end(), id) - all.begin()), true);
        // A click on OK arrives as a command message with the button's id in the low word and the
        // notification in the high word.
        dlg.OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
    });
    dlg.DoModal();
    Ids shortened = transport;
    // Erasing keeps the order of the rest, so the comparison also requires the remaining buttons
    // to stay in their places.
    std::erase(shortened, 252u);
    EXPECT_EQ(frame->GetToolBarCommands(CMainFrame::kTransportBar), shortened);
    EXPECT_EQ(frame->GetToolBarCommands(CMainFrame::kUserBar), (Ids{1401, 57643}));
    // The user bar was empty and hidden at the start; getting its first buttons also brings it
    // into view.
    EXPECT_TRUE(frame->IsBarVisible(CMainFrame::kUserBar));

    // A new frame (the next start) builds the bars as customised.
    frame->OnCloseMainFrame();
    // Events left over from closing run while the frame object still exists; deleting it comes
    // only afterwards, as in the fixture's CloseFrame.
    PumpEvents();
    delete frame;
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create("Sonavelle", wxSize(1000, 700)));
    // Both pointers must name the new frame: TearDown closes the one in frame, and the application
    // would otherwise keep the address of the deleted one.
    app->m_pMainWnd = frame;
    EXPECT_EQ(frame->GetToolBarCommands(CMainFrame::kTransportBar), shortened);
    EXPECT_EQ(frame->GetToolBarCommands(CMainFrame::kUserBar), (Ids{1401, 57643}));

    // Hiding Undo on the standard bar and resetting it brings it back with
    // its drop-down.
    frame->SetToolShown(CMainFrame::kStandardBar, 57643, false);
    EXPECT_FALSE(frame->GetStandardBar()->FindTool(CommandToWxId(57643)));
    frame->ResetToolBar(CMainFrame::kStandardBar);
    ASSERT_TRUE(frame->GetStandardBar()->FindTool(CommandToWxId(57643)));
    // A button put back without its drop-down would pass the line above, so the arrow is checked
    // separately.
    EXPECT_TRUE(frame->GetStandardBar()->FindTool(CommandToWxId(57643))->HasDropDown());
    frame->ResetToolBar(CMainFrame::kTransportBar);
    frame->ResetToolBar(CMainFrame::kUserBar);
    EXPECT_EQ(frame->GetToolBarCommands(CMainFrame::kTransportBar), transport);
    EXPECT_TRUE(frame->GetToolBarCommands(CMainFrame::kUserBar).empty());
    EXPECT_TRUE(Update(Customize).m_bEnabled);
}

TEST_F(FrameMenus, RefreshPlugInListListsTheFixtureWithoutLoadingItAndTellsTheMenu)
{
    namespace fs = std::filesystem;
    // The plug-in's place decides where it is listed: Dynamics/Squash.so below the registered
    // folder becomes the value "Squash" in the key Plug Ins\VST\Dynamics, holding the file's full
    // path.
    const fs::path folder = fs::path(SvTestHome()) / "vst-refresh" / "Dynamics";
    fs::create_directories(folder);
    // Without overwrite_existing the copy would throw when a file from an earlier run is still in
    // the test home.
    fs::copy_file(fs::path(SV_VST_FIXTURES) / "vst_entry.so", folder / "Squash.so", fs::copy_options::overwrite_existing);
    {
        CRegistry dirs;
        dirs.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\VST Directories");
        dirs.WriteString("Folder1", folder.parent_path().string());
    }
    EXPECT_TRUE(Update(RefreshPlugIns).m_bEnabled);
    // Whoever shows the list hears of it once it is written.
    int told = 0;
    app->m_plugInListChanged = [&] {
        ++told;
        // Opening the key inside the callback is what tests the order of writing and telling; a
        // check after the command could not tell them apart.
        CRegistry now;
        EXPECT_EQ(now.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST\\Dynamics", TRUE),
                  ERROR_SUCCESS);
    };
    frame->SendCommand(RefreshPlugIns);
    // No events are pumped in between, so the refresh must finish, and report exactly once, before
    // SendCommand returns.
    EXPECT_EQ(told, 1);
    CRegistry listed;
    ASSERT_EQ(listed.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST\\Dynamics", TRUE),
              ERROR_SUCCESS);
    EXPECT_EQ(listed.ReadString("Squash", ""), (folder / "Squash.so").string());
    // Read, never loaded: the process maps no such file.
    std::ifstream maps("/proc/self/maps");
    // Linux lists the files mapped into the process here, loaded shared libraries among them. The
    // extra parentheses round the first iterator keep the line from being read as a function
    // declaration.
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("Squash.so"), std::string::npos);
}

} // namespace
