// The folder chooser, the folder name prompt and the file dialogs' logic.
#include <chrono>
#include <filesystem>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/dirctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "appdoc/SaveServices.h"
#include "com/com.h"
#include "enginedevices/engine_devices.h"
#include "options/FileDialogs.h"
#include "options/FolderDialog.h"
#include "options_test_env.h"

TEST(FolderDialog, ShortenPathCutsAfterThirtyFiveCharacters)
{
    const wxString p35 = "/home/user/Music/Albums/Live/Set.ab"; // 35 characters
    ASSERT_EQ(p35.length(), 35u);
    EXPECT_EQ(CFolderDialog::ShortenPath(p35), p35);
    EXPECT_EQ(CFolderDialog::ShortenPath(p35 + "c"), p35 + "...");
    EXPECT_EQ(CFolderDialog::ShortenPath(""), "");
}

TEST(FolderDialog, OnlyAnExistingLocalFolderIsChosen)
{
    const wxString start = wxString::FromUTF8(TestFolder("start"));
    const wxString other = wxString::FromUTF8(TestFolder("other"));
    wxString seenStart, seenMessage;
    struct Case {
        const char* what;
        bool answer;
        wxString chosen;
        INT_PTR result;
        wxString folder;
    } cases[] = {
        {"chosen", true, other, IDOK, other},
        {"cancelled", false, other, IDCANCEL, start},
        {"no local folder", true, "", IDCANCEL, start},
        {"gone", true, other + "/missing", IDCANCEL, start},
    };
    for (const Case& c : cases) {
        auto old = CFolderDialog::SetFolderChooser([&](const wxString& s, const wxString& m, wxString& out) {
            seenStart = s;
            seenMessage = m;
            out = c.chosen;
            return c.answer;
        });
        CFolderDialog dlg(start);
        EXPECT_EQ(dlg.DoModal(), c.result) << c.what;
        EXPECT_EQ(dlg.GetFolderPath(), c.folder) << c.what;
        EXPECT_EQ(seenStart, start);
        EXPECT_EQ(seenMessage, CFolderDialog::ShortenPath(start));
        CFolderDialog::SetFolderChooser(old);
    }
}

// The chooser the user sees: its status line shows the highlighted folder's
// path, shortened, and follows the highlight as the keys move it.
TEST(FolderDialog, TheStatusLineFollowsTheHighlightedFolder)
{
    const std::string base = TestFolder("a-folder-with-a-rather-long-name-for-the-status-line");
    std::filesystem::create_directories(base + "/first");
    std::filesystem::create_directories(base + "/second");
    const wxString start = wxString::FromUTF8(base);
    CFolderTreeDialog dlg(nullptr, start, CFolderDialog::ShortenPath(start));
    dlg.Show();
    ASSERT_EQ(dlg.GetPath(), start);
    EXPECT_EQ(dlg.GetStatusText(), CFolderDialog::ShortenPath(start));
    EXPECT_TRUE(dlg.GetStatusText().EndsWith("...")) << "a long path is shortened";
    // Down moves the highlight into the start folder's first subfolder.
    wxTreeCtrl* tree = dlg.GetTree()->GetTreeCtrl();
    tree->Expand(tree->GetSelection());
    tree->SetFocus();
    WaitFor([&] { return tree->HasFocus(); });
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    if (!WaitFor([&] { return dlg.GetPath() != start; }))
        GTEST_SKIP() << "the display server sent no key";
    EXPECT_EQ(dlg.GetPath(), start + "/first");
    EXPECT_EQ(dlg.GetStatusText(), CFolderDialog::ShortenPath(dlg.GetPath()));
    dlg.Destroy();
}

