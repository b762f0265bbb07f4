// The frame's keys, titles and messages as a user meets them: a key runs its
// command only while the command is enabled, a key shared by two commands
// runs the enabled one, the window title and tabs name the documents with a
// mark when modified, long messages wrap, and a failed toolkit check is
// reported instead of shown.
#include <gtest/gtest.h>

#include <memory>

#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "app_fixture.h"
#include "framework/command_ids.h"
#include "framework/toolkit_checks.h"

namespace {

constexpr UINT ID_PLAY = 32950;
constexpr UINT ID_STOP = 32951;
constexpr UINT ID_SHOWN = 32952;

// A view whose Play and Stop share a key and take turns being enabled.
class CKeyView : public CView {
public:
    CKeyView()
    {
        AddCommand(ID_PLAY, [this] { ran.push_back("play"); playing = true; });
        AddUpdateUI(ID_PLAY, [this](CCmdUI* ui) { ui->Enable(!playing); });
        AddCommand(ID_STOP, [this] { ran.push_back("stop"); playing = false; });
        AddUpdateUI(ID_STOP, [this](CCmdUI* ui) { ui->Enable(playing); });
        AddCommand(ID_SHOWN, [this] { ran.push_back("shown"); });
        AddUpdateUI(ID_SHOWN, [this](CCmdUI* ui) { ui->Enable(shownEnabled); });
    }
    bool playing = false;
    bool shownEnabled = true;
    std::vector<std::string> ran;
};

struct FrameKeys : ::testing::Test, AppFixture {
    CKeyView* view = nullptr;
    CDocument* doc = nullptr;
    void SetUp() override
    {
        app->AddDocTemplate(new CDocTemplate(
            201, [] { return new CDocument; }, [] { return new CMDIChildWnd; }, [] { return new CKeyView; },
            "Key files (*.key)|*.key", "key"));
        doc = app->GetDocTemplates().front()->OpenDocumentFile(wxString());
        ASSERT_TRUE(doc);
        view = dynamic_cast<CKeyView*>(doc->GetViews().front());
        ASSERT_TRUE(view);
    }
    // The key as the frame's accelerator table dispatches it.
    void Press(int flags, int key)
    {
        if (UINT cmd = frame->CommandOfKey(flags, key))
            frame->SendCommand(cmd);
    }
};

TEST_F(FrameKeys, SharedKeyRunsTheEnabledCommandAndDisabledCommandsDoNotRun)
{
    auto* menu = new wxMenu;
    AppendMenuCommand(menu, ID_PLAY, "&Play\tSpace");
    AppendMenuCommand(menu, ID_STOP, "&Stop\tSpace");
    AppendMenuCommand(menu, ID_SHOWN, "Shown\tCtrl+Shift+C");
    AppendMenuCommand(menu, ID_SHOWN + 1, "Unknown key\tBkSp"); // the toolkit cannot read it: left out
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Transport");
    static_cast<wxFrame*>(frame->m_hWnd)->SetMenuBar(bar);

    const std::vector<ACCEL> keys = MenuBarAccelerators(bar);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].cmd, ID_SHOWN);
    EXPECT_EQ(keys[2].flags, wxACCEL_CTRL | wxACCEL_SHIFT);
    EXPECT_EQ(keys[2].key, 'C');
    frame->SetAccelerators(keys);

    Press(wxACCEL_NORMAL, WXK_SPACE);
    Press(wxACCEL_NORMAL, WXK_SPACE);
    Press(wxACCEL_CTRL | wxACCEL_SHIFT, 'c'); // either case of the letter
    view->shownEnabled = false;
    Press(wxACCEL_CTRL | wxACCEL_SHIFT, 'C');
    EXPECT_EQ(view->ran, (std::vector<std::string>{"play", "stop", "shown"}));

    // The toolkit's own menu event takes the same rule.
    view->ran.clear();
    wxCommandEvent e(wxEVT_MENU, CommandToWxId(ID_SHOWN));
    frame->m_hWnd->GetEventHandler()->ProcessEvent(e);
    EXPECT_TRUE(view->ran.empty()) << "a disabled command ran from a key";
}

TEST_F(FrameKeys, TitleAndTabNameTheDocumentAndMarkItModified)
{
    auto* main = static_cast<wxFrame*>(frame->m_hWnd);
    frame->UpdateFrameTitles();
    const wxString title = doc->GetTitle();
    EXPECT_EQ(main->GetTitle(), title + " - Sonavelle");
    wxAuiNotebook* tabs = frame->GetClientNotebook();
    EXPECT_EQ(tabs->GetPageText(0), title);

    doc->SetModifiedFlag(TRUE);
    frame->UpdateFrameTitles();
    EXPECT_EQ(main->GetTitle(), "*" + title + " - Sonavelle");
    EXPECT_EQ(tabs->GetPageText(0), "*" + title);

    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    PumpEvents();
    frame->UpdateFrameTitles();
    EXPECT_EQ(main->GetTitle(), "Sonavelle");
}

TEST(MessageText, WrapsAtWordsAndKeepsItsOwnBreaks)
{
    const wxString lossy = "You are about to save your recording in a lossy format which will reduce the quality of "
                           "the recording.\nKeep a copy.";
    const wxString wrapped = WrapMessageText(lossy, 40);
    for (const wxString& line : wxSplit(wrapped, '\n', 0))
        EXPECT_LE(line.length(), 40u) << line;
    wxString joined = wrapped;
    joined.Replace("\n", " ");
    wxString original = lossy;
    original.Replace("\n", " ");
    EXPECT_EQ(joined, original) << "wrapping only turns spaces into line breaks";
    EXPECT_TRUE(wrapped.EndsWith("\nKeep a copy."));
    EXPECT_EQ(WrapMessageText("short", 40), "short");
    EXPECT_EQ(WrapMessageText("averyveryverylongword tail", 8), "averyveryverylongword\ntail");
}

TEST(ToolkitChecks, AFailedCheckReachesTheObserverAndShowsNothing)
{
    std::vector<wxString> seen;
    ToolkitCheckObserver previous =
        SetToolkitCheckObserver([&seen](const wxString& text) { seen.push_back(text); });
    wxFAIL_MSG("probe of the check handler");
    SetToolkitCheckObserver(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].Contains("probe of the check handler")) << seen[0];
}

} // namespace
