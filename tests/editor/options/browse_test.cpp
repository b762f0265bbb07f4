// The file list, the folder combo, the browser pane and the file-open page
// over fixture folders and a fixture mount list.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include "framework/app.h"
#include "options/BrowserPane.h"
#include "options_test_env.h"

using namespace sv::places;

namespace {

// A parent window that records what its controls tell it.
class CHost : public CWnd, public CShellNotifyTarget {
public:
    // Tests declare the host before the control they put in it, so the control is destroyed first
    // and its parent window is still there at that moment.
    CHost() { Attach(new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(400, 400))); }
    ~CHost() override { DestroyWindow(); }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT*) override
    {
        codes.push_back(wParam);
        // Copies the sender's window out of the header, so no pointer to the header is kept after
        // the call.
        senders.push_back(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
        return TRUE;
    }
    std::vector<WPARAM> codes;
    std::vector<wxWindow*> senders;
};

// The application object the pane opens files with.
class CRecordingApp : public CWinApp {
public:
    // Nothing hands this object to the pane; it only has to exist before the pane opens a file.
    CRecordingApp() : CWinApp("test") {}
    CDocument* OpenDocumentFile(const wxString& path) override
    {
        opened.push_back(path);
        return nullptr;
    }
    std::vector<wxString> opened;
};

class Browse : public ::testing::Test {
protected:
    // The names cover the filter's edge cases: a leading dot only, no extension, a second dot,
    // upper case and foreign types. The media folder holds only nested folders, for the chain
    // below a volume.
    void SetUp() override
    {
        home = TestFolder("bhome");
        music = home + "/Music";
        media = TestFolder("bmedia");
        std::filesystem::create_directories(music + "/Live");
        std::filesystem::create_directories(music + "/a-folder");
        for (const char* f : {"a.wav", ".wav", "noext", "Take.1.WAV", "z.mp3", "project.cdp"})
            WriteText(music + "/" + f, "x");
        std::filesystem::create_directories(media + "/a/b/c");
        // The provider captures this fixture, so TearDown has to put the old one back before the
        // fixture goes away.
        old = SetPlacesProvider([this] {
            PlacesSource s;
            s.home = home;
            s.userDirsText = "XDG_MUSIC_DIR=\"$HOME/Music\"\n";
            s.mounts = {{media, "Stick"}};
            return s;
        });
        // The pane and the file-open page take their first folder and file types from here; the
        // tests of the bare list and combo set their own.
        SetBrowserStart(music, {"wav"});
    }
    void TearDown() override
    {
        SetPlacesProvider(old);
        SetBrowserStart({}, {});
    }
    // Listing ends some time after SetFolder returns, so each change of folder needs this wait
    // before the items are read.
    static bool Listed(CFileListCtrl& list) { return WaitFor([&] { return !list.IsListing(); }); }
    static std::vector<wxString> Items(const CFileListCtrl& list)
    {
        std::vector<wxString> items;
        for (int i = 0; i < list.GetItemCount(); ++i)
            items.push_back(list.GetItemText(i));
        return items;
    }
    // Looks items up by text, so a test need not depend on their position; -1 when there is none.
    static int Find(const CFileListCtrl& list, const wxString& text)
    {
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemText(i) == text)
                return i;
        return -1;
    }
    std::string home, music, media;
    PlacesProvider old;
};

} // namespace

