/*
 * Sets up the cleaning wizard tests and gives them their fixture audio, capture and synchronous
 * tasks. The environment's hooks register the engine's classes once the toolkit is up, create one
 * null output device for the previews, and let go of it before the toolkit stops. For each page
 * test, SetUp builds a wizard document and a shown frame, and TearDown takes them apart in the
 * order pages, frame, document. Meanwhile ModalTasks replaces the program's modal task runner, so
 * a task has stopped by the time the runner returns.
 */
#include "cleaning_test_env.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "com/com.h"
#include "com/server.h"
#include "appui/window_control.h"
#include "controls/controls.h"
#include "directshow/filter_graph.h"
#include "engine/engine.h"
#include "engine/engine_guids.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/engine_devices.h"
#include "enginefilters/engine_filters.h"
#include "engineeffects/registration.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "graphfilters/BrannocModule.h"
#include "testsupport/audio_markers.h"
#include "testsupport/audio_samples.h"
#include "testsupport/test_home.h"
#include "testsupport/toolkit.h"
#include "win32/bstr.h"
#include "win32/profile.h"
#include "win32/safearray.h"

namespace cleantest {

namespace {

CComPtr<IAudioOutputDevice>& Device()
{
    static CComPtr<IAudioOutputDevice> device;
    return device;
}

// A failed ASSERT returns from this function at once, so the later steps are skipped and no device
// provider is set.
void RegisterCleaningParts()
{
    CoInitialize();
    ASSERT_EQ(S_OK, EngineRegisterClasses());
    ASSERT_EQ(S_OK, EngineFiltersRegisterClasses());
    ASSERT_EQ(S_OK, RegisterEngineFilters());
    ASSERT_EQ(S_OK, FilterGraphRegisterClasses());
    ASSERT_EQ(S_OK, BrannocRegisterClasses());
    EngineDevicesRegisterClasses();
    EngineEffectsRegisterClasses();
    ControlsRegisterClasses();
    InstallControlHosting();
    std::filesystem::create_directories(SvTestHome() + "/tmp");
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, Device()));
    // The lambda looks up Device() at each request instead of keeping a reference of its own, so
    // clearing the holder really drops the device.
    SetEffectPlaybackDeviceProvider([] { return Device(); });
}

// The provider goes first, so that no preview can ask for the device while its reference is being
// dropped.
void ReleasePlaybackDevice()
{
    SetEffectPlaybackDeviceProvider({});
    Device() = nullptr;
}

// Runs during static initialisation, before main. The test framework owns the environment from
// then on; the pointer exists only to force the call.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(
    new ToolkitTestEnvironment("test_effects_cleaning", {.failOnToolkitChecks = true, .imageHandlers = true},
                               {.afterStart = RegisterCleaningParts, .beforeStop = ReleasePlaybackDevice}));
int g_counter = 0;
ModalTasks* g_tasks = nullptr;

class CCaptureImpl final : public CComObject<CCaptureImpl, IAnalyzer> {
public:
    // Appends one block of interleaved samples. The array bounds are inclusive, so bounds 0 and
    // 1023 give 1024 samples; the initial 0 and -1 give none.
    HRESULT Process(LONGLONG, SAFEARRAY* block) override
    {
        float* data = nullptr;
        if (FAILED(SafeArrayAccessData(block, reinterpret_cast<void**>(&data))))
            return S_OK;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(block, 1, &lower);
        SafeArrayGetUBound(block, 1, &upper);
        // A test polls the size while playback may be appending, and an append can move the
        // vector's storage.
        std::lock_guard lock(mutex);
        samples.insert(samples.end(), data, data + (upper - lower + 1));
        SafeArrayUnaccessData(block);
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetPreferredSize(LONG*, LONG*) override { return E_NOTIMPL; }
    std::mutex mutex;
    std::vector<float> samples;
};

} // namespace

CComPtr<IAudioOutputDevice> TestDevice() { return Device(); }

CComPtr<IAnalyzer> MakeCapture() { return CComPtr<IAnalyzer>(CCaptureImpl::Create().Get()); }

// The pointer must come from MakeCapture, as the cast is unchecked. The copy is made while the
// lock is still held.
std::vector<float> Captured(IAnalyzer* capture)
{
    auto* c = static_cast<CCaptureImpl*>(capture);
    std::lock_guard lock(c->mutex);
    return c->samples;
}

// Counts single values, not frames: one stereo frame adds two.
std::size_t CapturedSamples(IAnalyzer* capture)
{
    auto* c = static_cast<CCaptureImpl*>(capture);
    std::lock_guard lock(c->mutex);
    return c->samples.size();
}