TEST(CreateFolderDlg, NamesThatWouldMakeAnotherPathAreRefused)
{
    for (const char* bad : {"", ".", "..", "a/b", "/", "tab\there", "nl\n", "\x7f"})
        EXPECT_FALSE(CCreateFolderDlg::IsValidFolderName(wxString::FromUTF8(bad))) << bad;
    for (const char* good : {"Takes", "Live 2020", "..hidden", "a.b", "Müsik", "x..y"})
        EXPECT_TRUE(CCreateFolderDlg::IsValidFolderName(wxString::FromUTF8(good))) << good;
}

TEST(FileDialogs, FilterExtensionIsThePatternsFirstExtension)
{
    const wxString filter = "MP3 (*.mp3)|*.mp3|Wave (*.wav;*.wave)|*.wav;*.wave|Odd|*|All Files (*.*)|*.*|";
    struct Case {
        int index;
        const char* ext;
    } cases[] = {{0, "mp3"}, {1, "wav"}, {2, ""}, {3, ""}, {4, ""}, {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetFilterExtensionOf(filter, c.index), c.ext) << c.index;
}

TEST(FileDialogs, PathGetsTheExtensionOnlyWhenItsNameHasNone)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {"/home/u/first.last/Song", "mp3", "/home/u/first.last/Song.mp3"},
        {"/home/u/Audio/Song", "mp3", "/home/u/Audio/Song.mp3"},
        {"/home/u/Audio/Song.wav", "mp3", "/home/u/Audio/Song.wav"},
        {"/home/u/Audio/Song.v2", "mp3", "/home/u/Audio/Song.v2"},
        {"/home/u/Audio/Song", "", "/home/u/Audio/Song"},
        {"", "mp3", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendExtensionIfNone(c.path, c.ext), c.result) << c.path;
    CExSaveDialog dlg("Song", "MP3 (*.mp3)|*.mp3|Wave|*.wav|");
    dlg.SetPathName("/tmp/a.b/Song");
    EXPECT_EQ(dlg.GetPathWithExtension(), "/tmp/a.b/Song.mp3");
    dlg.m_nFilterIndex = 1;
    EXPECT_EQ(dlg.GetPathWithExtension(), "/tmp/a.b/Song.wav");
}

