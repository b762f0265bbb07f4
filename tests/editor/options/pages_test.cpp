// The preferences pages and sheet.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "appservices/product.h"
#include "common/Registry.h"
#include "framework/msgbox.h"
#include "options/PreferencesSheet.h"
#include "options_test_env.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace {

// Key below HKEY_CURRENT_USER where the two warning tests seed and read values through CRegistry.
// The profile section also called "Warnings" is a different place, so WriteProfileInt does not
// reach this key.
const std::string kWarnings = std::string(kProductKey) + "\\Warnings";

// Runs the sheet, lets `act` work on it once it shows, and answers its result.
INT_PTR RunSheet(CPreferencesSheet& sheet, std::function<void(CPreferencesSheet&)> act)
{
    // CallAfter only queues the lambda; it runs once DoModal below pumps events, when the sheet's
    // windows exist. `act` therefore has to end the sheet itself with an accepted PressOK or with
    // PressCancel, or DoModal does not return. Holding `sheet` by reference is sound because this
    // function stays in DoModal while the lambda runs.
    wxTheApp->CallAfter([&sheet, act] { act(sheet); });
    return sheet.DoModal();
}

// Texts of the message boxes in order of appearance. The list is shared by the tests of this file
// and nothing empties it between them, so a test clears it right before the step whose boxes it
// counts.
std::vector<wxString> g_boxes;
// Stands in for the real message box: it records the text and answers OK at once, so a refusal
// inside the modal sheet does not wait for a user. Tests install it with SetMessageBoxPresenter
// and put the previous presenter back at the end.
int AnswerOk(const wxString& text, const wxString&, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

} // namespace

TEST(EditorPage, ProfileRoundTripAndShowAllWarningsAlwaysStartsOff)
{
    WriteProfileInt("General", "PlayFromCursor", 1);
    WriteProfileInt("Updates", "StartCheck", 0);
    // The profile has to be written before this line: the page members already hold the stored
    // values here, before the sheet is shown. "Updates"/"StartCheck" is the value behind
    // m_bStartupNews, in both directions.
    CPreferencesSheet sheet;
    EXPECT_EQ(sheet.GetPageCount(), 4);
    EXPECT_EQ(sheet.m_editorPage.m_bPlayFromCursor, 1);
    EXPECT_EQ(sheet.m_editorPage.m_bStartupNews, 0);
    EXPECT_EQ(sheet.m_editorPage.m_bAllowChannelSelection, 1);
    const INT_PTR result = RunSheet(sheet, [](CPreferencesSheet& s) {
        // The first page is the one shown.
        EXPECT_TRUE(s.m_editorPage.GetSafeHwnd()->IsShownOnScreen());
        auto* warnings = dynamic_cast<wxCheckBox*>(s.m_editorPage.GetDlgItem(CEditorPage::IDC_SHOW_ALL_WARNINGS));
        ASSERT_TRUE(warnings);
        EXPECT_FALSE(warnings->GetValue());
        dynamic_cast<wxCheckBox*>(s.m_editorPage.GetDlgItem(CEditorPage::IDC_PLAY_FROM_CURSOR))->SetValue(false);
        dynamic_cast<wxCheckBox*>(s.m_editorPage.GetDlgItem(CEditorPage::IDC_STARTUP_NEWS))->SetValue(true);
        s.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    // The default of 7 is a value no check box yields, so a 0 or 1 read back proves that a value
    // is stored. With a default of 0, a missing entry would look like an unchecked box.
    EXPECT_EQ(GetProfileInt("General", "PlayFromCursor", 7), 0u);
    EXPECT_EQ(GetProfileInt("Updates", "StartCheck", 7), 1u);
    // This option is not touched in the test; reading 1 and not 7 shows that it has a stored value
    // as well.
    EXPECT_EQ(GetProfileInt("General", "EnableDragAndDrop", 7), 1u);
}

TEST(EditorPage, ShowAllWarningsZeroesTheWarningKeyOnly)
{
    {
        // The inner block ends this key object's life before the sheet runs; the results are read
        // through a new one. Both values start at 1 so that the zeroes found later must come from
        // the sheet.
        CRegistry key;
        key.Open(HKEY_CURRENT_USER, kWarnings);
        key.DeleteValue("Clip");
        key.WriteDWORD("Clip", 1);
        key.WriteDWORD("Lossy", 1);
    }
    WriteProfileInt("Warnings", "LossySave", 1);
    CPreferencesSheet sheet;
    RunSheet(sheet, [](CPreferencesSheet& s) {
        dynamic_cast<wxCheckBox*>(s.m_editorPage.GetDlgItem(CEditorPage::IDC_SHOW_ALL_WARNINGS))->SetValue(true);
        s.PressOK();
    });
    CRegistry key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kWarnings, TRUE), ERROR_SUCCESS);
    std::vector<std::string> names;
    key.EnumValueNames(names);
    // The two are "Clip" and "Lossy". The count holds only while no other test leaves a further
    // value under this key.
    EXPECT_EQ(names.size(), 2u); // none added
    EXPECT_EQ(key.ReadDWORD("Clip", 9), 0u);
    EXPECT_EQ(key.ReadDWORD("Lossy", 9), 0u);
    // The profile's own section is another key.
    EXPECT_EQ(GetProfileInt("Warnings", "LossySave", 0), 1u);
}

