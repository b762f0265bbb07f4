// The batch pipelines against the real engine: files converted with and
// without their own format, tags handed on, ticked and unticked effects,
// cancel in the middle of a file, and the order in which a pipeline is built.
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>

#include "batch_test_env.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "engine/engine.h"
#include "engineeffects/registration.h"

using namespace batchtest;

namespace {

// The effect classes are registered once for the whole suite, since the tests create
// CLSID_AdjustVolume and CLSID_Echo by class id. The filters, the devices and the temporary folder
// come from the global environment in batch_test_env.cpp.
class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EngineEffectsRegisterClasses(); }
};

// Takes the largest absolute sample over all channels together. No samples give 0, so a check
// against a positive level also fails on an empty or silent result.
double Peak(const std::vector<float>& s)
{
    double p = 0;
    for (float v : s) p = std::max(p, double(std::fabs(v)));
    return p;
}

// Parameter 0 is taken in decibels: the tests expect -6 to scale by 10^(-6/20), about 0.501. The
// flag is set in both cases, so a test does not depend on the default of a new entry.
std::unique_ptr<CTransformInfo> Gain(float db, bool ticked)
{
    auto info = std::make_unique<CTransformInfo>(CLSID_AdjustVolume);
    if (auto params = info->m_pTransform.As<IEffectParameters>()) params->SetParameter(0, db);
    info->m_bEnabled = ticked ? 1 : 0;
    return info;
}

// The export filter is looked up from the same extension that is stored, so the two cannot
// disagree. Rate, bits and channels are left to the caller.
void Prepare(CBatchWizDoc& doc, const std::string& out, const char* extension = "wav")
{
    doc.m_strExtension = extension;
    doc.m_pExportFilter = doc.m_engine.findExportFilter(extension);
    doc.m_strTargetFolder = out;
}

// Folders are listed as well as files, so a stray empty folder fails a comparison too. The sort is
// needed because a directory iterator gives its entries in no fixed order.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(BatchRunTest, ConvertsAMirroredTreeKeepingOrChangingTheFormat)
{
    const std::string in = NewFolder("in");
    std::filesystem::create_directories(in + "/Live");
    // One second of sound: 22050 frames at 22050 Hz must become 48000 frames at 48 kHz, which
    // makes the expected length below exact.
    WritePcm16Wav(in + "/mono.wav", 22050, 1, Sine(22050, 1, 0.5f, 441.0, 22050));
    WritePcm16Wav(in + "/Live/stereo.wav", 44100, 2, Sine(30000, 2, 0.25f));
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep format" : "48 kHz stereo 24 bits");
        const std::string out = NewFolder("out");
        CBatchWizDoc doc;
        Prepare(doc, out);
        // The three format fields below are filled in for both rounds. With keep set they must
        // have no effect: the mono file stays at 22050 Hz with one channel.
        doc.m_bKeepFormat = keep;
        doc.m_nSampleRate = 48000;
        doc.m_nBitsPerSample = 24;
        doc.m_nChannels = 2;
        AddFolderContents(nullptr, &doc.m_root, in, "*.wav", true);
        MessageRecorder boxes;
        ASSERT_TRUE(RunToEnd(doc));
        // Each round has a new target folder, so nothing exists yet and no question may be asked.
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(Names(out), (std::vector<std::string>{"Live", "Live/stereo.wav", "mono.wav"}));
        const SoundFileFacts mono = ReadSoundFile(out + "/mono.wav"), stereo = ReadSoundFile(out + "/Live/stereo.wav");
        ASSERT_TRUE(mono.ok && stereo.ok);
        if (keep) {
            EXPECT_EQ(mono.rate, 22050);
            EXPECT_EQ(mono.channels, 1);
            EXPECT_EQ(mono.frames, 22050);
            EXPECT_EQ(stereo.frames, 30000);
        } else {
            EXPECT_EQ(mono.rate, 48000);
            EXPECT_EQ(mono.channels, 2);
            EXPECT_EQ(mono.frames, 48000);
            // A partial last frame counts as a whole one: 30000 * 48000 / 44100 is 32653.06, and
            // adding 44099 before the integer division rounds it up to 32654.
            EXPECT_EQ(stereo.frames, (30000LL * 48000 + 44099) / 44100);
        }
        // The level must survive resampling and the step from one channel to two; the tolerance
        // leaves room for small changes at the peaks.
        EXPECT_NEAR(Peak(mono.samples), 0.5, 0.01);
        EXPECT_NEAR(Peak(stereo.samples), 0.25, 0.01);
    }
}

