#include "cd_test_env.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sndfile.h>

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
#include "win32/safearray.h"

namespace {
class CDEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(StartTestToolkit("test_cd", {.imageHandlers = true})) << "no display";
        CoInitialize();
        ASSERT_EQ(S_OK, EngineRegisterClasses());
        ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
        ASSERT_EQ(S_OK, RegisterEngineFilters());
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
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new CDEnvironment);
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

bool WriteWav(const std::string& path, int rate, int channels, long frames, const std::string& title,
              const std::string& artist)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    if (!title.empty())
        sf_set_string(f, SF_STR_TITLE, title.c_str());
    if (!artist.empty())
        sf_set_string(f, SF_STR_ARTIST, artist.c_str());
    std::vector<short> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(3000.0 * std::sin(double(i / size_t(channels)) * 0.05));
    const sf_count_t written = sf_writef_short(f, samples.data(), frames);
    sf_close(f);
    return written == frames;
}

CComPtr<IAudioData> MakeAudio(LONG rate, SHORT channels, LONGLONG frames)
{
    CComPtr<IAudioData> data;
    CoCreateInstance(CLSID_AudioData, data);
    data->SetFormat(rate, channels, 16);
    if (frames == 0)
        return data;
    CComPtr<ITempStorage> storage;
    CoCreateInstance(CLSID_TempStorage, storage);
    auto sink = storage.As<IAudioSink>();
    sink->SetFormat(rate, channels);
    sink->Begin();
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, ULONG(frames * channels));
    float* p = nullptr;
    SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
    for (LONGLONG i = 0; i < frames * channels; ++i)
        p[i] = float(0.25 * std::sin(double(i) * 0.01));
    SafeArrayUnaccessData(block);
    sink->Write(block);
    SafeArrayDestroy(block);
    sink->End();
    CComPtr<IAudioSource> source;
    storage->GetSource(&source);
    data->Append(source, 0, frames);
    return data;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
