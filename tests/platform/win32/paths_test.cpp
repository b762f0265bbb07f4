/*
 * Points environment variables at new folders under the test home, calls the path functions, and
 * checks the returned paths and what they made on disk. EnvOverride puts each variable back at the
 * end of its scope, so one test's settings do not reach the next. The environment belongs to the
 * whole process, so these tests must not run on parallel threads. The temp-folder tests put
 * different things at the expected name, such as a link or another user's folder, and check which
 * folder is chosen instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "testsupport/test_home.h"
#include "win32/paths.h"

namespace {

// Sets (or with nullopt unsets) an environment variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
    const char* m_name;
    // Empty means the variable was not set, which the destructor restores by unsetting it, not by
    // setting empty text.
    std::optional<std::string> m_old;
};

// A new folder for this run of a test (a repeated run gets another one, so
// what an earlier run left behind is never seen).
std::string MakeDir(const std::string& name)
{
    // One counter serves every name, so two calls in a row could give "elsewhere.2" and
    // "tmp-link.3".
    static int runs = 0;
    const std::string path = SvTestHome() + "/" + name + "." + std::to_string(++runs);
    ::mkdir(path.c_str(), 0700);
    return path;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR checks below. After a
    // failed call the zeroed st gives mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// User 1000 gets "/sonavelle-1000".
const std::string kUserSuffix = "/sonavelle-" + std::to_string(::geteuid());

TEST(Paths, TempFolderIsPrivatePerUser)
{
    const std::string base = MakeDir("tmp-plain");
    EnvOverride tmp("TMPDIR", base);
    const std::string folder = GetTempFolder();
    EXPECT_EQ(folder, base + kUserSuffix);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(GetTempFolder(), folder) << "stable";
}

TEST(Paths, TempFolderRefusesALinkUnderItsName)
{
    // A link planted under our name must not be followed.
    const std::string elsewhere = MakeDir("elsewhere");
    const std::string base = MakeDir("tmp-link");
    const std::string taken = base + kUserSuffix;
    ASSERT_EQ(::symlink(elsewhere.c_str(), taken.c_str()), 0);
    EnvOverride tmp("TMPDIR", base);
    const std::string cache = MakeDir("cache-link");
    // With the name under TMPDIR taken, the cache folder is where the replacement is expected.
    EnvOverride cacheHome("XDG_CACHE_HOME", cache);
    const std::string folder = GetTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder, cache + kUserSuffix) << "a fixed folder every process finds";
    EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(GetTempFolder(), folder) << "the replacement is kept";
    EXPECT_EQ(ModeOf(elsewhere) & 07777, 0700u) << "link target untouched";
}

TEST(Paths, TempFolderTakenByAnotherUserGivesEveryProcessTheSameOwnFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const std::string base = MakeDir("tmp-squatted");
    const std::string taken = base + kUserSuffix;
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), 4242, 4242), 0);
    const std::string cache = MakeDir("cache-squatted");
    EnvOverride tmp("TMPDIR", base);
    EnvOverride cacheHome("XDG_CACHE_HOME", cache);
    const std::string folder = GetTempFolder();
    EXPECT_EQ(folder, cache + kUserSuffix);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    // Another process of the user (a client, a server, the next editor)
    // finds the same folder, and nothing more was made.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The child inherits both overrides, so it looks for its folder under the same conditions.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string seen = GetTempFolder();
        // _exit skips the exit handlers and stream flushing that belong to the parent's test run.
        _exit(::write(pipeFds[1], seen.data(), seen.size()) == ssize_t(seen.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char buffer[512];
    // The parent has closed its write end, so a child that dies without writing gives end of file
    // here instead of a wait without end.
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    ASSERT_EQ(child, ::waitpid(child, nullptr, 0));
    // A failed read gives -1, which as a size would be huge.
    EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), folder);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(base)) ++entries;
    EXPECT_EQ(entries, 1u) << "no per-process folder beside the taken one";
}

// rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
TEST(Paths, TestsKeepOutOfTheUsersOwnFolders)
{
    // Every test process gets data and cache folders of its own: presets
    // and the like never reach the real user's folders.
    EXPECT_EQ(GetAppDataFolder().rfind(SvTestHome() + "/", 0), 0u) << GetAppDataFolder();
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(std::string(cache).rfind(SvTestHome() + "/", 0), 0u) << cache;
}

TEST(Paths, TempFolderOfOursOpenToOthersIsClosed)
{
    const std::string base = MakeDir("tmp-open");
    const std::string ours = base + kUserSuffix;
    ASSERT_EQ(::mkdir(ours.c_str(), 0700), 0);
    // The mode is set separately because the umask would cut the one given to mkdir: with 022,
    // 0777 would become 0755.
    ASSERT_EQ(::chmod(ours.c_str(), 0777), 0);
    EnvOverride tmp("TMPDIR", base);
    EXPECT_EQ(GetTempFolder(), ours);
    EXPECT_EQ(ModeOf(ours) & 07777, 0700u);
}

TEST(Paths, TempFolderFallsBackWhenTmpdirIsMissing)
{
    EnvOverride tmp("TMPDIR", SvTestHome() + "/no-such-folder");
    // Only the beginning is compared, so a longer name under /tmp would pass too.
    EXPECT_EQ(GetTempFolder().rfind("/tmp" + kUserSuffix, 0), 0u);
}

TEST(Paths, ExclusiveTempFilesNeverCollide)
{
    const std::string folder = MakeDir("exclusive");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        ExclusiveTempFile f = CreateExclusiveTempFile(folder, "rec", "wav");
        ASSERT_TRUE(f);
        // insert reports false for a path already seen. The files are closed but not removed, so
        // each later name has to avoid those on disk.
        EXPECT_TRUE(seen.insert(f.path).second) << f.path;
        EXPECT_EQ(f.path.rfind(folder + "/rec", 0), 0u);
        EXPECT_EQ(f.path.substr(f.path.size() - 4), ".wav");
        EXPECT_EQ(ModeOf(f.path) & 07777, 0600u);
        ::close(f.fd);
    }
    // Outside text in the prefix cannot leave the folder.
    ExclusiveTempFile f = CreateExclusiveTempFile(folder, "../../evil/", "");
    ASSERT_TRUE(f);
    EXPECT_EQ(f.path.rfind(folder + "/evil", 0), 0u) << f.path;
    // The search starts after the folder because the folder's own name has a dot, from MakeDir.
    EXPECT_EQ(f.path.find('.', folder.size()), std::string::npos) << "no extension, no dot";
    ::close(f.fd);

    // A missing folder is not created; the result is false.
    EXPECT_FALSE(CreateExclusiveTempFile(folder + "/missing", "x", "tmp"));
}

TEST(Paths, SanitizeFileNamePart)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // Separators go before pairs of dots: "../../etc/passwd" becomes "....etcpasswd" and then
    // "etcpasswd". A single dot inside a name stays.
    const Case cases[] = {
        {"Track 01 - Intro", "Track 01 - Intro"},
        {"a/b\\c", "abc"},
        {"../../etc/passwd", "etcpasswd"},
        {"...", ""},                       // ".." removed, the lone "." left over goes too
        {".\\.", ""},                      // separator removal must not leave ".."
        {"a....b", "ab"},
        {"x.y", "x.y"},
        {"tab\there\nnl\x7f", "tabherenl"},
        {"c1\xC2\x85here", "c1here"},      // C1 control (NEL)
        {"caf\xC3\xA9", "caf\xC3\xA9"},    // other characters stay
        {"bad\xFFutf", "bad\xEF\xBF\xBDutf"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeFileNamePart(c.input), c.expected) << c.input;
}

TEST(Paths, SettingsFolderFollowsOverrides)
{
    const std::string custom = SvTestHome() + "/custom/settings";
    {
        // This override wins and is used as it stands, while the XDG folder below gets "/Veltrane"
        // added. The inner scope ends it before the second half.
        EnvOverride home("SONAVELLE_HOME", custom);
        EXPECT_EQ(GetSettingsFolder(), custom);
        EXPECT_EQ(ModeOf(custom) & 07777, 0700u);
    }
    const std::string config = MakeDir("config");
    EnvOverride home("SONAVELLE_HOME", std::nullopt);
    EnvOverride xdg("XDG_CONFIG_HOME", config);
    EXPECT_EQ(GetSettingsFolder(), config + "/Veltrane");
    EXPECT_TRUE(S_ISDIR(ModeOf(config + "/Veltrane")));
}

TEST(Paths, MusicAndDataFolders)
{
    const std::string home = MakeDir("home");
    const std::string config = MakeDir("home-config");
    EnvOverride h("HOME", home);
    EnvOverride x("XDG_CONFIG_HOME", config);
    EXPECT_EQ(GetMusicFolder(), home + "/Music") << "without user-dirs.dirs";

    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the next call reads it.
    std::ofstream(config + "/user-dirs.dirs") << "# written by the desktop\n"
                                              << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                              << "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
    EXPECT_EQ(GetMusicFolder(), home + "/Tunes");
    EXPECT_TRUE(S_ISDIR(ModeOf(home + "/Tunes"))) << "created when missing";

    // Without this variable the data folder is derived from HOME, overridden above.
    EnvOverride d("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(GetAppDataFolder(), home + "/.local/share");
    EXPECT_TRUE(S_ISDIR(ModeOf(home + "/.local/share")));
}

TEST(Paths, ModuleFolderIsTheProgramsFolder)
{
    char buffer[4096] = {};
    // readlink adds no terminator, so the length comes from n.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::string expected = exe.substr(0, exe.rfind('/'));
    EXPECT_EQ(GetModuleFolder(), expected);
    // This library is linked into the program, so an address in it gives the same folder.
    EXPECT_EQ(GetModuleFolder(reinterpret_cast<const void*>(&SanitizeFileNamePart)), expected);
    // A null address is not the same as no argument: it gives no folder.
    EXPECT_EQ(GetModuleFolder(nullptr), "");
}

} // namespace
