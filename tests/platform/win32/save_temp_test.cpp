// Temporaries of saves killed half-way are recognised by the process that
// wrote them and removed by a later save; those of running processes, of
// other machines and other files stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testsupport/test_home.h"
#include "win32/save_temp.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// The owner tag of a save temporary ("sv-host-boot-pid-start"), from its name.
std::string TagOf(const std::string& name)
{
    const auto at = name.rfind(".sv-");
    return name.substr(at + 1, name.size() - at - 1 - 5);
}

TEST(SaveTemp, ASaveKilledHalfWayIsCleanedUpByTheNextAndNothingElse)
{
    static int runs = 0; // a repeated run gets a folder of its own
    const fs::path folder = fs::path(SvTestHome()) / ("save-temp." + std::to_string(++runs));
    fs::create_directories(folder);

    // This process has a save of its own running in the same folder (made
    // first, so the child below is seen to tag its file as its own).
    ExclusiveTempFile mine = CreateSaveTempFile(folder.string(), ".other.wav.");
    ASSERT_TRUE(mine);
    ::close(mine.fd);

    // A child process starts a save and dies without finishing it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ExclusiveTempFile f = CreateSaveTempFile(folder.string(), ".song.wav.");
        _exit(f && ::write(f.fd, "RIFF", 4) == 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string mineName = fs::path(mine.path).filename().string();
    const std::string myTag = TagOf(mineName);
    // What is not ours to judge: another machine's temporary, a user's own
    // file that merely ends in ".part", a name with a broken tag.
    // (Another machine with a writer id that runs nowhere here.)
    const std::string otherHost = ".x.wav.00.sv-" + std::string(myTag.substr(3, 8) == "ffffffff" ? "eeeeeeee" : "ffffffff") +
                                  "-" + myTag.substr(12, 8) + "-999999999-1.part";
    for (const std::string& name : {otherHost, std::string("download.part"), std::string(".a.sv-1-2.part")})
        std::ofstream(folder / name) << "keep";

    std::set<std::string> before = Names(folder);
    ASSERT_EQ(before.size(), 5u);
    EXPECT_EQ(1, RemoveAbandonedSaveTempFiles(folder.string()));
    std::set<std::string> after = Names(folder);
    EXPECT_EQ(after.size(), 4u);
    EXPECT_TRUE(after.count(mineName)) << "a running save keeps its file";
    for (const std::string& name : before) {
        if (!after.count(name)) {
            EXPECT_EQ(0u, name.find(".song.wav.")) << "only the dead child's file goes: " << name;
        }
    }
    EXPECT_FALSE(IsAbandonedSaveTempName(mineName));
}

TEST(SaveTemp, PathsForWritersThatOpenThemselvesCarryTheSameTag)
{
    const std::string a = SaveTempPath("/some/folder", ".tesquil-");
    const std::string b = SaveTempPath("/some/folder", ".tesquil-");
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, a.find("/some/folder/.tesquil-"));
    EXPECT_EQ(TagOf(fs::path(a).filename().string()), TagOf(fs::path(b).filename().string()));
    EXPECT_FALSE(IsAbandonedSaveTempName(fs::path(a).filename().string())) << "this process runs";
}

} // namespace
