// Item id lists and the places tree over a fixture home and mount list.
#include <filesystem>

#include <gtest/gtest.h>

#include "options/NameSpaceItem.h"
#include "options_test_env.h"
#include "win32/places.h"

using namespace sv::places;

namespace {

class Places : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestFolder("home");
        for (const char* f : {"Music", "Documents"})
            std::filesystem::create_directories(home + "/" + f);
        media = TestFolder("media");
        old = SetPlacesProvider([this] {
            PlacesSource s;
            s.home = home;
            s.userDirsText = "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
            s.mounts = {{media, "Stick"}};
            return s;
        });
    }
    void TearDown() override { SetPlacesProvider(old); }
    std::string home, media;
    PlacesProvider old;
};

} // namespace

TEST(NameSpaceItem, ListOperationsKeepTheLayoutAndTheRootStaysTheRoot)
{
    CNameSpaceItem root;
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_EQ(CNameSpaceItem::GetSize(root), 2u);
    EXPECT_EQ(CNameSpaceItem::GetDepth(root), 0);
    root.RemoveLast();
    EXPECT_TRUE(root.IsEmpty());

    CNameSpaceItem a = CNameSpaceItem::FromNames({"/home/u", "Music", "Live"});
    EXPECT_EQ(CNameSpaceItem::GetDepth(a), 3);
    EXPECT_EQ(CNameSpaceItem::GetSize(a), 2u + (2 + 7) + (2 + 5) + (2 + 4));
    CNameSpaceItem b = CNameSpaceItem::FromNames({"/home/u"});
    CNameSpaceItem tail = CNameSpaceItem::FromNames({"Music", "Live"});
    b.Append(tail);
    EXPECT_TRUE(CNameSpaceItem::IsEqual(a, b));
    b.RemoveLast();
    EXPECT_FALSE(CNameSpaceItem::IsEqual(a, b));
    EXPECT_EQ(b.GetNames(), (std::vector<std::string>{"/home/u", "Music"}));
    // A list that is a prefix of another is not equal to it; nulls only to nulls.
    EXPECT_FALSE(CNameSpaceItem::IsEqual(b, a));
    EXPECT_TRUE(CNameSpaceItem::IsEqual(nullptr, nullptr));
    EXPECT_FALSE(CNameSpaceItem::IsEqual(a, nullptr));
    // GetNext walks the items and ends after the last.
    LPCITEMIDLIST second = CNameSpaceItem::GetNext(a);
    ASSERT_TRUE(second);
    EXPECT_EQ(ItemIdListNames(second).front(), "Music");
    EXPECT_EQ(CNameSpaceItem::GetNext(CNameSpaceItem::GetNext(second)), nullptr);
    // Assigning an item its own list keeps it.
    a.Assign(a.Get());
    EXPECT_EQ(CNameSpaceItem::GetDepth(a), 3);
}

TEST(PlacesText, UserFoldersSkipHomeRelativeAndEscapingEntries)
{
    const std::string text = "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_X_DIR=\"relative\"\n"
                             "XDG_BAD_DIR=\"$HOME/../etc\"\nXDG_PUBLICSHARE_DIR=\"/srv/share/\"\nNOT_A_DIR=\"/x\"\n";
    EXPECT_EQ(UserFoldersFromText(text, "/home/u"), (std::vector<std::string>{"/home/u/Music", "/srv/share"}));
}

TEST_F(Places, PathsMapBothWaysByTheLongestPrefix)
{
    struct Case {
        std::string path;
        std::vector<std::string> names;
    } cases[] = {
        {home + "/Music/Live/2020", {home + "/Music", "Live", "2020"}},
        {home + "/Other", {home, "Other"}},
        {media + "/a/b/c", {kComputerItem, media, "a", "b", "c"}},
        {"/usr/share", {kComputerItem, "/", "usr", "share"}},
        {"/", {kComputerItem, "/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceForPath(c.path), c.names) << c.path;
        EXPECT_EQ(PlacePath(c.names), c.path) << c.path;
    }
    EXPECT_TRUE(PlaceForPath("relative/path").empty());
    // Lists that name no folder on the disk.
    EXPECT_EQ(PlacePath({}), "");
    EXPECT_EQ(PlacePath({kComputerItem}), "");
    EXPECT_EQ(PlacePath({home, ".."}), "");
    EXPECT_EQ(PlacePath({home, "a/b"}), "");
    EXPECT_EQ(PlacePath({"nowhere"}), "");
}

TEST_F(Places, DesktopAndComputerListTheirFoldersInOrder)
{
    std::vector<std::string> names, shown;
    for (const PlaceChild& c : DesktopChildren()) {
        names.push_back(c.name);
        shown.push_back(c.displayName);
    }
    // The videos folder does not exist and the desktop entry is the home.
    EXPECT_EQ(names, (std::vector<std::string>{home, home + "/Music", home + "/Documents", kComputerItem}));
    EXPECT_EQ(shown, (std::vector<std::string>{"Home", "Music", "Documents", "Computer"}));
    const std::vector<PlaceChild> computer = ComputerChildren();
    ASSERT_EQ(computer.size(), 2u);
    EXPECT_EQ(computer[0].name, "/");
    EXPECT_EQ(computer[1].name, media);
    EXPECT_EQ(computer[1].displayName, "Stick");
    EXPECT_EQ(computer[1].kind, PlaceKind::Volume);
}

TEST_F(Places, EnumerationSortsSkipsHiddenFollowsLinksAndReportsErrors)
{
    const std::string dir = TestFolder("enum");
    for (const char* f : {"b.wav", "A.wav", ".hidden.wav", "c"})
        WriteText(dir + "/" + f, "x");
    std::filesystem::create_directories(dir + "/Zeta");
    std::filesystem::create_directories(dir + "/.git");
    std::filesystem::create_directory_symlink(dir + "/Zeta", dir + "/link");
    std::vector<std::string> got;
    std::vector<bool> folders;
    EnumerateOptions options;
    options.batchSize = 2;
    int batches = 0;
    ASSERT_TRUE(EnumeratePlace(PlaceForPath(dir), options, [&](std::vector<PlaceChild>& b) {
        ++batches;
        for (const PlaceChild& c : b) {
            got.push_back(c.name);
            folders.push_back(c.IsFolder());
        }
        return true;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"A.wav", "b.wav", "c", "link", "Zeta"}));
    EXPECT_EQ(folders, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(batches, 3);

    std::string error;
    EXPECT_FALSE(EnumeratePlace(PlaceForPath(dir + "/missing"), options, [](auto&) { return true; }, &error));
    EXPECT_FALSE(error.empty());
}
