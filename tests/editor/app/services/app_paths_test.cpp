/*
 * The temporary folder setting, the making of unique files and the per-user folders are checked
 * against the real file system below the test home. The temporary folder is state shared by the
 * whole process, so the first test switches it away from its chosen folder again before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "appservices/app_paths.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

TEST(AppPaths, TemporaryFolderFollowsTheSetting)
{
    std::string chosen = SvTestHome() + "/chosen-temp";
    fs::create_directories(chosen);
    AppPaths::SetTempDirectory(chosen);
    EXPECT_EQ(AppPaths::GetTempDirectory(), chosen);
    AppPaths::SetTempDirectory("");
    EXPECT_NE(AppPaths::GetTempDirectory(), chosen);
    EXPECT_FALSE(AppPaths::GetTempDirectory().empty());
}

TEST(AppPaths, UniqueFileNamesAreNewPrivateFilesNeverAnsweredTwice)
{
    std::string folder = SvTestHome() + "/unique";
    fs::create_directories(folder);
    std::set<std::string> seen;
    // Even rounds leave their file in place and odd rounds delete it, so a new name must differ
    // both from files that exist and from names that have become free.
    for (int i = 0; i < 50; ++i) {
        std::string name = AppPaths::MakeUniqueFileName(folder + "/", "wav");
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(folder));
        EXPECT_EQ(fs::path(name).extension(), ".wav");
        struct stat st{};
        // lstat doesn't follow links, so a symbolic link put in place of the file would fail the
        // regular file check.
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A caller that removes its file never gets the name again.
        if (i % 2)
            fs::remove(name);
    }
    std::string defaults = AppPaths::MakeUniqueFileName();
    EXPECT_EQ(fs::path(defaults).extension(), ".tmp");
    fs::remove(defaults);
    // A folder that doesn't exist gives an empty name, so callers have to test the result before
    // opening it.
    EXPECT_TRUE(AppPaths::MakeUniqueFileName(folder + "/missing-folder", "wav").empty());
}

TEST(AppPaths, UserFoldersExist)
{
    for (const std::string& folder : {AppPaths::GetAppDataFolder(), AppPaths::GetMyMusicFolder()}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
}
