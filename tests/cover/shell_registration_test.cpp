// The start-up registration of the cover type with the desktop: what is
// copied from the install into the user's data folder, and when nothing is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cover/shell_registration.h"
#include "testsupport/test_home.h"
#include "win32/paths.h"

namespace fs = std::filesystem;

namespace {

// Runs RegisterCoverShellTypes against throwaway folders and checks both its result flags and the
// files it leaves behind. The fixture builds an install holding a desktop entry and a MIME
// package, then points the registration at a private user folder and one system folder. The last
// test needs no fixture and checks how PlakoraShellRegistration derives its folders from the
// environment.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a mismatch.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An install with both files, a user data folder and one system folder.
struct ShellRegistrationFixture : ::testing::Test {
    // Each test gets a folder named after itself. The paths below are built from this one in
    // declaration order, so it must stay first.
    fs::path root = fs::path(SvTestHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path share = root / "prefix/share";
    fs::path home = root / "home";
    fs::path system = root / "system";
    CoverShellRegistration reg;

    void SetUp() override
    {
        fs::remove_all(root);
        // The share path is formed as bin/../share, which resolves only while bin exists.
        fs::create_directories(root / "prefix/bin");
        WriteText(share / "applications/plakora.desktop", "[Desktop Entry]\nName=installed\n");
        WriteText(share / "mime/packages/sonavelle.xml", "<mime-info/>\n");
        reg = PlakoraShellRegistration((root / "prefix/bin").string());
        // These replace the folders taken from the environment, which keeps the test out of the
        // real user's data.
        reg.dataHome = home.string();
        reg.dataDirs = {system.string()};
    }
};

} // namespace

TEST_F(ShellRegistrationFixture, WritesWhatNoFolderOfTheDesktopHas)
{
    struct Case {
        const char* name;
        const char* present;  // a file some data folder already has, or ""
        bool inHome;          // it is in the user's folder (else the system's)
        bool wroteEntry;
        bool wroteMime;
    };
    // Entry and package are decided separately. In the last row the package file is absent, yet
    // the type's file in the database is enough to hold the package back.
    const Case cases[] = {
        {"nothing known", "", false, true, true},
        {"entry in the system folder", "applications/plakora.desktop", false, false, true},
        {"entry in the user's folder", "applications/plakora.desktop", true, false, true},
        {"package in the system folder", "mime/packages/sonavelle.xml", false, true, false},
        {"type in the system's database", "mime/application/x-plakora-cover.xml", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row leaves both files in the user's folder; without this clean-up the second
        // would find the package already there.
        fs::remove_all(home);
        fs::remove_all(system);
        if (*c.present)
            WriteText((c.inHome ? home : system) / c.present, "present\n");
        CoverShellRegistrationResult result = RegisterCoverShellTypes(reg);
        EXPECT_TRUE(result.fromInstall);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.wroteEntry, c.wroteEntry);
        EXPECT_EQ(result.wroteMime, c.wroteMime);
        if (c.wroteEntry) {
            EXPECT_EQ(ReadText(home / "applications/plakora.desktop"), "[Desktop Entry]\nName=installed\n");
        }
        if (c.wroteMime) {
            EXPECT_EQ(ReadText(home / "mime/packages/sonavelle.xml"), "<mime-info/>\n");
        }
        // A file the user's folder had is never replaced.
        if (*c.present && c.inHome) {
            EXPECT_EQ(ReadText(home / c.present), "present\n");
        }
    }
}

TEST_F(ShellRegistrationFixture, OutsideAnInstallNothingIsWritten)
{
    // A build tree has no share/applications beside its programs.
    fs::remove(share / "applications/plakora.desktop");
    // The MIME package is still in share, so the missing desktop entry alone makes this count as
    // no install.
    CoverShellRegistrationResult result = RegisterCoverShellTypes(reg);
    EXPECT_FALSE(result.fromInstall);
    EXPECT_FALSE(result.wroteEntry);
    EXPECT_FALSE(result.wroteMime);
    EXPECT_FALSE(fs::exists(home));
}

TEST_F(ShellRegistrationFixture, AnUnwritableDataFolderIsReported)
{
    // A plain file at this path makes creating folders below it fail, even for root.
    WriteText(home, "a file where the folder should be\n");
    CoverShellRegistrationResult result = RegisterCoverShellTypes(reg);
    EXPECT_FALSE(result.wroteEntry);
    EXPECT_NE(result.error, "");
}

TEST(ShellRegistration, DataFoldersFollowTheEnvironment)
{
    const char* savedHome = std::getenv("XDG_DATA_HOME");
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    // Copied because setenv may invalidate what getenv returned; afterwards the two pointers only
    // tell whether the variable was set.
    std::string keepHome = savedHome ? savedHome : "", keepDirs = savedDirs ? savedDirs : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative:/b/:", 1);
    CoverShellRegistration reg = PlakoraShellRegistration("/opt/suite/bin");
    EXPECT_EQ(reg.installShare, "/opt/suite/bin/../share");
    EXPECT_EQ(reg.dataHome, "/data/home");
    // Of the pieces /a, relative, /b/ and an empty one, only the absolute paths remain, with the
    // trailing slash kept.
    EXPECT_EQ(reg.dataDirs, (std::vector<std::string>{"/a", "/b/"}));
    // Unset or relative: the specification's defaults.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::unsetenv("XDG_DATA_DIRS");
    reg = PlakoraShellRegistration("/opt/suite/bin");
    EXPECT_EQ(reg.dataHome, GetHomeFolder() + "/.local/share");
    EXPECT_EQ(reg.dataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    savedHome ? ::setenv("XDG_DATA_HOME", keepHome.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedDirs ? ::setenv("XDG_DATA_DIRS", keepDirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
}
