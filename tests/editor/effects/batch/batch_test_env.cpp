#include "batch_test_env.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "com/com.h"
#include "engine/engine.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "framework/msgbox.h"
#include "testsupport/test_home.h"
#include "testsupport/toolkit.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace batchtest {

namespace {
void RegisterBatchParts()
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    EngineDevicesRegisterClasses();
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
}

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ToolkitTestEnvironment(
    "test_effects_batch", {.failOnToolkitChecks = true, .imageHandlers = true}, {.afterStart = RegisterBatchParts}));
int g_counter = 0;
} // namespace

std::string NewFolder(const std::string& name)
{
    const std::string f = SvTestHome() + "/t" + std::to_string(++g_counter) + "/" + name;
    std::filesystem::create_directories(f);
    return f;
}

void WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples,
              const std::string& title, const std::string& artist)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    if (!title.empty()) sf_set_string(f, SF_STR_TITLE, title.c_str());
    if (!artist.empty()) sf_set_string(f, SF_STR_ARTIST, artist.c_str());
    sf_writef_float(f, samples.data(), sf_count_t(samples.size() / std::size_t(channels)));
    sf_close(f);
}

std::vector<float> Sine(std::size_t frames, int channels, float level, double hz, int rate)
{
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] = level * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

FileFacts ReadFile(const std::string& path)
{
    FileFacts facts;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return facts;
    facts.ok = true;
    facts.rate = info.samplerate;
    facts.channels = info.channels;
    facts.frames = info.frames;
    facts.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(f, facts.samples.data(), info.frames);
    if (const char* t = sf_get_string(f, SF_STR_TITLE)) facts.title = t;
    if (const char* a = sf_get_string(f, SF_STR_ARTIST)) facts.artist = a;
    sf_close(f);
    return facts;
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    return WaitForCondition(cond, timeoutMs);
}

bool RunToEnd(CBatchWizDoc& doc)
{
    if (!doc.StartProcessing()) return false;
    float total = 0, file = 0;
    CString name;
    while (doc.ProcessStep(total, file, name)) {
        // Waits for the pass to end, polling as the dialog's timer does.
        if (doc.m_pTask) {
            VARIANT_BOOL running = VARIANT_TRUE;
            while (running) {
                doc.m_pTask->IsRunning(&running);
                if (running) std::this_thread::yield();
            }
        }
    }
    return doc.IsFinished();
}

} // namespace batchtest
