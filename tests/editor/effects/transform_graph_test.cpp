// The processing graph and the DirectX filter task over generated documents.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <mutex>

#include "com/com.h"
#include "com/server.h"
#include "effectsgraph/DXFilterTask.h"
#include "effectsgraph/TransformGraph.h"
#include "enginedevices/engine_devices.h"
#include "graph_test_support.h"
#include "graphfilters/WaveFields.h"
#include "recording_sink.h"
#include "test_effects.h"

namespace {

class ProcessingGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes must be registered before the document is made. Its samples follow
        // TestSampleValue(frame, channel), so a test can work out the expected value at any
        // position without reading the document.
        RegisterGraphTestClasses();
        doc = MakeTestDocument(4000, 2);
    }

    // Runs the task to its end the way the document does: start, poll.
    static void RunTask(CDXFilterTask& task)
    {
        ASSERT_TRUE(task.Start());
        // The outcome of the wait is not checked, because runs that are meant to fail also come
        // through here; callers judge by GetResultRange.
        task.Graph().WaitForCompletion(30000);
        EXPECT_FALSE(task.IsRunning());
    }

    CComPtr<IAudioSource> doc;
};

TEST_F(ProcessingGraph, ChainsOfEffectsGiveExactlyTheSectionProcessed)
{
    // Identity, a gain, and a gain that holds frames back behind another.
    const struct {
        const char* what;
        // The gains are powers of two, so their products are exact in float (2.0 * 0.25 = 0.5) and
        // the samples can be compared with ==.
        std::vector<std::pair<float, std::size_t>> effects; // gain, frames held back
        float gain;
    } cases[] = {
        {"no effect", {}, 1.0f},
        {"identity", {{1.0f, 0}}, 1.0f},
        {"gain", {{0.5f, 0}}, 0.5f},
        {"held back, then gain", {{2.0f, 700}, {0.25f, 0}}, 0.5f},
    };
    // 2345 - 300 = 2045 frames, an odd length that starts away from the document's beginning, so
    // an offset or a rounded block shows up.
    const CSection section(300, 2345);
    for (const auto& c : cases) {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task(c.what, doc, storage, 0xFFFF, section);
        for (auto [gain, hold] : c.effects) task.AddTransform(CTestEffect::Create(gain, hold));
        RunTask(task);
        CSection result;
        ASSERT_TRUE(task.GetResultRange(result)) << c.what;
        EXPECT_EQ(section, result);
        EXPECT_FLOAT_EQ(1.0f, task.GetProgress());
        const std::vector<float> got = ReadStorage(storage);
        ASSERT_EQ(2u * 2045, got.size()) << c.what;
        // The storage starts at the section, not at the document: its frame 0 is document frame
        // 300.
        for (long long f = 0; f < 2045; ++f)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(TestSampleValue(300 + f, ch) * c.gain, got[2 * f + ch]) << c.what << " @" << f;
    }
}

TEST_F(ProcessingGraph, EffectFiltersJoinTheChainAsTheyAre)
{
    // A gain filter (halving) from a server of its own, after a wrapped effect.
    void* server = dlopen(SV_GAIN_FILTER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, server) << dlerror();
    // Registration has to come before CoCreateInstance, which finds the filter by its CLSID. The
    // module is never unloaded, so the filter's code stays mapped while the graph uses it.
    auto reg = reinterpret_cast<PFN_DllRegisterServer>(dlsym(server, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    constexpr CLSID CLSID_TestGainFilter = MakeGuid("{644EAC9D-5CD3-4233-ACB0-4C5BD037E745}");
    CComPtr<IBaseFilter> gain;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestGainFilter, gain));

    CComPtr<IAudioSink> storage = MakeResultStorage();
    CDXFilterTask task("chain", doc, storage, 0xFFFF, CSection(10, 1010));
    // 4.0 here and 0.5 in the filter give the factor 2.0 checked below. Holding 500 of the 1000
    // frames back makes the filter receive part of its input late.
    task.AddTransform(CTestEffect::Create(4.0f, 500));
    task.AddTransform(gain);
    RunTask(task);
    CSection result;
    ASSERT_TRUE(task.GetResultRange(result));
    const std::vector<float> got = ReadStorage(storage);
    ASSERT_EQ(2000u, got.size());
    for (long long f = 0; f < 1000; ++f) ASSERT_EQ(TestSampleValue(10 + f, 1) * 2.0f, got[2 * f + 1]) << f;
}

