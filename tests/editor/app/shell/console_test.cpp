// The editor as a user drives it, with the toolkit's criticals made fatal
// (G_DEBUG=fatal-criticals): a document opened from the command line, every
// menu of the menu bar opened and closed, the main dialogs opened and
// closed, and the program ended from its File menu. The keys go through the
// display server (xdotool); each step waits for the window it needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/child_process.h"
#include "testsupport/display_keys.h"
#include "testsupport/test_home.h"
#include "testsupport/wav_file.h"
#include "win32/profile.h"

namespace fs = std::filesystem;

namespace {

// The editor under test; the window searches match its windows only, so a
// window of another program on the same display never takes the keys.
pid_t g_editorPid = -1;

// Waits for a visible window of the editor named `name` and gives it the
// keyboard.
bool FocusWindow(const std::string& name, int limitMs = kDisplayStepMs)
{
    return FocusWindowOf(g_editorPid, name, limitMs);
}

// Half a second of 16-bit mono silence at 8 kHz.
void WriteSilenceWav(const std::string& path) { svtest::WriteWavFile(path, std::vector<std::int16_t>(8000), 1, 8000); }

} // namespace

TEST(Console, TheEditorRunsMenusAndDialogsWithoutAToolkitCritical)
{
    if (!DisplayReachable())
        GTEST_SKIP() << "xdotool cannot reach the display";
    const std::string run = SvTestHome() + "/console-run", tmp = SvTestHome() + "/console-tmp";
    fs::remove_all(run);
    fs::remove_all(tmp);
    fs::create_directories(run);
    fs::create_directories(tmp);
    fs::permissions(run, fs::perms::owner_all);
    const std::string wav = tmp + "/quiet.wav";
    WriteSilenceWav(wav);
    SetRegistryKey("Veltrane");
    SetProfileName("Sonavelle 5");
    WriteProfileInt("General", "EnableStartupDialog", 0);

    std::map<std::string, std::string> env = {
        {"G_DEBUG", "fatal-criticals"}, {"SONAVELLE_NO_SPLASH", "1"}, {"XDG_RUNTIME_DIR", run}, {"TMPDIR", tmp},
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    ChildProcess editor;
    ASSERT_TRUE(editor.Start({wav}, env));
    g_editorPid = editor.Pid();
    ASSERT_TRUE(FocusWindow("quiet.wav", kProgramStartOrEndMs)) << "the document's window";
    // Every menu of the bar, by its key, opened and closed again.
    for (const char* menu : {"f", "e", "v", "t", "o", "c", "n", "a", "g", "w", "h"}) {
        SCOPED_TRACE(menu);
        ASSERT_TRUE(FocusWindow("Sonavelle"));
        ASSERT_TRUE(TypeKeys({std::string("alt+") + menu, "Escape"}));
    }
    // The main dialogs: each waited for, then closed with Escape.
    struct Dialog {
        std::vector<std::string> keys;
        const char* title;
    };
    const Dialog dialogs[] = {
        {{"alt+e", "p"}, "Preferences"},
        {{"alt+h", "a"}, "About Sonavelle"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.title);
        ASSERT_TRUE(FocusWindow("Sonavelle"));
        ASSERT_TRUE(TypeKeys(d.keys));
        ASSERT_TRUE(FocusWindow(d.title));
        ASSERT_TRUE(TypeKeys({"Escape"}));
    }
    ASSERT_TRUE(FocusWindow("Sonavelle"));
    ASSERT_TRUE(TypeKeys({"alt+f", "x"}));
    int code = -1;
    ASSERT_TRUE(editor.Wait(kProgramStartOrEndMs, &code)) << "the editor did not end";
    const std::string err = editor.ErrorText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("-CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-WARNING"), std::string::npos) << err;
}
