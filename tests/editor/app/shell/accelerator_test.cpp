// Every key a menu shows works from the keyboard with the focus in the wave
// view: a table walk over every menu of the main frame and the view's
// context menu, and a few edits made by their keys alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "appdoc/AudioDoc.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/WaveView.h"
#include "appview/WaveViewKeys.h"
#include "framework/command_ids.h"
#include "shell_test_env.h"
#include "testsupport/test_home.h"

namespace {

constexpr sf_count_t kFrames = 22050;

std::string WriteRecording()
{
    const std::string path = SvTestHome() + "/keys.wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    std::vector<short> samples(size_t(kFrames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(9000 * std::sin(double(i) * 0.01));
    sf_writef_short(f, samples.data(), kFrames);
    sf_close(f);
    return path;
}

struct ShownKey {
    wxString menu;
    wxString label;
    UINT cmd;
};

void CollectShown(const wxMenu* menu, const wxString& where, std::vector<ShownKey>& out)
{
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            CollectShown(item->GetSubMenu(), where + " > " + item->GetItemLabelText(), out);
        } else if (item->GetItemLabel().Find('\t') != wxNOT_FOUND) {
            out.push_back({where, item->GetItemLabel(), WxIdToCommand(item->GetId())});
        }
    }
}

struct KeysInTheView : ::testing::Test {
    std::unique_ptr<CSonavelleApp> app;
    CMainFrame* frame = nullptr;
    CAudioDoc* doc = nullptr;
    CWaveView* view = nullptr;

    void SetUp() override
    {
        setenv("SONAVELLE_NO_SPLASH", "1", 1);
        setenv("SONAVELLE_MESSAGES_TO_STDERR", "1", 1);
        const std::string path = WriteRecording();
        ASSERT_FALSE(path.empty());
        app = std::make_unique<CSonavelleApp>();
        app->m_args = {wxString::FromUTF8(path)};
        ASSERT_TRUE(app->InitInstance());
        PumpEvents();
        frame = app->GetMainFrame();
        ASSERT_TRUE(frame);
        for (CDocument* d : app->m_pAudioTemplate->GetDocuments())
            doc = dynamic_cast<CAudioDoc*>(d);
        ASSERT_TRUE(doc);
        view = dynamic_cast<CWaveView*>(doc->GetViews().front());
        ASSERT_TRUE(view);
        // The focus in the view's wave display, as after a click into it.
        frame->UpdateViewKeys(view->GetWaveDisplayWindow());
        ASSERT_TRUE(frame->AreViewKeysOn());
    }
    void TearDown() override
    {
        if (doc)
            doc->SetModifiedFlag(FALSE);
        if (frame && frame->m_hWnd)
            frame->OnCloseMainFrame();
        PumpEvents();
        if (app)
            app->ExitInstance();
        app.reset();
        PumpEvents();
        unsetenv("SONAVELLE_NO_SPLASH");
        unsetenv("SONAVELLE_MESSAGES_TO_STDERR");
    }

    // A key pressed in the view: the frame's table, then the menu event
    // that the toolkit sends for it.
    void Press(const wxString& key)
    {
        std::unique_ptr<wxAcceleratorEntry> e(wxAcceleratorEntry::Create("x\t" + key));
        ASSERT_TRUE(e) << key;
        const std::vector<UINT> cmds = frame->CommandsOfKey(e->GetFlags(), e->GetKeyCode());
        ASSERT_FALSE(cmds.empty()) << key << " is no key of the frame";
        wxCommandEvent menu(wxEVT_MENU, CommandToWxId(cmds.front()));
        frame->m_hWnd->GetEventHandler()->ProcessEvent(menu);
        PumpEvents();
    }
    std::vector<wxString> UndoNames() const
    {
        CStringList names;
        doc->GetUndoNames(names);
        return {names.begin(), names.end()};
    }
};

TEST_F(KeysInTheView, EveryKeyAMenuShowsReachesItsCommand)
{
    std::vector<ShownKey> shown;
    wxMenuBar* bar = static_cast<wxFrame*>(frame->m_hWnd)->GetMenuBar();
    ASSERT_TRUE(bar);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        CollectShown(bar->GetMenu(i), bar->GetMenuLabelText(i), shown);
    std::unique_ptr<wxMenu> context(BuildWaveViewContextMenu());
    CollectShown(context.get(), "context menu", shown);
    ASSERT_GT(shown.size(), 30u);

    for (const ShownKey& k : shown) {
        SCOPED_TRACE((k.menu + ": " + k.label).utf8_string());
        // The toolkit reads the key text (it ignores names it does not know).
        std::unique_ptr<wxAcceleratorEntry> e(wxAcceleratorEntry::Create(k.label));
        ASSERT_TRUE(e && e->IsOk()) << "a key text the toolkit cannot read";
        // The frame's keys hold it for this command (or for commands that
        // share the key, the enabled one of which runs).
        const std::vector<UINT> cmds = frame->CommandsOfKey(e->GetFlags(), e->GetKeyCode());
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), k.cmd), cmds.end()) << "the key reaches another command";
        // A command that is enabled now is the one the key runs, unless an
        // enabled command before it shares the key.
        CCmdUI ui(k.cmd);
        if (frame->UpdateCommandUI(ui) && ui.m_bEnabled) {
            const UINT runs = frame->CommandOfKey(e->GetFlags(), e->GetKeyCode());
            EXPECT_TRUE(runs == k.cmd || std::find(cmds.begin(), cmds.end(), runs) < std::find(cmds.begin(), cmds.end(), k.cmd))
                << "runs " << runs;
        }
    }
}

TEST_F(KeysInTheView, EditsByKeysAlone)
{
    view->SetSelection(CSection(1000, 3000));
    Press("Ctrl+M");
    Press("Del");
    EXPECT_EQ(doc->GetLength(), kFrames - 2000);
    view->SetSelection(CSection(0, 5000));
    Press("Ctrl+Shift+C");
    EXPECT_EQ(doc->GetLength(), 5000);
    view->SetSelection(CSection(0, 1000));
    Press("Shift+Del");  // cut
    Press("Shift+Ins");  // paste it back
    EXPECT_EQ(doc->GetLength(), 5000);
    EXPECT_EQ(UndoNames(), (std::vector<wxString>{"Mute", "Delete", "Crop", "Cut", "Paste"}));
    Press("Ctrl+Z");
    Press("Alt+Back");
    EXPECT_EQ(UndoNames(), (std::vector<wxString>{"Mute", "Delete", "Crop"}));
    // Select All from the keyboard and from the Edit menu's item.
    view->SetSelection(CSection(10, 20));
    Press("Ctrl+A");
    CSection sel;
    EXPECT_EQ(view->GetSelection(sel).GetLength(), 5000);
    CCmdUI selectAll(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(frame->UpdateCommandUI(selectAll) && selectAll.m_bEnabled) << "Edit > Select All is grey";
    // A key whose command is disabled does nothing: nothing selected to delete.
    view->SetSelection(CSection(100, 100));
    Press("Del");
    EXPECT_EQ(doc->GetLength(), 5000);
}

} // namespace