TEST_F(ProcessingGraph, UnselectedChannelsKeepTheirAudio)
{
    CComPtr<IAudioSink> storage = MakeResultStorage();
    // Mask 2 selects channel 1 alone. That channel is delayed by the held-back frames while
    // channel 0 is not, so the checks below also prove that both are lined up again at the same
    // frame.
    CDXFilterTask task("gain", doc, storage, 2, CSection(0, 1500));
    task.AddTransform(CTestEffect::Create(0.5f, 1024));
    RunTask(task);
    CSection result;
    ASSERT_TRUE(task.GetResultRange(result));
    const std::vector<float> got = ReadStorage(storage);
    ASSERT_EQ(3000u, got.size());
    for (long long f = 0; f < 1500; ++f) {
        ASSERT_EQ(TestSampleValue(f, 0), got[2 * f]) << f;
        ASSERT_EQ(TestSampleValue(f, 1) * 0.5f, got[2 * f + 1]) << f;
    }
}

TEST_F(ProcessingGraph, NoResultAfterAbortFailureOrAnUnbuildableGraph)
{
    {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task("aborted", doc, storage, 0xFFFF, CSection(0, 4000));
        // Holds back more than the document's 4000 frames.
        task.AddTransform(CTestEffect::Create(1.0f, 100000));
        ASSERT_TRUE(task.Start());
        task.Abort();
        // Checked without a wait: after Abort returns, the task must already have stopped.
        EXPECT_FALSE(task.IsRunning());
        CSection result;
        EXPECT_FALSE(task.GetResultRange(result));
    }
    {
        auto sink = CRecordingSink::Create();
        // The sink refuses the data as a full disk would; the run still has to end by itself, but
        // without a range.
        sink->failWith = STG_E_MEDIUMFULL;
        CDXFilterTask task("refused", doc, sink, 0xFFFF, CSection(0, 4000));
        RunTask(task);
        CSection result;
        EXPECT_FALSE(task.GetResultRange(result));
    }
    {
        // An object that is neither an effect nor a filter.
        CComPtr<IAudioSink> notAnEffect = MakeResultStorage();
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task("unbuildable", doc, storage, 0xFFFF, CSection(0, 4000));
        task.AddTransform(notAnEffect);
        // Start returns true although no graph can be built from this object. The failure shows
        // only in the task not running and giving no range.
        ASSERT_TRUE(task.Start());
        EXPECT_FALSE(task.IsRunning());
        CSection result;
        EXPECT_FALSE(task.GetResultRange(result));
    }
}

// Counts what the playback device plays and tells when enough has.
class CPlayedFrames final : public CComObject<CPlayedFrames, IAnalyzer> {
public:
    HRESULT Process(LONGLONG, SAFEARRAY* block) override
    {
        std::vector<float> got = ReadFloatBlock(block);
        std::lock_guard lock(m_mutex);
        played.insert(played.end(), got.begin(), got.end());
        // Both sides count single values, not frames, so a stereo target is twice the number of
        // frames.
        if (played.size() >= target) enough.Set();
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT) override { return S_OK; }
    HRESULT GetPreferredSize(LONG*, LONG*) override { return E_NOTIMPL; }
    // Returns a copy made under the lock, so the caller can go through it while Process appends
    // more.
    std::vector<float> Played() { std::lock_guard lock(m_mutex); return played; }

    // Set it before the analyzer is added to a device, since Process reads it on every block.
    std::size_t target = 0;
    CEvent enough{false, true};

private:
    std::mutex m_mutex;
    std::vector<float> played;
};