TEST_F(Browse, ListShowsFoldersFirstAndOnlyAcceptedFilesAndTellsItsParent)
{
    CHost host;
    CFileListCtrl list;
    ASSERT_TRUE(list.Create(host.GetSafeHwnd(), 1139, wxRect(0, 0, 300, 300)));
    // A pattern in upper case must work like the plain "wav" used elsewhere, and match both a.wav
    // and Take.1.WAV.
    list.SetExtensions({"*.WAV"});
    ASSERT_TRUE(list.SetFolder(CNameSpaceItem::FromNames(PlaceForPath(music))));
    // The expected order ignores case: by byte values "Live" would come before "a-folder" and
    // "Take.1.WAV" before "a.wav".
    ASSERT_TRUE(Listed(list));
    // ".wav" (only a leading dot), "noext", the MP3 and the project are not listed.
    EXPECT_EQ(Items(list), (std::vector<wxString>{"a-folder", "Live", "a.wav", "Take.1.WAV"}));
    EXPECT_EQ(host.codes, std::vector<WPARAM>{NOTIFY_LISTING_DONE});
    EXPECT_TRUE(list.IsFolderItem(1));
    EXPECT_EQ(list.GetFocusedItem(), 0);

    // A press on a folder clears the current path, on a file sets it.
    host.codes.clear();
    list.FocusItem(0);
    // The handler is called directly and works on the focused item, so FocusItem has to come
    // first.
    list.OnLButtonDown();
    EXPECT_TRUE(list.GetCurrentPath().empty());
    list.FocusItem(3);
    list.OnLButtonDown();
    EXPECT_EQ(list.GetCurrentPath(), wxString::FromUTF8(music + "/Take.1.WAV"));
    // Opening a file reports it; opening a folder enters it.
    list.OpenItem();
    // Both presses are reported, the one on the folder too; only the opened file adds the third
    // code.
    EXPECT_EQ(host.codes, (std::vector<WPARAM>{NOTIFY_ITEM_CLICKED, NOTIFY_ITEM_CLICKED, NOTIFY_FILE_OPENED}));
    EXPECT_EQ(host.senders.back(), list.GetSafeHwnd());

    // Dragging two selected files carries both, in list order.
    list.FocusItem(2);
    // Adds item 3 to the selection through the native control, because FocusItem would move the
    // selection instead of extending it.
    dynamic_cast<wxListCtrl*>(list.GetSafeHwnd())->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(list.GetDragPaths(), (std::vector<std::string>{music + "/a.wav", music + "/Take.1.WAV"}));

    host.codes.clear();
    list.FocusItem(1);
    list.OpenItem();
    // Compared before waiting for the listing, whose end would add a code of its own.
    EXPECT_EQ(host.codes, std::vector<WPARAM>{NOTIFY_FOLDER_CHANGED});
    EXPECT_EQ(list.GetCurrentFolder().GetPath(), music + "/Live");
    ASSERT_TRUE(Listed(list));
    // An empty folder and an unreadable one both show no items; the folder error tells them apart.
    EXPECT_EQ(list.GetItemCount(), 0);
    list.GoUp();
    EXPECT_EQ(list.GetCurrentFolder().GetPath(), music);
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(list.GetItemCount(), 4);
}

TEST_F(Browse, AFolderThatCannotBeReadLeavesTheListEmptyWithTheReason)
{
    CHost host;
    CFileListCtrl list;
    list.Create(host.GetSafeHwnd(), 1139, wxRect(0, 0, 300, 300));
    list.SetExtensions({"wav"});
    list.SetFolder(CNameSpaceItem::FromNames(PlaceForPath(music + "/gone")));
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_FALSE(list.GetFolderError().empty());
    // A listing replaced before it ends delivers nothing.
    list.SetFolder(CNameSpaceItem::FromNames(PlaceForPath(music)));
    // Follows at once, so the listing of the music folder may still be under way. Pumping events
    // after the wait gives a late result the chance to arrive, and it would show as extra items.
    // The earlier error must be gone as well.
    list.SetFolder(CNameSpaceItem::FromNames(PlaceForPath(media)));
    ASSERT_TRUE(Listed(list));
    PumpEvents();
    EXPECT_EQ(Items(list), std::vector<wxString>{"a"});
    EXPECT_TRUE(list.GetFolderError().empty());
}

TEST_F(Browse, ComboShowsThePlacesAndTheChainBelowAVolumeIndented)
{
    CHost host;
    CFolderCombo combo;
    combo.Create(host.GetSafeHwnd(), 149, wxRect(0, 0, 300, 24));
    combo.SetFolder(CNameSpaceItem::FromNames(PlaceForPath(media + "/a/b/c")));
    std::vector<wxString> texts;
    std::vector<int> indents;
    for (const CFolderCombo::Entry& e : combo.GetEntries()) {
        texts.push_back(e.text);
        indents.push_back(e.indent);
    }
    EXPECT_EQ(texts, (std::vector<wxString>{"Desktop", "Home", "Music", "Computer", "File System", "Stick", "a", "b",
                                            "c"}));
    // Each folder below the volume goes one step deeper: "Stick" at 2, then a, b and c at 3, 4 and
    // 5. The last entry, index 8, is the current folder.
    EXPECT_EQ(indents, (std::vector<int>{0, 1, 1, 1, 2, 2, 3, 4, 5}));
    EXPECT_EQ(combo.GetSelection(), 8);
    // Choosing the volume: the combo keeps its items and tells its parent.
    combo.Select(5);
    // One code is expected for all the calls so far, so setting the folder from code must not
    // notify the parent; only the user's choice does.
    combo.OnSelChange();
    EXPECT_EQ(combo.GetCurrentFolder().GetPath(), media);
    EXPECT_EQ(host.codes, std::vector<WPARAM>{NOTIFY_FOLDER_CHOSEN});
    // Still nine entries: going up to the volume leaves a, b and c in the list.
    EXPECT_EQ(combo.GetEntries().size(), 9u);
}

