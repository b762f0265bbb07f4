#include "options_test_env.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "com/com.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/test_home.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"

namespace {
class OptionsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // No test reaches the user's keyring: only the keyring cases, which
        // run in a session bus of their own, have one.
        if (!std::getenv("SV_KEYRING_CHILD"))
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonavelle-test-bus", 1);
        ASSERT_TRUE(StartTestToolkit("test_options", {.imageHandlers = true})) << "no display";
        CoInitialize();
        ASSERT_EQ(S_OK, EngineRegisterClasses());
        ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
        ASSERT_EQ(S_OK, RegisterEngineFilters());
        ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
        std::filesystem::create_directories(SvTestHome() + "/tmp");
        WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
    }
    void TearDown() override
    {
        PumpEvents();
        StopTestToolkit();
    }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new OptionsEnvironment);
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

bool WriteWav(const std::string& path, int rate, int channels, long frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<short> data(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = short(2000.0 * std::sin(double(i / size_t(channels)) * 0.05));
    sf_writef_short(f, data.data(), frames);
    sf_close(f);
    return true;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
