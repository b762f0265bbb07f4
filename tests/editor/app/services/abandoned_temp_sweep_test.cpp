/*
 * A forked child starts a save and exits before finishing it, once in a folder that the recent
 * files name and once in one that they don't. FoldersOf turns the recent paths into the folder
 * list, Start takes that list, and Wait gives the number of files removed. Only the leftover in
 * the known folder may disappear.
 */
#include "appservices/abandoned_temp_sweep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "win32/save_temp.h"

namespace fs = std::filesystem;

namespace {

// A child process starts a save into `folder` and dies before finishing it;
// the path of the temporary it leaves.
std::string AbandonSave(const fs::path& folder)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ExclusiveTempFile f = CreateSaveTempFile(folder.string(), ".take.wav.");
        const bool ok = f && ::write(pipeFds[1], f.path.data(), f.path.size()) == static_cast<ssize_t>(f.path.size());
        // _exit runs no destructors or exit handlers, so the temporary stays on disk as after a
        // sudden death, and the child never goes on into the remaining tests.
        _exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string path(4096, '\0');
    // The parent has closed its write end by now, so a child that fails before writing gives end
    // of file instead of a read that never returns.
    const ssize_t n = child > 0 ? ::read(pipeFds[0], path.data(), path.size()) : -1;
    ::close(pipeFds[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
}

} // namespace

TEST(AbandonedTempSweep, RemovesDeadSavesInTheKnownFoldersOnly)
{
    const fs::path root = fs::path(::testing::TempDir()) / ("sweep-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path known = root / "known";
    const fs::path other = root / "other";
    fs::create_directories(known);
    fs::create_directories(other);

    const std::string inKnown = AbandonSave(known);
    const std::string inOther = AbandonSave(other);
    ASSERT_FALSE(inKnown.empty());
    ASSERT_FALSE(inOther.empty());
    std::ofstream(known / "song.wav") << "RIFF";

    // The recent files name the known folder twice and a folder that is gone.
    const std::vector<std::string> folders = CAbandonedTempSweep::FoldersOf(
        {(known / "song.wav").string(), (known / "b.wav").string(), (root / "gone" / "c.wav").string()});
    // The three paths have two distinct parent folders, known and gone.
    ASSERT_EQ(folders.size(), 2u);

    CAbandonedTempSweep sweep;
    sweep.Start(folders);
    // Wait must come before the file checks, as Start alone doesn't promise that the sweep is
    // done.
    EXPECT_EQ(1, sweep.Wait());
    EXPECT_FALSE(fs::exists(inKnown));
    EXPECT_TRUE(fs::exists(inOther)) << "a folder the editor does not know is left alone";
    EXPECT_TRUE(fs::exists(known / "song.wav"));
    EXPECT_EQ(0, sweep.Stop()) << "stopping a finished sweep is harmless";
    fs::remove_all(root);
}