TEST_F(ProcessingGraph, PreviewLoopsTheSectionOnTheNullDevice)
{
    ASSERT_EQ(S_OK, EngineDevicesRegisterClasses());
    // The rate belongs to the engine's devices, not to this one object, so the test sets it back
    // to 1.0 near its end.
    EngineDevicesSetClockRate(200.0);
    CComPtr<IAudioOutputDevice> device;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, device));
    auto latency = device.As<IPreviewLatency>();
    ASSERT_TRUE(latency);
    // The device's own latency, which has to be back in force after each pause and stop.
    ASSERT_EQ(S_OK, device->SetLatency(300));
    auto inForce = [&] {
        LONG ms = 0;
        latency->GetLatency(&ms);
        return ms;
    };
    auto played = CPlayedFrames::Create();
    played->target = 2 * 2 * 1000 + 2 * 500; // two and a half turns, stereo
    device->AddAnalyzer(played);

    CTransformGraph graph;
    auto effect = CTestEffect::Create(0.5f, 300);
    graph.AddTransform(effect);
    const CSection section(1000, 2000);
    ASSERT_TRUE(graph.BuildForPreview(section, doc, 0xFFFF, device));
    EXPECT_FALSE(effect->preview) << "built, not yet running";
    graph.Run();
    EXPECT_TRUE(graph.IsRunning());
    // The effect is in preview mode while the preview runs (its run started
    // in it), and out of it whenever the preview stops.
    EXPECT_TRUE(effect->preview);
    // The preview plays through a short queue so that it follows settings
    // changes quickly; playback keeps the device's own latency.
    EXPECT_LT(inForce(), 100);
    // After two and a half turns a position that simply counted on would be past the section's end
    // at 2000, so the range check that follows proves that it wraps.
    ASSERT_EQ(WAIT_OBJECT_0, played->enough.Wait(30000));

    // Building again while it plays is refused.
    EXPECT_FALSE(graph.BuildForPreview(section, doc, 0xFFFF, device));
    const std::int64_t position = graph.GetPosition();
    EXPECT_GE(position, section.m_nStart);
    EXPECT_LT(position, section.m_nEnd);

    // Pause must undo what Run changed, the short queue and the preview mode, and Resume must set
    // both again; Stop then undoes them a second time.
    graph.Pause();
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_EQ(300, inForce());
    EXPECT_FALSE(effect->preview);
    graph.Resume();
    EXPECT_TRUE(graph.IsRunning());
    EXPECT_LT(inForce(), 100);
    EXPECT_TRUE(effect->preview);
    graph.Stop();
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_EQ(300, inForce());
    EXPECT_FALSE(effect->preview);
    // Without this check the loop would pass over an empty list and prove nothing.
    ASSERT_FALSE(effect->previewAtReset.empty());
    for (bool atStart : effect->previewAtReset) EXPECT_TRUE(atStart);

    // Applied after its preview, the same effect runs in apply mode.
    {
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task("after the preview", doc, storage, 0xFFFF, section);
        task.AddTransform(effect);
        // Clears the entries left by the preview, so that only resets from the task's own run are
        // judged.
        effect->previewAtReset.clear();
        RunTask(task);
        ASSERT_FALSE(effect->previewAtReset.empty());
        for (bool atStart : effect->previewAtReset) EXPECT_FALSE(atStart);
    }
    device->RemoveAnalyzer(played);
    EngineDevicesSetClockRate(1.0);

    // What played is the section, halved, turn after turn.
    const std::vector<float> got = played->Played();
    // Only the first 5000 values are compared; more may have played before the pause. Value 2000
    // is frame 1000 of the playback, and 1000 % 1000 = 0 takes it back to document frame 1000, the
    // start of the second turn.
    for (std::size_t i = 0; i < 2 * 2500; ++i) {
        const long long frame = 1000 + static_cast<long long>(i / 2) % 1000;
        ASSERT_EQ(TestSampleValue(frame, static_cast<int>(i % 2)) * 0.5f, got[i]) << i;
    }
}

} // namespace
