// The folder chooser, the folder name prompt and the file dialogs' logic.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/app.h>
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
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