TEST(EditorPage, ShowAllWarningsMakesAMissingKeyAndAddsNothing)
{
    CRegistry parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, kProductKey), ERROR_SUCCESS);
    // The result is not checked, since a key that is already absent is just as good a start.
    // `parent` stays open over the sheet's run and lists its subkeys again afterwards.
    parent.DeleteKey("Warnings");
    CPreferencesSheet sheet;
    RunSheet(sheet, [](CPreferencesSheet& s) {
        dynamic_cast<wxCheckBox*>(s.m_editorPage.GetDlgItem(CEditorPage::IDC_SHOW_ALL_WARNINGS))->SetValue(true);
        s.PressOK();
    });
    std::vector<std::string> keys;
    parent.EnumKeys(keys);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Warnings"), keys.end());
    CRegistry key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kWarnings, TRUE), ERROR_SUCCESS);
    std::vector<std::string> names;
    key.EnumValueNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(DirectoriesPage, MissingFolderIsMadePrivateAndAnUnwritableOneRefused)
{
    auto old = SetMessageBoxPresenter(AnswerOk);
    const std::string base = TestFolder("temps");
    // Two levels are missing, "new" and "Temp", so the page has to make the parent folder too.
    const std::string made = base + "/new/Temp";
    CPreferencesSheet sheet;
    INT_PTR result = RunSheet(sheet, [&](CPreferencesSheet& s) {
        s.SetActivePage(2);
        s.m_directoriesPage.SetDlgItemText(CDirectoriesPage::IDC_FOLDER, wxString::FromUTF8(made));
        s.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits that st_mode also carries: a directory with mode 040700
    // leaves 0700, access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetProfileString("Directories", "Temporary", ""), made);

    // A file in the way: refused, the sheet stays on the page, nothing stored.
    WriteText(base + "/file", "x");
    g_boxes.clear();
    CPreferencesSheet again;
    bool stayed = false;
    result = RunSheet(again, [&](CPreferencesSheet& s) {
        s.SetActivePage(4);
        // "file" is a regular file, so no directory can be made below it. Unlike a folder with its
        // write permission removed, this also fails when the tests run as root.
        s.m_directoriesPage.SetDlgItemText(CDirectoriesPage::IDC_FOLDER, wxString::FromUTF8(base + "/file/sub"));
        s.PressOK();
        stayed = s.GetSafeHwnd() && s.GetActiveIndex() == 2;
        // The refused OK leaves the modal loop running, so Cancel is what lets DoModal return,
        // with IDCANCEL.
        s.PressCancel();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(GetProfileString("Directories", "Temporary", ""), made);
    SetMessageBoxPresenter(old);
}

TEST(DirectoriesPage, CDImageFolderIsShownStoredMadeAndCleared)
{
    auto old = SetMessageBoxPresenter(AnswerOk);
    const std::string base = TestFolder("images");
    WriteProfileString("CD Images", "Folder", (base + "/old").c_str());
    const std::string made = base + "/discs";
    CPreferencesSheet sheet;
    wxString shown;
    INT_PTR result = RunSheet(sheet, [&](CPreferencesSheet& s) {
        s.SetActivePage(2);
        // Read before the next line overwrites the field, and compared after the sheet has closed.
        shown = s.m_directoriesPage.GetDlgItemText(CDirectoriesPage::IDC_IMAGE_FOLDER);
        s.m_directoriesPage.SetDlgItemText(CDirectoriesPage::IDC_IMAGE_FOLDER, wxString::FromUTF8(made));
        s.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, wxString::FromUTF8(base + "/old"));
    EXPECT_TRUE(std::filesystem::is_directory(made)) << "the Image Recorder writes there";
    EXPECT_EQ(GetProfileString("CD Images", "Folder", ""), made);

    // A relative name is refused and nothing stored; an empty field lists no images.
    g_boxes.clear();
    CPreferencesSheet again;
    result = RunSheet(again, [&](CPreferencesSheet& s) {
        s.SetActivePage(2);
        s.m_directoriesPage.SetDlgItemText(CDirectoriesPage::IDC_IMAGE_FOLDER, "discs");
        s.PressOK();
        // Checked while the sheet is still open, because the second OK below changes the stored
        // folder.
        EXPECT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(GetProfileString("CD Images", "Folder", ""), made);
        // Blanks alone count as an empty field. The entry is then removed, not stored as an empty
        // text, which is why the read after the sheet gives back its default "none".
        s.m_directoriesPage.SetDlgItemText(CDirectoriesPage::IDC_IMAGE_FOLDER, "  ");
        s.PressOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetProfileString("CD Images", "Folder", "none"), "none");
    SetMessageBoxPresenter(old);
}

TEST(FreeDBPage, ProxyEditsFollowTheCheckBoxAndPortsAreRangeChecked)
{
    auto old = SetMessageBoxPresenter(AnswerOk);
    WriteProfileInt("CDDB", "UseProxy", 0);
    CPreferencesSheet sheet;
    bool disabledAtStart = false, enabledAfter = false, refused = false;
    RunSheet(sheet, [&](CPreferencesSheet& s) {
        s.SetActivePage(3);
        CFreeDBPage& p = s.m_freeDBPage;
        disabledAtStart = !p.GetDlgItem(CFreeDBPage::IDC_PROXY_SERVER)->IsEnabled() &&
                          !p.GetDlgItem(CFreeDBPage::IDC_PROXY_PASSWORD)->IsEnabled();
        auto* box = dynamic_cast<wxCheckBox*>(p.GetDlgItem(CFreeDBPage::IDC_USE_PROXY));
        box->SetValue(true);
        // SetValue on a wxCheckBox sends no event, so the click is delivered by hand: the
        // control's id in the low word, BN_CLICKED in the high word. Without it the page would not
        // enable the proxy fields or count as modified.
        p.OnCommand(MAKELONG(CFreeDBPage::IDC_USE_PROXY, BN_CLICKED), 0);
        enabledAfter = p.GetDlgItem(CFreeDBPage::IDC_PROXY_PORT)->IsEnabled() && p.IsModified();
        // Port numbers have 16 bits, so 65535 is the highest and 70000 must be refused. The same
        // open sheet then takes 8080, which shows that a refusal can be corrected in place.
        p.SetDlgItemText(CFreeDBPage::IDC_PROXY_PORT, "70000");
        g_boxes.clear();
        s.PressOK();
        refused = s.GetSafeHwnd() && !g_boxes.empty();
        p.SetDlgItemText(CFreeDBPage::IDC_PROXY_PORT, "8080");
        p.SetDlgItemText(CFreeDBPage::IDC_SERVER, "cddb.example.org");
        s.PressOK();
    });
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(enabledAfter);
    EXPECT_TRUE(refused);
    EXPECT_EQ(GetProfileInt("CDDB", "UseProxy", 0), 1u);
    EXPECT_EQ(GetProfileInt("CDDB", "ProxyPortNumber", 0), 8080u);
    EXPECT_EQ(GetProfileString("CDDB", "Server", ""), "cddb.example.org");
    SetMessageBoxPresenter(old);
}

TEST(ViewPage, SecondPageKeepsTheViewSettingsAndRangeChecksTheGridLines)
{
    auto old = SetMessageBoxPresenter(AnswerOk);
    WriteProfileInt("General", "DBVerticalAxis", 0);
    WriteProfileInt("General", "UseSkin", 1);
    WriteProfileInt("General", "ShowSelectionGrid", 1);
    WriteProfileInt("General", "GridLineCount", 6);
    int switched = 0, notified = 0;
    bool lastSkin = true;
    // The switcher and the notifier are static hooks of CViewPage, and these lambdas refer to
    // locals of this test. The previous hooks must be back in place before the test returns, or a
    // later sheet would call into dead variables.
    auto oldSwitcher = CViewPage::SetSkinSwitcher([&](bool skinned) {
        ++switched;
        lastSkin = skinned;
    });
    auto oldNotifier = CViewPage::SetDocumentNotifier([&] { ++notified; });

    CPreferencesSheet sheet;
    EXPECT_EQ(sheet.GetPage(1), &sheet.m_viewPage);
    EXPECT_EQ(sheet.m_viewPage.m_bDBVerticalAxis, 0);
    EXPECT_EQ(sheet.m_viewPage.m_bShowSelectionGrid, 1);
    EXPECT_EQ(sheet.m_viewPage.m_nGridLineCount, 6u);
    // Counts outside 1..64 (and no number) keep the sheet open with the
    // range message; 64 and then 1 are taken. Only the grid changed: no
    // switch of the look, but the documents hear of it.
    std::vector<bool> refused;
    bool modified = false;
    RunSheet(sheet, [&](CPreferencesSheet& s) {
        s.SetActivePage(1);
        CViewPage& p = s.m_viewPage;
        EXPECT_FALSE(p.IsModified()) << "filling the page is no change";
        auto* count = dynamic_cast<wxTextCtrl*>(p.GetDlgItem(CViewPage::IDC_GRID_LINE_COUNT));
        ASSERT_TRUE(count);
        // 0 and 65 lie just outside the range, -1 and "four" are no valid count, and 64 is the
        // upper bound. Clearing g_boxes in each round ties a box to its own text, giving true four
        // times and then false.
        for (const char* text : {"0", "65", "-1", "four", "64"}) {
            count->SetValue(text); // as typed: the page hears of the change
            modified = modified || p.IsModified();
            g_boxes.clear();
            s.PressApply();
            refused.push_back(!g_boxes.empty());
        }
        p.SetDlgItemText(CViewPage::IDC_GRID_LINE_COUNT, "1");
        dynamic_cast<wxCheckBox*>(p.GetDlgItem(CViewPage::IDC_DB_VERTICAL_AXIS))->SetValue(true);
        s.PressOK();
    });
    EXPECT_TRUE(modified);
    EXPECT_EQ(refused, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(GetProfileInt("General", "GridLineCount", 0), 1u);
    EXPECT_EQ(GetProfileInt("General", "DBVerticalAxis", 0), 1u);
    EXPECT_EQ(GetProfileInt("General", "ShowSelectionGrid", 0), 1u);
    EXPECT_EQ(switched, 0);
    // One call comes from the accepted Apply with 64 and one from OK with 1. The check is a lower
    // bound, so further notifications do not fail it.
    EXPECT_GE(notified, 2) << "Apply and OK both tell the documents";

    // Switching the skin off switches the frame's look at once.
    CPreferencesSheet again;
    RunSheet(again, [&](CPreferencesSheet& s) {
        s.SetActivePage(1);
        auto* skin = dynamic_cast<wxCheckBox*>(s.m_viewPage.GetDlgItem(CViewPage::IDC_USE_SKIN));
        ASSERT_TRUE(skin);
        EXPECT_TRUE(skin->GetValue());
        skin->SetValue(false);
        s.PressOK();
    });
    // The count was still 0 after the first sheet, so this single call belongs to the second one.
    // lastSkin started as true, so false must have come from the switcher's argument.
    EXPECT_EQ(switched, 1);
    EXPECT_FALSE(lastSkin);
    EXPECT_EQ(GetProfileInt("General", "UseSkin", 1), 0u);
    CViewPage::SetSkinSwitcher(oldSwitcher);
    CViewPage::SetDocumentNotifier(oldNotifier);
    SetMessageBoxPresenter(old);
}
