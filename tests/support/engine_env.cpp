/*
 * Brings up the toolkit and engine for GUI test programs and gives them small file helpers. The
 * environment's constructor hands the base class a hook that initialises COM, registers the
 * engine's classes and then points the temporary folder setting into the test home.
 */
#include "testsupport/engine_env.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "com/com.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "testsupport/sound_files.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace {

// Returns void because the ASSERT macros leave the function with a plain return; the first failed
// registration skips the rest.
void RegisterEngineTestParts(const EngineTestParts& parts)
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineRegisterClasses());
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    if (parts.filterLists) {
        ASSERT_EQ(S_OK, RegisterEngineFilters());
    }
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    if (parts.controls)
        ControlsRegisterClasses();
    std::filesystem::create_directories(SvTestHome() + "/tmp");
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
}

} // namespace

// The hook captures parts by copy, so it does not depend on the caller's object still existing
// when it runs.
EngineTestEnvironment::EngineTestEnvironment(const char* program, const EngineTestParts& parts)
    : ToolkitTestEnvironment(program, {.imageHandlers = true}, {.afterStart = [parts] { RegisterEngineTestParts(parts); }})
{
}

void PumpEvents() { PumpToolkitEvents(); }

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) { return WaitForCondition(cond, timeoutMs); }

std::string TestFolder(const std::string& name)
{
    // One counter serves all names, so calls for "a" and then "b" give a1 and b2.
    static int counter = 0;
    const std::string folder = SvTestHome() + "/" + name + std::to_string(++counter);
    std::filesystem::create_directories(folder);
    return folder;
}

bool WriteToneWav(const std::string& path, int rate, int channels, long frames, double amplitude,
                  const std::string& title, const std::string& artist)
{
    SNDFILE* f = CreateWavFile(path, rate, channels, SF_FORMAT_PCM_16, title, artist);
    if (!f)
        return false;
    std::vector<short> samples(size_t(frames) * size_t(channels));
    // Dividing by the channel count gives the frame number, so all channels carry the same value.
    // The step is 0.05 radians per frame, so the pitch follows the rate: about 351 Hz at 44100.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(amplitude * std::sin(double(i / size_t(channels)) * 0.05));
    const sf_count_t written = sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return written == frames;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