TEST_F(BatchRunTest, TagsAndTickedEffectsReachTheTarget)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    WritePcm16Wav(in + "/tagged.wav", 44100, 2, Sine(20000, 2, 0.5f), "Blue Train", "Someone");
    CBatchWizDoc doc;
    Prepare(doc, out);
    // With this gain alone the peak is 0.5 * 0.501, about 0.25. Were the unticked -20 dB applied
    // too, it would be near 0.025, far outside the tolerance of 0.005.
    doc.m_chain.AddTail(Gain(-6.0f, true));
    doc.m_chain.AddTail(Gain(-20.0f, false)); // unticked: not applied
    doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/tagged.wav"));
    MessageRecorder boxes;
    ASSERT_TRUE(RunToEnd(doc));
    const SoundFileFacts f = ReadSoundFile(out + "/tagged.wav");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.frames, 20000);
    EXPECT_NEAR(Peak(f.samples), 0.5 * std::pow(10.0, -6.0 / 20), 0.005);
    EXPECT_EQ(f.title, "Blue Train");
    EXPECT_EQ(f.artist, "Someone");
    // The intermediate store went with its export.
    EXPECT_FALSE(doc.m_root.m_children[0]->m_pTempStorage);
}

TEST_F(BatchRunTest, EffectsRunInTheConversionOrThroughAStore)
{
    // The gain runs inside the one pass; the echo's tail needs the store
    // road, and the target then holds the tail too.
    const std::string in = NewFolder("in");
    WritePcm16Wav(in + "/a.wav", 44100, 2, Sine(30000, 2, 0.5f));
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "gain and echo" : "gain");
        const std::string out = NewFolder("out");
        CBatchWizDoc doc;
        Prepare(doc, out);
        doc.m_chain.AddTail(Gain(-6.0f, true));
        // The echo keeps its default parameters, which is why the test below asks only for more
        // than 30000 frames and not for an exact length.
        if (echo) doc.m_chain.AddTail(std::make_unique<CTransformInfo>(CLSID_Echo));
        doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/a.wav"));
        MessageRecorder boxes;
        ASSERT_TRUE(RunToEnd(doc));
        // The count shows which road was taken: one pass reads, applies the gain and exports,
        // while two passes fill the store first and export from it afterwards.
        EXPECT_EQ(doc.m_root.m_children[0]->m_nPasses, echo ? 2 : 1);
        const SoundFileFacts f = ReadSoundFile(out + "/a.wav");
        ASSERT_TRUE(f.ok);
        if (echo) {
            EXPECT_GT(f.frames, 30000);
        } else {
            EXPECT_EQ(f.frames, 30000);
            EXPECT_NEAR(Peak(f.samples), 0.5 * std::pow(10.0, -6.0 / 20), 0.005);
        }
    }
}

