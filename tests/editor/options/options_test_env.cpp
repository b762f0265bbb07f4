#include "options_test_env.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {
class OptionsEnvironment : public EngineTestEnvironment {
public:
    OptionsEnvironment() : EngineTestEnvironment("test_options", {.filterLists = true, .controls = false}) {}
    void SetUp() override
    {
        // No test reaches the user's keyring: only the keyring cases, which
        // run in a session bus of their own, have one.
        if (!std::getenv("SV_KEYRING_CHILD"))
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonavelle-test-bus", 1);
        EngineTestEnvironment::SetUp();
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new OptionsEnvironment);
} // namespace
