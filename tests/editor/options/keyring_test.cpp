// The proxy password in the user's keyring: a real keyring daemon in a
// session bus of the test's own (the child process), and no bus at all.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "framework/msgbox.h"
#include "options/FreeDBSettings.h"
#include "options/PreferencesSheet.h"
#include "options_test_env.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"
#include "win32/secret_store.h"

extern char** environ;

namespace {

using sv::secrets::SecretResult;

std::string FindProgram(const char* name)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return {};
}

// Runs argv with env added to ours, stdin fed from `input`; the exit status.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input = {})
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    for (const std::string& e : env)
        envText.push_back(e);
    std::vector<char*> args, envs;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envText)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return -1;
    }
    if (!input.empty())
        (void)!::write(fds[1], input.data(), input.size());
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when any file under folder holds the bytes of text, as UTF-8 or UTF-16LE.
bool StoreHolds(const std::string& folder, const std::string& text)
{
    std::string wide;
    for (char c : text) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = ReadText(entry.path().string());
        if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<wxString> g_boxes;
int Answer(const wxString& text, const wxString&, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// The FreeDB page of a new sheet gets these proxy values, then OK.
void SetProxyThroughThePage(const wxString& server, const wxString& user, const wxString& password)
{
    CPreferencesSheet sheet;
    wxTheApp->CallAfter([&] {
        sheet.SetActivePage(3);
        CFreeDBPage& p = sheet.m_freeDBPage;
        p.SetDlgItemText(CFreeDBPage::IDC_PROXY_SERVER, server);
        p.SetDlgItemText(CFreeDBPage::IDC_PROXY_USER, user);
        p.SetDlgItemText(CFreeDBPage::IDC_PROXY_PASSWORD, password);
        sheet.PressOK();
    });
    sheet.DoModal();
}

} // namespace

TEST(Keyring, ProxyPasswordLivesInARealKeyringOnly)
{
    const std::string session = FindProgram("dbus-run-session");
    ASSERT_FALSE(session.empty()) << "dbus-run-session is missing (scripts/install-deps.sh installs dbus)";
    ASSERT_FALSE(FindProgram("gnome-keyring-daemon").empty()) << "gnome-keyring is missing";
    const std::string home = TestFolder("keyringhome");
    const std::string runtime = TestFolder("keyringrun");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const int status = RunProgram({session, "--", self, "--gtest_filter=KeyringChild.*"},
                           {"SV_KEYRING_CHILD=1", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                            "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config"});
    EXPECT_EQ(status, 0) << "the keyring cases failed in their session (see their output above)";
}

TEST(KeyringChild, StoreReadReplaceAndDeleteThroughThePageAndTheReader)
{
    if (!std::getenv("SV_KEYRING_CHILD"))
        GTEST_SKIP() << "runs inside the session bus of Keyring.ProxyPasswordLivesInARealKeyringOnly";
    // A keyring unlocked with a password of no value, for this session only.
    ASSERT_EQ(RunProgram({FindProgram("gnome-keyring-daemon"), "--unlock", "--components=secrets"}, {}, "throwaway-pw\n"), 0);
    auto old = SetMessageBoxPresenter(Answer);

    // An older version's clear password moves into the keyring at first read.
    WriteProfileString("CDDB", "ProxyServer", "proxy.example");
    WriteProfileString("CDDB", "ProxyUser", "ann");
    WriteProfileString("CDDB", "ProxyPassword", "legacy-pw-1");
    CFreeDBSettings s = ReadFreeDBSettings();
    EXPECT_EQ(s.proxyPassword, "legacy-pw-1");
    EXPECT_EQ(GetProfileString("CDDB", "ProxyPassword", "gone"), "gone");
    std::string inKeyring;
    EXPECT_EQ(sv::secrets::LookupSecret("proxy.example", "ann", inKeyring), SecretResult::Ok);
    EXPECT_EQ(inKeyring, "legacy-pw-1");

    // Replaced through the page; the reader sees the new one.
    SetProxyThroughThePage("proxy.example", "ann", "Second-Secret-42");
    EXPECT_EQ(ReadFreeDBSettings().proxyPassword, "Second-Secret-42");
    // Another user: the old entry goes, the new one is found.
    SetProxyThroughThePage("proxy.example", "bob", "Third-Secret-77");
    EXPECT_EQ(sv::secrets::LookupSecret("proxy.example", "ann", inKeyring), SecretResult::NotFound);
    s = ReadFreeDBSettings();
    EXPECT_EQ(s.proxyUser, "bob");
    EXPECT_EQ(s.proxyPassword, "Third-Secret-77");
    // No password the page took is anywhere in the settings files.
    EXPECT_FALSE(StoreHolds(SvTestHome(), "Second-Secret-42"));
    EXPECT_FALSE(StoreHolds(SvTestHome(), "Third-Secret-77"));
    // An emptied password is deleted from the keyring.
    SetProxyThroughThePage("proxy.example", "bob", "");
    EXPECT_EQ(sv::secrets::LookupSecret("proxy.example", "bob", inKeyring), SecretResult::NotFound);
    EXPECT_EQ(ReadFreeDBSettings().proxyPassword, "");
    EXPECT_TRUE(g_boxes.empty());
    SetMessageBoxPresenter(old);
}

TEST(Keyring, WithoutAKeyringThePageSaysSoAndStoresNoPassword)
{
    if (std::getenv("SV_KEYRING_CHILD"))
        GTEST_SKIP();
    auto old = SetMessageBoxPresenter(Answer);
    g_boxes.clear();
    SetProxyThroughThePage("proxy.example", "carl", "Nowhere-Secret-9");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("cannot be stored"), wxString::npos);
    // The other values are kept, the password nowhere.
    EXPECT_EQ(GetProfileString("CDDB", "ProxyUser", ""), "carl");
    EXPECT_FALSE(StoreHolds(SvTestHome(), "Nowhere-Secret-9"));
    // A binary value from elsewhere reads as empty.
    const BYTE blob[] = {1, 2, 3, 4};
    WriteProfileBinary("CDDB", "ProxyPassword", blob, sizeof blob);
    EXPECT_EQ(ReadFreeDBSettings().proxyPassword, "");
    SetMessageBoxPresenter(old);
}
