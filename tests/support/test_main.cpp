// Shared main of every test binary: each process runs against a settings
// folder of its own, created fresh and removed afterwards, so tests never see
// the user's settings nor each other's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "testsupport/test_home.h"

// Defined (true) only in GUI test binaries; see needs_display.cpp.
bool SvTestNeedsDisplay() __attribute__((weak));

namespace {
std::string g_home;

// Whether a display server can be reached: a Wayland display, or an X
// display whose local socket exists (a remote "host:N" is taken on trust).
// Without one the toolkit ends the process with a segmentation fault, so
// GUI binaries stop first with a message that says what is missing.
bool HaveDisplay()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return true;
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) return false;
    const std::string display(x);
    if (display[0] != ':') return true;
    const std::string number = display.substr(1, display.find('.') == std::string::npos ? std::string::npos
                                                                                        : display.find('.') - 1);
    std::error_code ec;
    return std::filesystem::exists("/tmp/.X11-unix/X" + number, ec);
}
} // namespace

const std::string& SvTestHome() { return g_home; }

std::string SvEmptyTestFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(g_home) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

int main(int argc, char** argv)
{
    if (SvTestNeedsDisplay && SvTestNeedsDisplay() && !HaveDisplay()) {
        std::fprintf(stderr, "%s: these tests open windows and need a display; none is reachable "
                             "(DISPLAY=\"%s\"). Run them under Xvfb: xvfb-run -a %s\n",
                     argv[0], std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "", argv[0]);
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "sv-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
        g_home = made;
        setenv("SONAVELLE_HOME", g_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", g_home.c_str(), 1);
        // The user's data and cache folders too: presets, the temporary
        // folder's fallback and the like never land in the real ones.
        setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (g_home + "/cache").c_str(), 1);
        std::error_code ec;
        std::filesystem::create_directories(g_home + "/tmp", ec);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!g_home.empty() && std::getenv("SV_KEEP_TEST_HOME") == nullptr) {
        std::error_code ec;
        std::filesystem::remove_all(g_home, ec);
    }
    return rc;
}
