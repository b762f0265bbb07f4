// The all-or-nothing save keeps a replaced file's mode, saves through a
// symbolic link, leaves the old file whole when the writer fails, and the
// next save removes what a killed one left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/killed_child.h"
#include "testsupport/test_home.h"
#include "win32/safe_save.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error, so callers compare with text
// that isn't empty.
std::string Content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Counts direct entries of any kind, links and folders included, so a leftover temporary raises
// the number by one.
int Entries(const fs::path& folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

} // namespace

TEST(SafeSave, KeepsTheModeAndSavesThroughALink)
{
    const fs::path folder = SvEmptyTestFolder("safe-save-link");
    fs::create_directories(folder / "real");
    const fs::path target = folder / "real" / "project.cdp";
    std::ofstream(target) << "old";
    // chmod sets the exact mode whatever the umask is, which a mode given at creation would not.
    ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
    const fs::path link = folder / "project.cdp";
    // The link's target is relative, so it must be resolved from the link's own folder and not
    // from the working directory.
    fs::create_symlink("real/project.cdp", link);

    std::string why;
    ASSERT_TRUE(SaveFileReplacing(link.string(), "new", 3, why)) << why;
    // A rename onto the link's path would have replaced the link with a plain file and left the
    // target old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ("new", Content(target));
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    // The mask also covers the set-id and sticky bits, so gaining one of those would fail as well.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1, Entries(folder / "real")) << "no temporary remains";

    // A dangling link is saved through too: its target is created.
    const fs::path dangling = folder / "later.cdp";
    fs::create_symlink("real/later.cdp", dangling);
    ASSERT_TRUE(SaveFileReplacing(dangling.string(), "x", 1, why)) << why;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ("x", Content(folder / "real" / "later.cdp"));
}

TEST(SafeSave, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const fs::path folder = SvEmptyTestFolder("safe-save-fail");
    const fs::path target = folder / "chain.aec";
    std::ofstream(target) << "old";
    std::string why;
    // This form hands the writer an open descriptor. Returning false gives up the save, and the
    // writer's text comes out in why, even though 4 bytes were already written.
    EXPECT_FALSE(SaveFileReplacing(
        target.string(),
        [](int fd, std::string& w) {
            (void)!::write(fd, "half", 4);
            w = "No space left on device";
            return false;
        },
        why));
    EXPECT_EQ("No space left on device", why);
    EXPECT_EQ("old", Content(target));
    EXPECT_EQ(1, Entries(folder));
}

TEST(SafeSave, TheNextSaveRemovesWhatAKilledSaveLeft)
{
    const fs::path folder = SvEmptyTestFolder("safe-save-killed");
    const fs::path target = folder / "cover.cover";
    std::ofstream(target) << "old";
    // ready is called from inside the writer, after the partial bytes, so the kill lands before
    // the save can finish and replace the target.
    ASSERT_TRUE(svtest::KillChildWhenReady([&](const std::function<void()>& ready) {
        std::string w;
        SaveFileReplacing(
            target.string(),
            [&](int fd, std::string&) -> bool {
                (void)!::write(fd, "partial", 7);
                ready();
                svtest::WaitToBeKilled(); // killed here, half-way through the save
            },
            w);
    }));
    // The target and one temporary make 2. This has to hold first, or the count of 1 after the
    // next save would not show a clean-up.
    EXPECT_EQ(2, Entries(folder)) << "the killed save left its temporary";
    EXPECT_EQ("old", Content(target));

    std::string why;
    ASSERT_TRUE(SaveFileReplacing(target.string(), "new", 3, why)) << why;
    EXPECT_EQ("new", Content(target));
    EXPECT_EQ(1, Entries(folder));
}
