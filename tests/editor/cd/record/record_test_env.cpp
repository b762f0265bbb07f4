#include "record_test_env.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "com/com.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/test_home.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"

namespace {
class RecordEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_record", {.imageHandlers = true})) << "no display";
        CoInitialize();
        ASSERT_EQ(S_OK, EngineRegisterClasses());
        ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
        EngineDevicesRegisterClasses();
        ControlsRegisterClasses();
        std::filesystem::create_directories(SvTestHome() + "/tmp");
        WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
    }
    void TearDown() override
    {
        PumpEvents();
        StopTestToolkit();
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RecordEnvironment);
} // namespace

void PumpEvents() { PumpToolkitEvents(); }

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    return WaitForCondition(cond, timeoutMs);
}

std::string TestFolder(const std::string& name)
{
    static int counter = 0;
    const std::string folder = SvTestHome() + "/" + name + std::to_string(++counter);
    std::filesystem::create_directories(folder);
    return folder;
}