std::string NewFolder(const std::string& name)
{
    const std::string f = SvTestHome() + "/c" + std::to_string(++g_counter) + "/" + name;
    std::filesystem::create_directories(f);
    return f;
}

std::vector<float> BurstRecording(std::size_t burstFrames, std::size_t gapFrames, unsigned seed)
{
    // Three bursts have four gaps around them: 11025 and 4410 frames give 33075 + 17640 = 50715
    // frames, twice as many values.
    const std::size_t total = 3 * burstFrames + 4 * gapFrames;
    std::vector<float> out(total * 2);
    std::mt19937 rng(seed);
    std::normal_distribution<float> hiss(0.0f, 0.003f);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = hiss(rng);
    for (int b = 0; b < 3; ++b) {
        // With those lengths the bursts start at frames 4410, 19845 and 35280.
        const std::size_t start = gapFrames + std::size_t(b) * (burstFrames + gapFrames);
        const double hz = 330.0 * (b + 1);
        for (std::size_t f = 0; f < burstFrames; ++f)
            for (int c = 0; c < 2; ++c)
                out[(start + f) * 2 + std::size_t(c)] += 0.4f * float(std::sin(2 * M_PI * hz * double(f) / 44100.0));
        // Clicks: single-sample spikes.
        for (std::size_t k = 1; k < 6; ++k) {
            // Five clicks a burst, at its sixths; a burst of 4410 frames has them at offsets 735,
            // 1470 and so on. The channels get opposite signs.
            const std::size_t at = start + k * burstFrames / 6;
            out[at * 2] += 0.8f;
            out[at * 2 + 1] -= 0.8f;
        }
    }
    return out;
}

std::size_t CountClicks(const std::vector<float>& samples, int channels, float step)
{
    std::size_t n = 0;
    const std::size_t ch = std::size_t(channels);
    // Compares within one channel, starting at the second frame. A lone spike counts twice per
    // channel, on its way up and down.
    for (std::size_t i = ch; i < samples.size(); ++i)
        if (std::fabs(samples[i] - samples[i - ch]) > step)
            ++n;
    return n;
}

ModalTasks::ModalTasks()
{
    g_tasks = this;
    previous = SetModalTaskRunner([](IAudioTask& task) -> INT_PTR {
        // Takes the 0-based number of this run, then counts it, even if the task fails to start.
        // With cancelFrom 2, runs 0 and 1 finish and the third is aborted.
        const int run = g_tasks->runs++;
        if (!task.Start())
            return IDOK;
        if (g_tasks->cancelFrom >= 0 && run >= g_tasks->cancelFrom) {
            task.Abort();
            return IDCANCEL;
        }
        WaitForTaskToStop(task);
        return IDOK;
    });
}

// The runner reads g_tasks, so it is replaced before the pointer is cleared.
ModalTasks::~ModalTasks()
{
    SetModalTaskRunner(previous);
    g_tasks = nullptr;
}

void Fill(CAudioDoc& doc, const std::vector<float>& samples, int rate, int channels)
{
    auto source = SourceOf(StorageWith(samples, rate, SHORT(channels), 32, 44100));
    ASSERT_TRUE(source);
    ASSERT_TRUE(doc.LoadFromSource(source));
}

void AddRegion(CAudioDoc& doc, const std::string& name, long long start, long long length)
{
    AddMarker(doc.GetAudioData(), CLSID_RegionAnchor, name.c_str(), start, length);
}

void AddLabel(CAudioDoc& doc, const std::string& name, long long position)
{
    AddMarker(doc.GetAudioData(), CLSID_LabelAnchor, name.c_str(), position);
}

std::vector<float> ReadAll(IUnknown* object) { return ReadAllSamples(object, 65536); }

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    return WaitForCondition(cond, timeoutMs);
}

void CleaningPageTest::SetUp()
{
    doc.reset(CCleaningWizDoc::CreateOrNull());
    ASSERT_TRUE(doc);
    doc->GetAudioData()->SetFormat(44100, 2, 16);
    doc->m_pWizardSettings = &doc->m_settings;
    frame = new wxFrame(nullptr, wxID_ANY, "cleaning pages", wxDefaultPosition, wxSize(1000, 700));
    frame->Show();
}

// Also runs after a SetUp that failed, hence the null checks. Destroy only schedules the frame's
// deletion; processing the pending events carries it out while the document still exists.
void CleaningPageTest::TearDown()
{
    ReleasePages();
    if (frame)
        frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    if (doc) {
        doc->m_settings.m_transforms.clear();
        doc->m_pWizardSettings = nullptr;
    }
    doc.reset();
}

} // namespace cleantest
