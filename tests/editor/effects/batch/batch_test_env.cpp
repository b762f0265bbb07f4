/*
 * Sets up the engine once for the whole test program and gives the tests fresh folders, sine
 * samples and a way to run a document without its dialog. The global environment is added during
 * static initialization, so it is in place before the tests run, and it calls RegisterBatchParts
 * after its start. RunToEnd then alternates ProcessStep with waiting for the task that step left
 * in m_pTask.
 */
#include "batch_test_env.h"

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
// A failed ASSERT returns from the function, so it has to be void.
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
    // The counter keeps repeated names apart: two calls with "out" give t1/out and t2/out.
    const std::string f = SvTestHome() + "/t" + std::to_string(++g_counter) + "/" + name;
    std::filesystem::create_directories(f);
    return f;
}

std::vector<float> Sine(std::size_t frames, int channels, float level, double hz, int rate)
{
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] = level * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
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
    // The loop also ends when processing stops early, so only IsFinished tells success.
    return doc.IsFinished();
}

} // namespace batchtest
