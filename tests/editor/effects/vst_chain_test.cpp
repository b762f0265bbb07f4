// A chain that mixes the three kinds of effect the editor offers: an effect
// run inside the wrapper filter, a VST 2 plug-in through the VST host server
// (created by CLSID, as the editor creates it) and an effect filter from a
// server of its own, run over a section of a document by the filter task.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "com/com.h"
#include "com/server.h"
#include "common/IVSTTransform.h"
#include "effectsgraph/DXFilterTask.h"
#include "graph_test_support.h"
#include "test_effects.h"
#include "vst2/effect.h"

#if defined(SV_MORVANE_PATH) && defined(SV_VST_GAIN_PATH)

namespace {

constexpr CLSID CLSID_TestGainFilter = MakeGuid("{644EAC9D-5CD3-4233-ACB0-4C5BD037E745}");
constexpr float kFilterGain = 0.5f; // what the test gain filter does
constexpr float kVstGain = 1.5f;    // the test plug-in's gain is twice its parameter 0

// Loads a server module for good and registers its classes in this test's
// own settings store.
void RegisterServer(const char* path)
{
    void* server = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(nullptr, server) << ::dlerror();
    auto reg = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(server, "DllRegisterServer"));
    ASSERT_NE(nullptr, reg);
    ASSERT_EQ(S_OK, reg());
}

class MixedEffectChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGraphTestClasses();
        RegisterServer(SV_GAIN_FILTER_PATH);
        RegisterServer(SV_MORVANE_PATH);
        doc = MakeTestDocument(kDocFrames, 2);
    }

    // The test plug-in through the host server, its gain set to kVstGain.
    static CComPtr<IAudioTransform> MakeVstGain()
    {
        CComPtr<IVSTTransform> vst;
        if (CoCreateInstance(CLSID_VSTTransform, vst) != S_OK) return nullptr;
        if (vst->LoadVST(CComBSTR(SV_VST_GAIN_PATH)) != S_OK) return nullptr;
        IUnknown* raw = nullptr;
        if (vst->GetVSTEffect(&raw) != S_OK || !raw) return nullptr;
        auto* record = reinterpret_cast<vst2::EffectRecord*>(raw);
        record->setParameter(record, 0, kVstGain / 2.0f);
        if (record->getParameter(record, 0) != kVstGain / 2.0f) return nullptr;
        return vst.As<IAudioTransform>();
    }

    static CComPtr<IBaseFilter> MakeGainFilter()
    {
        CComPtr<IBaseFilter> filter;
        if (CoCreateInstance(CLSID_TestGainFilter, filter) != S_OK) return nullptr;
        return filter;
    }

    static constexpr long long kDocFrames = 9000;
    CComPtr<IAudioSource> doc;
};

enum class Kind { Wrapped, Vst, Filter };

TEST_F(MixedEffectChain, EveryFrameOfTheSectionGetsTheProductOfTheGains)
{
    // The plug-in runs blocks of 2048 frames: the sections end inside a block
    // so that its last frames only come out when the stream ends; the wrapped
    // effect holds frames back so that the plug-in is fed at odd moments.
    const struct {
        const char* what;
        std::vector<Kind> chain;
        DWORD mask;
        CSection section;
    } cases[] = {
        {"wrapped, plug-in, filter", {Kind::Wrapped, Kind::Vst, Kind::Filter}, 0xFFFF, CSection(250, 250 + 2 * 2048 + 777)},
        {"filter, wrapped, plug-in last", {Kind::Filter, Kind::Wrapped, Kind::Vst}, 0xFFFF, CSection(1, 1 + 3 * 2048 + 5)},
        {"right channel only", {Kind::Vst, Kind::Filter, Kind::Wrapped}, 2, CSection(4000, 4000 + 2048 + 1)},
        {"left channel only, shorter than a block", {Kind::Wrapped, Kind::Vst, Kind::Filter}, 1, CSection(8000, 8999)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IAudioSink> storage = MakeResultStorage();
        CDXFilterTask task(c.what, doc, storage, c.mask, c.section);
        std::vector<float> gains;
        for (Kind kind : c.chain) {
            switch (kind) {
            case Kind::Wrapped:
                task.AddTransform(CTestEffect::Create(0.25f, 700));
                gains.push_back(0.25f);
                break;
            case Kind::Vst: {
                CComPtr<IAudioTransform> vst = MakeVstGain();
                ASSERT_TRUE(vst);
                task.AddTransform(vst);
                gains.push_back(kVstGain);
                break;
            }
            case Kind::Filter: {
                CComPtr<IBaseFilter> filter = MakeGainFilter();
                ASSERT_TRUE(filter);
                task.AddTransform(filter);
                gains.push_back(kFilterGain);
                break;
            }
            }
        }

        ASSERT_TRUE(task.Start());
        EXPECT_EQ(EC_COMPLETE, task.Graph().WaitForCompletion(30000));
        EXPECT_FALSE(task.IsRunning());
        CSection result;
        ASSERT_TRUE(task.GetResultRange(result));
        EXPECT_EQ(c.section, result);
        EXPECT_FLOAT_EQ(1.0f, task.GetProgress());

        LONGLONG length = 0;
        ASSERT_EQ(S_OK, doc->GetLength(&length));
        EXPECT_EQ(kDocFrames, length);

        const long long frames = c.section.m_nEnd - c.section.m_nStart;
        const std::vector<float> got = ReadStorage(storage);
        ASSERT_EQ(static_cast<std::size_t>(2 * frames), got.size());
        for (long long f = 0; f < frames; ++f) {
            for (int ch = 0; ch < 2; ++ch) {
                float want = TestSampleValue(c.section.m_nStart + f, ch);
                if (c.mask & (1u << ch))
                    for (float g : gains) want *= g; // in chain order, as the effects do
                ASSERT_EQ(want, got[2 * f + ch]) << "frame " << f << " of " << frames << ", channel " << ch;
            }
        }
    }
}

} // namespace

#endif