TEST_F(Browse, PaneListsTheMusicFolderEntersFoldersAndOpensAFileByDoubleClick)
{
    CRecordingApp app;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(300, 500));
    auto pane = std::make_unique<CBrowserPane>();
    ASSERT_TRUE(pane->Create(frame, 0xE829));
    frame->Show();
    CFileListCtrl& list = pane->GetFileList();
    // No folder was set by the test; creating the pane starts the listing of the start folder from
    // SetUp.
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(Items(list), (std::vector<wxString>{"a-folder", "Live", "a.wav", "Take.1.WAV"}));
    EXPECT_EQ(pane->GetFolderCombo().GetCurrentFolder().GetPath(), music);
    // A folder: its contents, the combo follows, nothing opens.
    list.FocusItem(Find(list, "Live"));
    list.OpenItem();
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(pane->GetFolderCombo().GetCurrentFolder().GetPath(), music + "/Live");
    EXPECT_TRUE(app.opened.empty());
    pane->OnUp();
    // Find reads the items as they are now, so the parent folder must be listed before "a.wav" is
    // looked up.
    ASSERT_TRUE(Listed(list));
    list.FocusItem(Find(list, "a.wav"));
    list.OpenItem();
    EXPECT_EQ(app.opened, std::vector<wxString>{wxString::FromUTF8(music + "/a.wav")});
    // The combo's choice moves the list.
    pane->GetFolderCombo().SetFolder(CNameSpaceItem::FromNames(PlaceForPath(media)));
    // SetFolder alone changes just the combo; this call stands for the user's choice and makes the
    // list follow.
    pane->GetFolderCombo().OnSelChange();
    ASSERT_TRUE(Listed(list));
    EXPECT_EQ(list.GetCurrentFolder().GetPath(), media);
    // The pane goes before its parent frame. A wxFrame is deleted later, after Destroy, so events
    // are pumped to let that happen inside the test.
    pane.reset();
    frame->Destroy();
    PumpEvents();
}

namespace {
// Stands in for the wizard: it notes the requested pages and counts button updates, and moves
// nowhere.
class CFakeWizard : public CWizardMgr {
public:
    void AddStep(UINT, const CString&) override {}
    BOOL GoToPage(UINT id) override
    {
        pages.push_back(id);
        return TRUE;
    }
    void UpdateButtons() override { ++updates; }
    void CloseWizard() override {}
    std::vector<UINT> pages;
    int updates = 0;
};
} // namespace

TEST_F(Browse, FileOpenPageEnablesNextOnlyForAFileAndBackspaceGoesUp)
{
    CFakeWizard wizard;
    CWizardDoc doc;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "wizard", wxDefaultPosition, wxSize(600, 500));
    CFileOpenPage page(&doc, &wizard);
    ASSERT_TRUE(page.CreatePage(frame));
    CFileListCtrl& list = page.GetFileList();
    ASSERT_TRUE(Listed(list));
    // Both start as the opposite of what is expected, so the page has to write each of them for
    // the checks to pass.
    bool previous = false, next = true;
    page.GetButtonStates(previous, next);
    EXPECT_TRUE(previous);
    EXPECT_FALSE(next);
    list.FocusItem(Find(list, "a.wav"));
    list.OnLButtonDown();
    page.GetButtonStates(previous, next);
    EXPECT_TRUE(next);
    list.FocusItem(Find(list, "Live"));
    // A press on a folder clears the current path, and that has to switch Next off again after the
    // file had switched it on.
    list.OnLButtonDown();
    page.GetButtonStates(previous, next);
    EXPECT_FALSE(next);
    page.OnPrevious();
    EXPECT_EQ(wizard.pages, std::vector<UINT>{CFileOpenPage::IDD_PREVIOUS_PAGE});
    MSG back;
    back.message = WM_KEYDOWN;
    back.wParam = WXK_BACK;
    // A true result means the page used the key itself and it goes no further to the focused
    // control.
    EXPECT_TRUE(page.PreTranslateMessage(&back));
    // The music folder is one of the desktop's: up is the desktop.
    EXPECT_TRUE(list.GetCurrentFolder().IsEmpty());
    EXPECT_TRUE(page.GetFolderCombo().GetCurrentFolder().IsEmpty());
    ASSERT_TRUE(Listed(list));
    // The page's window goes before the frame that holds it, as with the pane; the wizard and
    // document were declared earlier and outlive the page.
    page.DestroyWindow();
    frame->Destroy();
    PumpEvents();
}
