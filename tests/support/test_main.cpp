// Shared main of every test binary: each process runs against a settings
// folder of its own, created fresh and removed afterwards, so tests never see
// the user's settings nor each other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "testsupport/test_home.h"

namespace {
std::string g_home;
}

const std::string& SvTestHome() { return g_home; }

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sv-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
        g_home = made;
        setenv("SONAVELLE_HOME", g_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", g_home.c_str(), 1);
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