// Tracks enter the tree as an audio source with a name instead of a file path, so this covers the
// routes that need no import filter. Each case fixes the number of passes as well as the resulting
// format.
TEST_F(BatchRunTest, CDTracksTakeDirectConvertedAndTwoPassRoutes)
{
    struct Case {
        const char* name;
        bool keep;
        bool echo;
        int passes;
    };
    // Changing the format alone adds no pass; the echo does, as it does for files.
    const Case cases[] = {
        {"direct export", true, false, 1},
        {"converted to 22.05 kHz mono in one pass", false, false, 1},
        {"through a store at 22.05 kHz mono behind an echo", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool keep = c.keep;
        const std::string out = NewFolder("out");
        CBatchWizDoc doc;
        Prepare(doc, out);
        doc.m_bKeepFormat = keep;
        doc.m_nSampleRate = 22050;
        doc.m_nChannels = 1;
        if (c.echo) doc.m_chain.AddTail(std::make_unique<CTransformInfo>(CLSID_Echo));
        // A filled store plays the part of the track: one second of stereo sine is written through
        // its sink interface, and the source it then hands out is what the entry gets.
        CComPtr<ITempStorage> s;
        CoCreateInstance(CLSID_TempStorage, nullptr, CLSCTX_INPROC_SERVER, ITempStorage::iid, s.AsVoidOut());
        s->SetFormat(44100, 2);
        auto sink = s.As<IAudioSink>();
        const auto samples = Sine(44100, 2, 0.5f);
        sink->Begin();
        // The array holds interleaved samples, so its length is frames times channels, here 44100
        // * 2 = 88200 floats.
        SAFEARRAY* b = SafeArrayCreateVector(VT_R4, 0, ULONG(samples.size()));
        void* d = nullptr;
        SafeArrayAccessData(b, &d);
        std::memcpy(d, samples.data(), samples.size() * sizeof(float));
        // The data must be released before the array is destroyed, because a SAFEARRAY that is
        // still locked refuses destruction.
        SafeArrayUnaccessData(b);
        sink->Write(b);
        SafeArrayDestroy(b);
        sink->End();
        CComPtr<IAudioSource> source;
        s->GetSource(&source);
        // The dot in the name is deliberate test data: the target must be "Mr. Blue.wav". Treating
        // everything after the dot as an extension to replace would give "Mr.wav".
        auto track = std::make_unique<CBatchTreeEntry>(source.Get(), "Mr. Blue");
        track->m_strTitle = "Mr. Blue";
        doc.m_root.m_children.push_back(std::move(track));
        // The temporary stream closes at the end of this statement, so the old file is complete
        // before the run. The recorder answers IDYES when its queue is empty, so the job goes on
        // and replaces it.
        std::ofstream(out + "/Mr. Blue.wav") << "old";
        MessageRecorder boxes;
        ASSERT_TRUE(RunToEnd(doc));
        ASSERT_EQ(boxes.shown.size(), 1u); // an existing target asks for tracks too
        EXPECT_EQ(doc.m_root.m_children[0]->m_nPasses, c.passes);
        const SoundFileFacts f = ReadSoundFile(out + "/Mr. Blue.wav");
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.rate, keep ? 44100 : 22050);
        EXPECT_EQ(f.channels, keep ? 2 : 1);
        // One second stays one second: 44100 frames when the format is kept, 22050 at the lower
        // rate. The echo's tail comes on top of that.
        if (c.echo)
            EXPECT_GT(f.frames, 22050);
        else
            EXPECT_EQ(f.frames, keep ? 44100 : 22050);
        EXPECT_EQ(f.title, "Mr. Blue");
    }
}

