// The editor as a user drives it, with the toolkit's criticals made fatal
// (G_DEBUG=fatal-criticals): a document opened from the command line, every
// menu of the menu bar opened and closed, the main dialogs opened and
// closed, and the program ended from its File menu. The keys go through the
// display server (xdotool); each step waits for the window it needs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 60000;
// The editor's start (a sanitizer build that loads the toolkit, its settings
// and the document) and its end are its longest steps: on a loaded machine
// they take minutes, though a step returns as soon as its window is there.
constexpr int kStartOrEndMs = 300000;

// Runs xdotool with args; true when it ended with 0 within limitMs.
bool XDo(const std::vector<std::string>& args, std::string* out = nullptr, int limitMs = kStepMs)
{
    ChildProcess tool;
    if (!tool.StartProgram("xdotool", args, {}))
        return false;
    int code = -1;
    const bool ended = tool.Wait(limitMs, &code);
    if (out)
        *out = tool.ErrorText();
    return ended && code == 0;
}

// The editor under test; the window searches match its windows only, so a
// window of another program on the same display never takes the keys.
pid_t g_editorPid = -1;

// Waits for a visible window of the editor named `name` and gives it the
// keyboard. xdotool's focus step fails rather than waits when the window
// cannot take the keyboard yet (a window a loaded display server has not
// made viewable, or a focus that has not arrived): the step is tried again
// until limitMs have passed.
bool FocusWindow(const std::string& name, int limitMs = kStepMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        if (XDo({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(g_editorPid), "--name", name,
                 "windowfocus", "--sync"},
                nullptr, int(left)))
            return true;
    }
}

bool Keys(const std::vector<std::string>& keys)
{
    std::vector<std::string> args{"key", "--delay", "50"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XDo(args);
}

void WriteSilenceWav(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t frames = 8000;
    out.write("RIFF", 4);
    put(36 + frames * 2, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    out.write("data", 4);
    put(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        put(0, 2);
}

} // namespace

TEST(Console, TheEditorRunsMenusAndDialogsWithoutAToolkitCritical)
{
    if (!XDo({"getmouselocation"}))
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
    ASSERT_TRUE(FocusWindow("quiet.wav", kStartOrEndMs)) << "the document's window";
    // Every menu of the bar, by its key, opened and closed again.
    for (const char* menu : {"f", "e", "v", "t", "o", "c", "n", "a", "g", "w", "h"}) {
        SCOPED_TRACE(menu);
        ASSERT_TRUE(FocusWindow("Sonavelle"));
        ASSERT_TRUE(Keys({std::string("alt+") + menu, "Escape"}));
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
        ASSERT_TRUE(Keys(d.keys));
        ASSERT_TRUE(FocusWindow(d.title));
        ASSERT_TRUE(Keys({"Escape"}));
    }
    ASSERT_TRUE(FocusWindow("Sonavelle"));
    ASSERT_TRUE(Keys({"alt+f", "x"}));
    int code = -1;
    ASSERT_TRUE(editor.Wait(kStartOrEndMs, &code)) << "the editor did not end";
    const std::string err = editor.ErrorText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("-CRITICAL"), std::string::npos) << err;
    EXPECT_EQ(err.find("Gtk-WARNING"), std::string::npos) << err;
}
