// The cover designer as a user drives it, with the toolkit's criticals made
// fatal (G_DEBUG=fatal-criticals): a cover opened from the command line,
// every menu of the menu bar opened and closed, the main dialogs opened and
// closed, and the program ended from its File menu. The keys go through the
// display server (xdotool) into the program's own windows; each step waits
// for the window it needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/child_process.h"
#include "testsupport/display_keys.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

TEST(Console, PlakoraRunsMenusAndDialogsWithoutAToolkitCritical)
{
    if (!DisplayReachable())
        GTEST_SKIP() << "xdotool cannot reach the display";
    const char* source = std::getenv("SV_SOURCE_DIR");
    const char* binary = std::getenv("SV_BINARY_DIR");
    ASSERT_TRUE(source && binary) << "run through CTest";
    const std::string home = SvTestHome() + "/plakora-console";
    fs::remove_all(home);
    fs::create_directories(home + "/run");
    fs::create_directories(home + "/data");
    fs::permissions(home + "/run", fs::perms::owner_all);
    const std::string cover = home + "/console.cover";
    fs::copy_file(fs::path(source) / "tests/cover/corpus/new_cd.cover", cover);

    const std::map<std::string, std::string> env = {
        {"G_DEBUG", "fatal-criticals"}, {"XDG_RUNTIME_DIR", home + "/run"}, {"XDG_DATA_HOME", home + "/data"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    ChildProcess plakora;
    ASSERT_TRUE(plakora.StartProgram(std::string(binary) + "/bin/plakora", {cover}, env));
    const pid_t pid = plakora.Pid();
    ASSERT_TRUE(FocusWindowOf(pid, "console.cover", kProgramStartOrEndMs)) << "the cover's window";
    // Every menu of the bar, by its key, opened and closed again.
    for (const char* menu : {"f", "e", "v", "d", "a", "h"}) {
        SCOPED_TRACE(menu);
        ASSERT_TRUE(FocusWindowOf(pid, "Plakora"));
        ASSERT_TRUE(TypeKeys({std::string("alt+") + menu, "Escape"}));
    }
    // The main dialogs: each waited for, then closed (New Cover, which has
    // only its OK button, makes a new CD cover).
    struct Dialog {
        std::vector<std::string> keys;
        const char* title;
        const char* close;
    };
    const Dialog dialogs[] = {
        {{"alt+f", "e"}, "Edit Title Information", "Escape"},
        {{"alt+f", "u"}, "Paper Setup", "Escape"},
        {{"alt+h", "a"}, "About Plakora", "Escape"},
        {{"ctrl+n"}, "New Cover", "Return"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.title);
        ASSERT_TRUE(FocusWindowOf(pid, "Plakora"));
        ASSERT_TRUE(TypeKeys(d.keys));
        ASSERT_TRUE(FocusWindowOf(pid, d.title));
        ASSERT_TRUE(TypeKeys({d.close}));
    }
    ASSERT_TRUE(FocusWindowOf(pid, "Plakora"));
    ASSERT_TRUE(TypeKeys({"alt+f", "x"}));
    int code = -1;
    ASSERT_TRUE(plakora.Wait(kProgramStartOrEndMs, &code)) << "Plakora did not end";
    const std::string err = plakora.ErrorText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("-CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-WARNING"), std::string::npos) << err;
}