TEST_F(BatchRunTest, CancelLeavesNoPartialTargetAndKeepsAnOverwrittenOne)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    // A minute of sound, 2646000 frames, makes it likely that work is still going on when the
    // cancel arrives right after the first step.
    WritePcm16Wav(in + "/long.wav", 44100, 2, Sine(44100 * 60, 2, 0.5f));
    WritePcm16Wav(in + "/other.wav", 44100, 2, Sine(44100 * 60, 2, 0.5f));
    // Written once, ahead of both rounds, so the second round also depends on the first having
    // left it alone.
    std::ofstream(out + "/other.wav") << "old";
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "two passes" : "one pass");
        CBatchWizDoc doc;
        Prepare(doc, out);
        if (effects) doc.m_chain.AddTail(Gain(-6.0f, true));
        doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/other.wav"));
        doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/long.wav"));
        MessageRecorder boxes;
        ASSERT_TRUE(doc.StartProcessing());
        float total, file;
        CString name;
        ASSERT_TRUE(doc.ProcessStep(total, file, name));
        // Cancelling has to let go of the running task and of the job's store, and must not count
        // the document as finished.
        doc.CancelProcessing();
        EXPECT_FALSE(doc.m_pTask);
        EXPECT_FALSE(doc.GetCurrentJob()->m_pTempStorage);
        EXPECT_FALSE(doc.IsFinished());
        // The old target is as it was, nothing else is there.
        std::ifstream old(out + "/other.wav");
        std::string text;
        // Reads one word. A target already replaced by sound data would not start with "old".
        old >> text;
        EXPECT_EQ(text, "old");
        EXPECT_EQ(Names(out), (std::vector<std::string>{"other.wav"}));
    }
}

TEST_F(BatchRunTest, PipelinesAreBuiltInOrder)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    WritePcm16Wav(in + "/a.wav", 44100, 2, Sine(1000, 2, 0.5f));
    CBatchWizDoc doc;
    Prepare(doc, out);
    std::vector<std::string> calls;
    // The copy is taken before the hooks are replaced, and the lambdas capture it by value.
    // Calling through doc.m_engine inside them would enter the same hook again without end.
    auto real = doc.m_engine;
    doc.m_engine.create = [&, real](const CLSID& clsid, const IID& iid, void** object) {
        // Classes not named here are recorded as "other", so the exact comparisons below also fail
        // on an object nobody expected.
        calls.push_back(clsid == CLSID_FormatConverter ? "converter"
                        : clsid == CLSID_TempStorage   ? "store"
                        : clsid == CLSID_TransferTask  ? "transfer"
                        : clsid == CLSID_ChainProcessor ? "processor"
                                                        : "other");
        return real.create(clsid, iid, object);
    };
    doc.m_engine.findImportFilter = [&, real](const std::string& p) {
        calls.push_back("import filter");
        return real.findImportFilter(p);
    };
    doc.m_engine.findExportFilter = [&, real](const std::string& e) {
        calls.push_back("export filter");
        return real.findExportFilter(e);
    };
    doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/a.wav"));
    auto& job = *doc.m_root.m_children[0];
    // CreateJobTask is called directly, without StartProcessing, so the test fills in the target
    // path and the number of passes itself.
    job.m_strTargetPath = out + "/a.wav";
    job.m_nPasses = 1;
    ASSERT_TRUE(doc.CreateJobTask(job, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"import filter", "converter", "export filter"}));
    calls.clear();
    // A gain keeps the length: it runs inside the one conversion.
    doc.m_chain.AddTail(Gain(-6.0f, true));
    ASSERT_TRUE(doc.CreateJobTask(job, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"import filter", "converter", "export filter"}));
    calls.clear();
    // An echo may lengthen it: the source goes into a store first.
    doc.m_chain.AddTail(std::make_unique<CTransformInfo>(CLSID_Echo));
    ASSERT_TRUE(doc.CreateJobTask(job, 0));
    // No export filter is asked for: this pass ends in the store, which is created before the
    // import filter is even looked up.
    EXPECT_EQ(calls, (std::vector<std::string>{"store", "import filter", "converter"}));
    calls.clear();
    // Previews: a folder plays nothing.
    CBatchTreeEntry folder("F");
    // An entry made from a name alone is a folder and has no sound to play. Stopping when nothing
    // plays gives S_FALSE, which is still a success code.
    EXPECT_EQ(doc.StartPreview(&folder), E_INVALIDARG);
    EXPECT_EQ(doc.StopPreview(), S_FALSE);
}