namespace {

// An export filter whose settings the test sees asked for.
class CSettingsFilter final : public CComObject<CSettingsFilter, IExportFilter> {
public:
    explicit CSettingsFilter(bool settings) : m_bSettings(settings) {}
    HRESULT SupportsExtension(BSTR, VARIANT_BOOL* s) override
    {
        *s = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Open(BSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT SetBitsPerSample(SHORT bits) override
    {
        m_nBits = bits;
        return S_OK;
    }
    HRESULT GetFilterString(BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT HasSettings(BSTR, VARIANT_BOOL* has) override
    {
        *has = m_bSettings ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT ShowSettings(BSTR ext, void*) override
    {
        m_strShown = BstrToUtf8(ext);
        return S_OK;
    }
    HRESULT GetPriority(SHORT* p) override
    {
        *p = 0;
        return S_OK;
    }
    HRESULT IsLossy(VARIANT_BOOL* l) override
    {
        *l = VARIANT_FALSE;
        return S_OK;
    }
    bool m_bSettings;
    SHORT m_nBits = 0;
    std::string m_strShown;
};

} // namespace

TEST(FileDialogs, TheTypeChoosesTheFilterAndOptionsFollowItsSettings)
{
    CComPtr<CSettingsFilter> mp3 = CSettingsFilter::Create(true);
    CComPtr<CSettingsFilter> wav = CSettingsFilter::Create(false);
    auto old = SetDocumentExportFilterFinder([&](const std::string& ext) -> CComPtr<IExportFilter> {
        if (ext == "mp3")
            return CComPtr<IExportFilter>(mp3.Get());
        if (ext == "wav")
            return CComPtr<IExportFilter>(wav.Get());
        return nullptr;
    });
    CExSaveDialog dlg("Song", "Wave (*.wav)|*.wav|MP3 (*.mp3)|*.mp3|Other (*.xyz)|*.xyz|");
    dlg.m_nBitsPerSample = 24;
    dlg.OnTypeChange();
    EXPECT_FALSE(dlg.IsOptionsEnabled());
    dlg.m_nFilterIndex = 1;
    dlg.OnTypeChange();
    EXPECT_TRUE(dlg.IsOptionsEnabled());
    EXPECT_EQ(dlg.m_pExportFilter.Get(), static_cast<IExportFilter*>(mp3.Get()));
    EXPECT_EQ(mp3->m_nBits, 24);
    dlg.OnOptions();
    EXPECT_EQ(mp3->m_strShown, "mp3");
    dlg.m_nFilterIndex = 2; // nobody writes it
    dlg.OnTypeChange();
    EXPECT_FALSE(dlg.IsOptionsEnabled());
    EXPECT_FALSE(dlg.m_pExportFilter);
    SetDocumentExportFilterFinder(old);
}

TEST(FileDialogs, PreviewPlaysAndStopsOnTheNullDevice)
{
    const std::string folder = TestFolder("preview");
    ASSERT_TRUE(WriteWav(folder + "/a.wav", 44100, 2, 44100 * 5));
    ASSERT_TRUE(WriteWav(folder + "/b.wav", 44100, 1, 44100 * 5));
    WriteText(folder + "/junk.wav", "not audio");
    CComPtr<IAudioOutputDevice> player;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, player, CLSCTX_ALL));
    auto busy = [&] {
        VARIANT_BOOL b = VARIANT_FALSE;
        player->IsBusy(&b);
        return b == VARIANT_TRUE;
    };
    {
        CExOpenDialog dlg("Wave|*.wav|", player);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.IsPlayEnabled());
        EXPECT_FALSE(dlg.IsStopEnabled());
        // Nothing selected, an unreadable file: the buttons stay.
        dlg.OnPlay();
        dlg.SetCurrentPath(wxString::FromUTF8(folder + "/junk.wav"));
        dlg.OnPlay();
        EXPECT_FALSE(dlg.IsPreviewing());
        EXPECT_TRUE(dlg.IsPlayEnabled());

        dlg.SetCurrentPath(wxString::FromUTF8(folder + "/a.wav"));
        dlg.OnPlay();
        EXPECT_TRUE(dlg.IsPreviewing());
        EXPECT_FALSE(dlg.IsPlayEnabled());
        EXPECT_TRUE(dlg.IsStopEnabled());
        EXPECT_TRUE(WaitFor(busy, 5000));
        // Another selection switches the preview to it.
        dlg.SetCurrentPath(wxString::FromUTF8(folder + "/b.wav"));
        dlg.OnFileNameChange();
        EXPECT_TRUE(dlg.IsPreviewing());
        dlg.OnStop();
        EXPECT_FALSE(dlg.IsPreviewing());
        EXPECT_TRUE(dlg.IsPlayEnabled());
        EXPECT_FALSE(dlg.IsStopEnabled());
        EXPECT_TRUE(WaitFor([&] { return !busy(); }, 5000));
        // Without a running preview a new selection starts nothing.
        dlg.OnFileNameChange();
        EXPECT_FALSE(dlg.IsPreviewing());
        dlg.OnPlay();
        EXPECT_TRUE(dlg.IsPreviewing());
    } // the dialog going ends its preview
    EXPECT_TRUE(WaitFor([&] { return !busy(); }, 5000));
}

namespace {

wxWindow* FindByLabel(wxWindow* root, const wxString& label)
{
    for (wxWindow* child : root->GetChildren()) {
        if (child->GetLabel() == label)
            return child;
        if (wxWindow* found = FindByLabel(child, label))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(FileDialogs, SaveAsShowsTheEncoderSettingsOfTheChosenTypeOnly)
{
    CExSaveDialog dlg("Song", "Wave (*.wav)|*.wav|FLAC (*.flac)|*.flac|Ogg Vorbis (*.ogg)|*.ogg|");
    dlg.m_strInitialDir = wxString::FromUTF8(TestFolder("encoder-settings"));
    struct Case {
        int type;
        bool flac;
        bool vorbis;
        const char* name;
    } const cases[] = {{0, false, false, "Song.wav"},
                       {1, true, false, "Song.flac"},
                       {2, false, true, "Song.ogg"},
                       {0, false, false, "Song.wav"}};
    // Each case chooses its type in the running dialog and waits until the
    // dialog has followed it (or gives up after a while and says what it saw).
    size_t next = 0;
    bool chosen = false;
    auto deadline = std::chrono::steady_clock::now();
    wxTimer script;
    script.SetOwner(&script);
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The chooser the dialog runs (the toolkit does not list it among
        // the top-level windows).
        auto* fd = dynamic_cast<wxFileDialog*>(dlg.m_pOptionsParent);
        if (!fd || !fd->IsShown() || !fd->GetExtraControl())
            return;
        if (next == std::size(cases)) {
            script.Stop();
            fd->EndModal(wxID_CANCEL);
            return;
        }
        const Case& c = cases[next];
        if (!chosen) {
            fd->SetFilterIndex(c.type);
            chosen = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousWaitMs);
            return;
        }
        wxWindow* flac = FindByLabel(fd->GetExtraControl(), "FLAC compression:");
        wxWindow* vorbis = FindByLabel(fd->GetExtraControl(), "Ogg Vorbis quality:");
        if (!flac || !vorbis) {
            ADD_FAILURE() << "both types are offered: both settings exist";
            next = std::size(cases);
            return;
        }
        const wxString name = wxFileName(fd->GetPath()).GetFullName();
        const bool followed = flac->IsShown() == c.flac && vorbis->IsShown() == c.vorbis && name == c.name;
        if (!followed && std::chrono::steady_clock::now() < deadline)
            return;
        EXPECT_TRUE(followed) << "type " << c.type << " (case " << next << "): FLAC shown " << flac->IsShown()
                              << ", Ogg shown " << vorbis->IsShown() << ", name " << name;
        ++next;
        chosen = false;
    });
    script.Start(50);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(next, std::size(cases));
}

namespace {

// The file dialog running now: the toolkit does not list its chooser among
// the top-level windows, but every modal dialog passes this hook.
class CRunningFileDialog : public wxModalDialogHook {
public:
    CRunningFileDialog() { Register(); }
    ~CRunningFileDialog() override { Unregister(); }
    wxFileDialog* Get() const { return m_pDialog; }
    // How many dialogs have run so far.
    int Count() const { return m_nCount; }

protected:
    int Enter(wxDialog* dialog) override
    {
        ++m_nCount;
        m_pDialog = dynamic_cast<wxFileDialog*>(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { m_pDialog = nullptr; }

private:
    wxFileDialog* m_pDialog = nullptr;
    int m_nCount = 0;
};

} // namespace

// The save chooser the editor's Save As runs says so in its title bar.
TEST(FileDialogs, SaveAsSaysSoInItsTitle)
{
    CRunningFileDialog running;
    wxString title;
    wxTimer script;
    script.SetOwner(&script);
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxFileDialog* fd = running.Get();
        if (!fd || !fd->IsShown())
            return;
        // The toolkit's chooser shows its message as its window's title.
        title = fd->GetMessage();
        fd->EndModal(wxID_CANCEL);
    });
    script.Start(20);
    CExSaveDialog save("Song", "Wave (*.wav)|*.wav|");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    script.Stop();
    EXPECT_EQ(title, "Save As");
}

namespace {

// Whether the keyboard goes to the chooser now: keys sent before the display
// server has given it the focus reach another window, or none. The toolkit
// tells only its own windows' focus, so the chooser's native window is asked.
bool ChooserHasKeyboard(wxFileDialog* fd)
{
    using HasFocusFn = int (*)(void*);
    static const auto hasFocus =
        reinterpret_cast<HasFocusFn>(dlsym(RTLD_DEFAULT, "gtk_window_has_toplevel_focus"));
    return !hasFocus || hasFocus(fd->GetHandle()) != 0;
}

} // namespace

// Save As as a user runs it fast, fifty times: a new name typed into the
// name field, another type chosen (the name follows it), Escape, and at
// once the next file dialog, closed with Escape as well. The chooser's name
// field goes on working on the typed and renamed text after the chooser has
// closed; a chooser freed before the toolkit is done with it crashed the
// next dialog (once in a few runs on a busy machine).
TEST(FileDialogs, SaveAsThenTheNextFileDialogFiftyTimes)
{
    constexpr int kRounds = 50;
    const std::string folder = TestFolder("save-then-open");
    ASSERT_TRUE(WriteWav(folder + "/a.wav", 8000, 1, 800));
    CRunningFileDialog running;
    wxUIActionSimulator keys;
    // What the script does next to the dialog that runs. Every key is sent
    // once, when the chooser has the keyboard, and the script then waits for
    // what the key does (the name shown, the chooser gone): a key sent again
    // on a timer could arrive late, in the next chooser.
    enum class Step { Type, Typing, Close, Closing } step = Step::Type;
    auto since = std::chrono::steady_clock::now();
    bool saving = false;
    int typed = 0;  // names that arrived typed
    int forced = 0; // dialogs the script had to close itself
    int seen = 0;
    wxTimer script;
    script.SetOwner(&script);
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxFileDialog* fd = running.Get();
        if (!fd || !fd->IsShown() || !fd->GetExtraControl())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (running.Count() != seen) {
            seen = running.Count();
            step = saving ? Step::Type : Step::Close;
            since = now;
        }
        // A step that never ends (a display without input, a key lost): the
        // dialog is closed by hand, so the rounds still end; the test then
        // says what it missed.
        if (now - since > std::chrono::milliseconds(kGenerousWaitMs)) {
            ++forced;
            since = now;
            fd->EndModal(wxID_CANCEL);
            return;
        }
        // (The open chooser picks several files: it has no single path.)
        const wxString name = saving ? wxFileName(fd->GetPath()).GetFullName() : wxString();
        switch (step) {
        case Step::Type:
            if (!ChooserHasKeyboard(fd))
                return;
            keys.Text("take");
            step = Step::Typing;
            since = now;
            return;
        case Step::Typing:
            if (!name.StartsWith("take"))
                return;
            ++typed;
            fd->SetFilterIndex(1);
            step = Step::Close;
            since = now;
            return;
        case Step::Close:
            if (saving && !name.EndsWith(".flac"))
                return;
            if (!ChooserHasKeyboard(fd))
                return;
            keys.Char(WXK_ESCAPE);
            step = Step::Closing;
            since = now;
            return;
        case Step::Closing:
            // The chooser goes; the next one starts its own steps.
            return;
        }
    });
    script.Start(20);
    for (int round = 0; round < kRounds; ++round) {
        {
            saving = true;
            CExSaveDialog save("Song", "Wave (*.wav)|*.wav|FLAC (*.flac)|*.flac|");
            save.m_strInitialDir = wxString::FromUTF8(folder);
            ASSERT_EQ(save.DoModal(), IDCANCEL) << "round " << round;
        }
        saving = false;
        CExOpenDialog open("Wave|*.wav|", nullptr);
        open.m_strInitialDir = wxString::FromUTF8(folder);
        ASSERT_EQ(open.DoModal(), IDCANCEL) << "round " << round;
        // A display that sends no key would make every round wait its bound.
        if (forced > 0 && typed == 0)
            break;
    }
    script.Stop();
    if (typed == 0)
        GTEST_SKIP() << "the display server sent no key";
    EXPECT_EQ(typed, kRounds) << "every typed name arrived";
    EXPECT_EQ(forced, 0) << "every Escape arrived";
}
