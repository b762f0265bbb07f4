// The batch document without engine work: target names and collisions, pass
// counts, the questions before a start, folder import, insertion points, the
// progress of ProcessStep over fake jobs, CD entries from fake records.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "batch_test_env.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "engineeffects/registration.h"
#include "effectsbatch/BatchStrings.h"
#include "engine/core_task_base.h"
#include "engine/engine.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"

using namespace batchtest;

namespace {

// Checks the batch document's rules by building small entry trees by hand and comparing names,
// pass counts, messages and progress with expected values. Cases that need a run replace the
// engine: CFakeJobDoc overrides CreateJobTask to hand out CFakeJob tasks, which loop until EndJob
// lets them finish, while ExportWavTo supplies the filter and the target. Such a case calls
// StartProcessing first and then takes ProcessStep and EndJob in turn, because the next job starts
// only from a step. The suite's set-up registers the effect classes before any test creates one.
class BatchDocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EngineEffectsRegisterClasses(); }
};

std::unique_ptr<CBatchTreeEntry> File(const char* path) { return CBatchTreeEntry::MakeFile(path); }

// A short source held in a temporary storage, as an extracted CD track is.
CComPtr<IAudioSource> TrackSource(std::size_t frames = 100)
{
    CComPtr<ITempStorage> s;
    CoCreateInstance(CLSID_TempStorage, nullptr, CLSCTX_INPROC_SERVER, ITempStorage::iid, s.AsVoidOut());
    s->SetFormat(44100, 2);
    auto sink = s.As<IAudioSink>();
    // The format is set before Begin, the block goes in between Begin and End, and the source is
    // taken only after End.
    sink->Begin();
    // Samples are interleaved stereo floats, so the vector holds two values per frame: 200 for the
    // default 100 frames.
    SAFEARRAY* b = SafeArrayCreateVector(VT_R4, 0, ULONG(frames * 2));
    sink->Write(b);
    SafeArrayDestroy(b);
    sink->End();
    CComPtr<IAudioSource> source;
    s->GetSource(&source);
    return source;
}

std::unique_ptr<CBatchTreeEntry> Track(const char* title, int number = 1)
{
    // The temporary returned by TrackSource dies at the end of this statement, so the entry has to
    // hold its own reference for the source to live on.
    auto e = std::make_unique<CBatchTreeEntry>(TrackSource().Get(), title);
    // The number becomes the name when a title leaves nothing usable: number 3 with the title
    // "/.." gives "Track 3.mp3".
    e->m_nTrack = number;
    return e;
}

// A job whose progress and end the test sets.
class CFakeJob final : public CCoreTaskBase<CFakeJob> {
public:
    // Both atomics are written by the test while Run reads them in its loop.
    std::atomic<float> progress{0};
    std::atomic<bool> finish{false};
    // Needs no atomic: CreateJobTask sets it before the document receives the task, and Run reads
    // it only on its way out.
    HRESULT outcome = S_OK;

protected:
    HRESULT Run() override
    {
        // An abort ends the loop too, so a job that no test finishes can still be stopped.
        while (!finish && !IsAborting()) {
            SetProgress(progress);
            std::this_thread::yield();
        }
        // The loop may see `finish` before it has passed on the newest progress. Reporting once
        // more makes the final value the last one published; EndJob stores progress before finish
        // so that this line reads it.
        SetProgress(progress);
        return outcome;
    }
};

class CFakeJobDoc : public CBatchWizDoc {
public:
    CComPtr<ICoreTask> CreateJobTask(CBatchTreeEntry& job, int pass, HRESULT* reason) override
    {
        // Logged before the decision to fail, so a refused request is in the list as well and
        // created.size() is the one-based number of the current request.
        created.push_back({job.m_strName.utf8_string(), pass});
        // failAt = 2 refuses the second request; the default 0 matches none, since the size is at
        // least 1 here.
        if (failAt == int(created.size())) {
            if (reason) *reason = E_FAIL;
            return nullptr;
        }
        auto j = CFakeJob::Create();
        // This job is built and runs normally, and fails only through the value Run returns.
        if (failResultAt == int(created.size())) j->outcome = E_ACCESSDENIED;
        // The test keeps its own reference, through which EndJob reaches a job the document is
        // running.
        jobs.push_back(j);
        return CComPtr<ICoreTask>(j.Get());
    }
    std::vector<std::pair<std::string, int>> created;
    std::vector<CComPtr<CFakeJob>> jobs;
    int failAt = 0, failResultAt = 0;
};

// Ends the newest job and waits until its task has stopped, so that the next ProcessStep finds it
// ended and not still busy. At least one job must have been created, because back() needs an
// entry.
void EndJob(CFakeJobDoc& doc, float progress = 1.0f)
{
    auto& j = *doc.jobs.back();
    j.progress = progress;
    j.finish = true;
    ICoreTask* task = &j;
    // Starts as true so that the task is asked at least once.
    VARIANT_BOOL running = VARIANT_TRUE;
    while (running) {
        task->IsRunning(&running);
        std::this_thread::yield();
    }
}

// Jobs of `doc` write WAV files into `folder`, through a filter that needs
// no engine (the document only checks there is one).
void ExportWavTo(CBatchWizDoc& doc, const std::string& folder)
{
    CComPtr<IExportFilter> f;
    CoCreateInstance(CLSID_WavExportFilter, nullptr, CLSCTX_INPROC_SERVER, IExportFilter::iid, f.AsVoidOut());
    // The refusal test starts from these values and spoils one at a time: without a filter, or
    // with a relative folder, StartProcessing returns false.
    doc.m_pExportFilter = f;
    doc.m_strExtension = "wav";
    doc.m_strTargetFolder = folder;
}

} // namespace

// A file loses what follows its last dot, while a title is kept whole and only gets the extension
// added. Separators, ".." and control characters are dropped, but a single dot or a colon stays:
// "AC/DC: Live\Best" becomes "ACDC: LiveBest". If nothing is left, a track falls back on its
// number and a file on "Folder": "....wav" without its extension is only dots.
TEST_F(BatchDocTest, TargetNames)
{
    struct Case {
        const char* name;
        bool cd;
        const char* title;
        const char* expect;
    };
    const Case cases[] = {
        {"a file loses only its extension", false, "/in/a.b.wav", "a.b.mp3"},
        {"a file without a dot", false, "/in/noext", "noext.mp3"},
        {"a CD title keeps its dots", true, "Mr. Blue", "Mr. Blue.mp3"},
        {"separators go", true, "AC/DC: Live\\Best", "ACDC: LiveBest.mp3"},
        {"parent references go", true, "../../etc/passwd", "etcpasswd.mp3"},
        {"control characters go", true, "Tab\tand\nnewline", "Tabandnewline.mp3"},
        {"an empty title is the track's number", true, "/..", "Track 3.mp3"},
        {"a hidden-file name of only dots", false, "/in/....wav", "Folder.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = c.cd ? Track(c.title, 3) : File(c.title);
        EXPECT_EQ(TargetFileName(*e, "mp3").utf8_string(), c.expect);
    }
}

// Collisions are judged on the target path without regard to case and numbered in tree order,
// while each name keeps its own spelling: Song, then "song (2)", then "SONG (3)". The source
// extension plays no part, since all three become .wav.
TEST_F(BatchDocTest, JobListMirrorsFoldersAndTellsCollisionsApart)
{
    CBatchWizDoc doc;
    doc.m_strExtension = "wav";
    doc.m_root.m_children.push_back(File("/in/Song.flac"));
    doc.m_root.m_children.push_back(File("/in/other/song.wav")); // same target ignoring case
    doc.m_root.m_children.push_back(File("/in/SONG.ogg"));
    // A folder name is used whole, so the ".2" in "Live v1.2" is not cut off as an extension.
    auto live = std::make_unique<CBatchTreeEntry>("Live v1.2");
    live->m_children.push_back(File("/in/Live/a.b.wav"));
    doc.m_root.m_children.push_back(std::move(live));
    std::vector<CBatchTreeEntry*> jobs;
    ASSERT_TRUE(doc.BuildJobList(jobs, nullptr, "/out", false));
    std::vector<std::string> targets;
    // The target path is stored in the tree entry itself, and the job list only points at the
    // entries.
    for (auto* j : jobs) targets.push_back(j->m_strTargetPath.utf8_string());
    EXPECT_EQ(targets, (std::vector<std::string>{"/out/Song.wav", "/out/song (2).wav", "/out/SONG (3).wav",
                                                 "/out/Live v1.2/a.b.wav"}));
}

TEST_F(BatchDocTest, PassCountsCountTickedEffectsOnly)
{
    // Effects that keep the length run inside the one conversion pass; any
    // ticked effect that may change it needs a store first.
    struct Case {
        bool cd;
        std::vector<CLSID> effects;
        bool ticked; // whether the entries are ticked
        bool keep;
        // The count does not grow with the number of effects: AdjustVolume with TimeStretch needs
        // 2 passes, not 3, because one store serves the whole chain. Keeping the format or not
        // makes no difference to it either, as the two ticked Echo rows show.
        int passes;
    };
    const Case cases[] = {
        {false, {}, true, true, 1},
        {false, {CLSID_AdjustVolume}, true, true, 1},
        {false, {CLSID_Echo}, true, true, 2},
        {false, {CLSID_Echo}, false, true, 1},
        {false, {CLSID_Echo}, true, false, 2},
        {false, {CLSID_AdjustVolume, CLSID_Equalizer}, true, false, 1},
        {false, {CLSID_AdjustVolume, CLSID_TimeStretch}, true, true, 2},
        {true, {}, true, true, 1},
        {true, {}, true, false, 1},
        {true, {CLSID_AdjustVolume}, true, true, 1},
        {true, {CLSID_Reverb}, true, true, 2},
        {true, {CLSID_Reverb}, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cd " << c.cd << " effects " << c.effects.size() << " ticked " << c.ticked
                                        << " keep " << c.keep << " passes " << c.passes);
        CBatchWizDoc doc;
        doc.m_bKeepFormat = c.keep;
        for (const CLSID& clsid : c.effects) {
            auto info = std::make_unique<CTransformInfo>(clsid);
            // An effect that is in the chain but not ticked must not cost a pass: the unticked
            // Echo row expects 1.
            info->m_bEnabled = c.ticked ? 1 : 0;
            doc.m_chain.AddTail(std::move(info));
        }
        // The entry is a temporary that lives until the call has returned, so the reference passed
        // to PassCount stays valid.
        EXPECT_EQ(doc.PassCount(*(c.cd ? Track("t") : File("/in/x.wav"))), c.passes);
    }
}

TEST_F(BatchDocTest, EffectsCountedAsKeepingTheLengthDoSo)
{
    // Every class the batch runs inside the conversion gives back as many
    // frames as it was given over a run, its flush included; an echo does
    // not (that is why it goes through a store).
    const CLSID all[] = {CLSID_AdjustVolume, CLSID_VolumeCurve, CLSID_Fades, CLSID_ChannelMixer,
                         CLSID_DynamicProcessor, CLSID_Limiter, CLSID_MultibandCompressor, CLSID_Distortion,
                         CLSID_Equalizer, CLSID_StereoEnhancer, CLSID_PhonoFilter, CLSID_SignalGenerator,
                         CLSID_TimeStretch, CLSID_Transpose, CLSID_Harmonizer, CLSID_Echo, CLSID_Reverb,
                         CLSID_ConvolutionReverb, CLSID_Chorus, CLSID_Flanger, CLSID_NoiseReduction,
                         CLSID_ClickFilter, CLSID_Declipper, CLSID_HighFrequencyRebirth};
    // Counts the classes really measured. Without it, an EffectKeepsLength that always said no
    // would skip every round and the loop would prove nothing.
    int keeping = 0;
    for (const CLSID& clsid : all) {
        if (!EffectKeepsLength(clsid)) continue;
        ++keeping;
        CComPtr<IAudioTransform> effect;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IAudioTransform::iid, effect.AsVoidOut()));
        BSTR name = nullptr;
        effect->GetName(&name);
        // The trace keeps its own copy of the text, so the BSTR can be freed on the next line. A
        // null name shows as "?".
        SCOPED_TRACE(name ? BstrToUtf8(name) : std::string("?"));
        SysFreeString(name);
        // Four blocks of 7000 frames make 28000. As 7000 is no power of two, an effect that works
        // in blocks of such a size has a rest left over for Flush.
        constexpr LONG kBlock = 7000, kBlocks = 4;
        ASSERT_EQ(S_OK, effect->SetFormat(44100, 2));
        // The section covers the whole run and is set, like the format, before Reset; Flush comes
        // only after the last block.
        effect->SetSection(0, kBlock * kBlocks);
        ASSERT_EQ(S_OK, effect->Reset());
        LONGLONG out = 0;
        for (int b = 0; b < kBlocks; ++b) {
            SAFEARRAY* in = SafeArrayCreateVector(VT_R4, 0, kBlock * 2);
            float* d = nullptr;
            SafeArrayAccessData(in, reinterpret_cast<void**>(&d));
            // A repeatable test signal within plus and minus 0.3: the remainder runs from 0 to
            // 100, less 50 and divided by 50 gives -1 to 1. For i = 1 and b = 0 it is 37, so (37 -
            // 50) / 50 * 0.3 = -0.078.
            for (LONG i = 0; i < kBlock * 2; ++i) d[i] = 0.3f * float((i * 37 + b) % 101 - 50) / 50.0f;
            SafeArrayUnaccessData(in);
            SAFEARRAY* o = nullptr;
            ASSERT_EQ(S_OK, effect->Process(in, &o));
            // No output array counts as a block of unchanged length, 14000 values or 7000 frames.
            // An array that is returned may hold fewer, when the effect keeps frames back.
            out += (o ? LONGLONG(SafeArrayGetTotalCount(o)) : LONGLONG(kBlock) * 2) / 2;
            if (o) SafeArrayDestroy(o);
            SafeArrayDestroy(in);
        }
        SAFEARRAY* tail = nullptr;
        ASSERT_EQ(S_OK, effect->Flush(&tail));
        if (tail) {
            out += LONGLONG(SafeArrayGetTotalCount(tail)) / 2;
            SafeArrayDestroy(tail);
        }
        // Only the sum has to match. An effect that lags by 512 frames, for instance, gives 27488
        // from the blocks and the missing 512 from Flush.
        EXPECT_EQ(out, LONGLONG(kBlock) * kBlocks);
    }
    // 15 of the 24 classes listed. The number has to be changed together with the set of effects
    // that EffectKeepsLength accepts.
    EXPECT_EQ(keeping, 15);
    EXPECT_FALSE(EffectKeepsLength(CLSID_Echo));
    EXPECT_FALSE(EffectKeepsLength(CLSID_TimeStretch));
    // A class the function does not know counts as one that may change the length, which costs a
    // second pass at most.
    EXPECT_FALSE(EffectKeepsLength(CLSID_FormatConverter)) << "an unknown class";
}

TEST_F(BatchDocTest, StartRefusesWhatCannotWorkAndAsksBeforeOverwriting)
{
    const std::string in = NewFolder("in"), out = NewFolder("out");
    WritePcm16Wav(in + "/a.wav", 44100, 2, Sine(100, 2, 0.5f));
    // Stands exactly where the job for in/a.wav would write. The cases for the rate, the relative
    // folder and the filter still show their own message first, so those checks come before the
    // question about overwriting.
    std::ofstream(out + "/a.wav") << "old";
    struct Case {
        const char* name;
        std::function<void(CBatchWizDoc&)> set;
        std::vector<int> answers;
        const char* message; // start of the first message shown
        bool started;
    };
    const Case cases[] = {
        {"a rate the engine does not take", [](CBatchWizDoc& d) { d.m_bKeepFormat = false; d.m_nSampleRate = 0; }, {},
         "The sample rate 0 Hz", false},
        {"a relative target folder", [](CBatchWizDoc& d) { d.m_strTargetFolder = "out"; }, {}, "The target folder must", false},
        {"no export filter", [](CBatchWizDoc& d) { d.m_pExportFilter = nullptr; }, {}, "No export filter", false},
        {"a missing target folder, not made", [&](CBatchWizDoc& d) { d.m_strTargetFolder = out + "/new/deeper"; },
         {IDNO}, "The target directory", false},
        {"an existing target, not overwritten", [](CBatchWizDoc&) {}, {IDNO}, "The target file", false},
        {"the source as its own target", [&](CBatchWizDoc& d) { d.m_strTargetFolder = in + "/../in"; }, {},
         "The target and the source file are identical", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeJobDoc doc;
        ExportWavTo(doc, out);
        doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/a.wav"));
        // Runs after the defaults are in place, so that a case can override any of them.
        c.set(doc);
        MessageRecorder boxes;
        boxes.answers = c.answers;
        EXPECT_EQ(doc.StartProcessing(), c.started);
        ASSERT_FALSE(boxes.shown.empty());
        // rfind with position 0 looks only at the start of the text, so the result is 0 exactly
        // when the message begins with c.message.
        EXPECT_EQ(boxes.shown.front().rfind(c.message, 0), 0u) << boxes.shown.front();
        // A refusal comes before any job is asked for.
        EXPECT_TRUE(doc.created.empty());
    }
    // Made when agreed: every missing folder.
    CFakeJobDoc doc;
    // Two levels are missing, "new" and "deeper". No answers are set here, so the start relies on
    // the recorder's default reply agreeing.
    ExportWavTo(doc, out + "/new/deeper");
    doc.m_root.m_children.push_back(CBatchTreeEntry::MakeFile(in + "/a.wav"));
    MessageRecorder boxes;
    EXPECT_TRUE(doc.StartProcessing());
    EXPECT_TRUE(std::filesystem::is_directory(out + "/new/deeper"));
    // No job is finished in this test, so the run is cancelled before the document goes away.
    doc.CancelProcessing();
}

TEST_F(BatchDocTest, ProgressOverOneAndTwoPassJobs)
{
    const std::string out = NewFolder("out");
    CFakeJobDoc doc;
    ExportWavTo(doc, out);
    doc.m_root.m_children.push_back(File("/in/one.wav"));
    doc.m_root.m_children.push_back(Track("two"));
    MessageRecorder boxes;
    ASSERT_TRUE(doc.StartProcessing());
    // -1 is no valid progress, so a value that ProcessStep failed to write would show.
    float total = -1, file = -1;
    CString name;
    ASSERT_TRUE(doc.ProcessStep(total, file, name));
    EXPECT_EQ(name, "one.wav");
    EXPECT_FLOAT_EQ(total, 0.0f);
    EndJob(doc, 1.0f);
    ASSERT_TRUE(doc.ProcessStep(total, file, name)); // the second job's only pass starts
    EXPECT_EQ(name, "two");
    // Steady although the job is running: a new fake job reports 0 until EndJob changes it.
    EXPECT_FLOAT_EQ(file, 0.0f);
    // The total is the finished jobs plus the current job's share, divided by the number of jobs:
    // (1 + 0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(total, 0.5f);
    EndJob(doc, 1.0f);
    // False only says that there is nothing more to step; IsFinished tells success from failure.
    EXPECT_FALSE(doc.ProcessStep(total, file, name));
    EXPECT_TRUE(doc.IsFinished());
    EXPECT_TRUE(boxes.shown.empty());

    // With an echo (it may lengthen the audio) every job takes two passes.
    CFakeJobDoc twice;
    ExportWavTo(twice, NewFolder("out"));
    twice.m_chain.AddTail(std::make_unique<CTransformInfo>(CLSID_Echo));
    twice.m_root.m_children.push_back(File("/in/one.wav"));
    twice.m_root.m_children.push_back(Track("two"));
    ASSERT_TRUE(twice.StartProcessing());
    ASSERT_TRUE(twice.ProcessStep(total, file, name));
    EndJob(twice, 1.0f);
    ASSERT_TRUE(twice.ProcessStep(total, file, name)); // pass 1 of the first job
    EXPECT_EQ(name, "one.wav");
    // Each pass is an equal share of its job: one of two done gives (1 + 0) / 2 = 0.5. In the
    // total this half job counts as 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(file, 0.5f);
    EXPECT_FLOAT_EQ(total, 0.25f);
    EndJob(twice, 1.0f);
    ASSERT_TRUE(twice.ProcessStep(total, file, name));
    EXPECT_EQ(name, "two");
    EXPECT_FLOAT_EQ(file, 0.0f);
    EXPECT_FLOAT_EQ(total, 0.5f);
    EndJob(twice, 1.0f);
    ASSERT_TRUE(twice.ProcessStep(total, file, name));
    EXPECT_FLOAT_EQ(file, 0.5f);
    // One job done and half of the second: (1 + 0.5) / 2 = 0.75.
    EXPECT_FLOAT_EQ(total, 0.75f);
    EndJob(twice, 1.0f);
    EXPECT_FALSE(twice.ProcessStep(total, file, name));
    EXPECT_TRUE(twice.IsFinished());
    // Passes count from 0, and both passes of a job run before the next job begins.
    EXPECT_EQ(twice.created, (std::vector<std::pair<std::string, int>>{{"one.wav", 0}, {"one.wav", 1}, {"two", 0}, {"two", 1}}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(BatchDocTest, AFailedJobShowsItsReasonAndLeavesTheWizardOpen)
{
    // With 0 the second job cannot be created; with 2 it is created and runs, but ends with
    // E_ACCESSDENIED.
    for (int failResult : {0, 2}) {
        SCOPED_TRACE(failResult ? "a job's result" : "a pipeline that cannot be built");
        const std::string out = NewFolder("out");
        CFakeJobDoc doc;
        ExportWavTo(doc, out);
        doc.m_root.m_children.push_back(File("/in/one.wav"));
        doc.m_root.m_children.push_back(File("/in/two.wav"));
        doc.m_root.m_children.push_back(File("/in/three.wav"));
        if (failResult)
            doc.failResultAt = 2;
        else
            doc.failAt = 2;
        MessageRecorder boxes;
        ASSERT_TRUE(doc.StartProcessing());
        float total, file;
        CString name;
        ASSERT_TRUE(doc.ProcessStep(total, file, name));
        EndJob(doc);
        // A bad result is seen only after the second job has started and ended, which takes one
        // more step. When the job cannot be created, the step that asks for it already fails.
        if (failResult) {
            ASSERT_TRUE(doc.ProcessStep(total, file, name));
            EndJob(doc);
        }
        EXPECT_FALSE(doc.ProcessStep(total, file, name));
        EXPECT_FALSE(doc.IsFinished());
        // Fails only if SaveModified agrees to close while fewer than two boxes have been shown:
        // the first is the job's error, the second would be the question.
        EXPECT_FALSE(doc.SaveModified() && boxes.shown.size() < 2); // closing still asks
        ASSERT_GE(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].find("Unable to load the file /in/two.wav"), std::string::npos);
        if (failResult) {
            // The first letter is left out so that both "Access" and "access" match.
            EXPECT_NE(boxes.shown[0].find("ccess"), std::string::npos) << boxes.shown[0];
        }
        EXPECT_EQ(doc.created.size(), 2u); // the third job never started
        // Stepping again after a failure keeps returning false.
        EXPECT_FALSE(doc.ProcessStep(total, file, name));
    }
}

// Patterns are separated by semicolons and compared without regard to case. "*.*" also takes names
// without a dot, and an empty list takes nothing. Only the file name counts: the dot in
// "/m.wav/noext" belongs to a folder, so "*.wav" does not match.
TEST_F(BatchDocTest, MatchesFilter)
{
    struct Case {
        const char* patterns;
        const char* path;
        bool match;
    };
    const Case cases[] = {
        {"*.wav;*.mp3", "/m/a.WAV", true},   {"*.wav;*.mp3", "/m/b.txt", false}, {"*.*", "/m/b.txt", true},
        {"*.wav", "/m/noext", false},        {"*.*", "/m/noext", true},          {"*.wav", "/m.wav/noext", false},
        {"*.mp3;*.wav", "/m/x.tar.wav", true}, {"", "/m/a.wav", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFilter(c.patterns, c.path), c.match) << c.patterns << " " << c.path;
}

TEST_F(BatchDocTest, InsertionPoints)
{
    CBatchWizDoc doc;
    auto& root = doc.m_root;
    root.m_children.push_back(File("/in/a.wav"));
    root.m_children.push_back(std::make_unique<CBatchTreeEntry>("F"));
    // The children are held by unique_ptr, so these pointers stay valid when the vector grows
    // during the insertions below.
    CBatchTreeEntry* a = root.m_children[0].get();
    CBatchTreeEntry* folder = root.m_children[1].get();
    CBatchTreeEntry *parent = nullptr, *after = nullptr;
    GetInsertionPoint(root, nullptr, parent, after);
    EXPECT_EQ(parent, &root);
    EXPECT_EQ(after, nullptr);
    // A selected folder becomes the parent itself, whereas a selected file only marks a place
    // within its own parent.
    GetInsertionPoint(root, folder, parent, after);
    EXPECT_EQ(parent, folder);
    EXPECT_EQ(after, nullptr);
    // With a file selected, each added file stands right after it: three
    // added one by one come out in reverse.
    GetInsertionPoint(root, a, parent, after);
    EXPECT_EQ(parent, &root);
    EXPECT_EQ(after, a);
    // `after` stays at a.wav throughout: a 1, then a 2 1, then a 3 2 1, with F still last.
    for (const char* p : {"/in/1.wav", "/in/2.wav", "/in/3.wav"}) InsertEntry(parent, after, File(p));
    std::vector<std::string> names;
    for (auto& c : root.m_children) names.push_back(c->m_strName.utf8_string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "3.wav", "2.wav", "1.wav", "F"}));
}

TEST_F(BatchDocTest, FolderImportKeepsNameOrderAndDoesNotFollowLinks)
{
    const std::string root = NewFolder("music");
    std::filesystem::create_directories(root + "/Sub/Deeper");
    for (const char* f : {"b.WAV", "A.wav", "c.txt", "Sub/x.wav", "Sub/Deeper/y.wav"}) std::ofstream(root + "/" + f) << "x";
    // A link back up would loop for ever if it were followed.
    ASSERT_EQ(::symlink(root.c_str(), (root + "/Sub/loop").c_str()), 0);
    CBatchWizDoc doc;
    AddFolderContents(nullptr, &doc.m_root, root, "*.wav;*.mp3", true);
    std::vector<std::string> names;
    // A std::function, because the lambda has to call itself. It lists each folder as an entry of
    // its own before the folder's contents.
    std::function<void(CBatchTreeEntry&, const std::string&)> walk = [&](CBatchTreeEntry& e, const std::string& at) {
        for (auto& c : e.m_children) {
            names.push_back(at + c->m_strName.utf8_string());
            walk(*c, at + c->m_strName.utf8_string() + "/");
        }
    };
    walk(doc.m_root, "");
    // Names are sorted without regard to case, so A.wav precedes b.WAV, and folders are sorted
    // among the files: Deeper stands before x.wav. The link gets no entry at all, and c.txt fails
    // the filter.
    EXPECT_EQ(names, (std::vector<std::string>{"A.wav", "b.WAV", "Sub", "Sub/Deeper", "Sub/Deeper/y.wav", "Sub/x.wav"}));

    CBatchWizDoc flat;
    AddFolderContents(nullptr, &flat.m_root, root, "*.*", false);
    EXPECT_EQ(flat.m_root.m_children.size(), 3u); // A.wav, b.WAV, c.txt
}

TEST_F(BatchDocTest, CDTracksFromRecords)
{
    CBatchWizDoc doc;
    doc.m_root.m_children.push_back(File("/in/first.wav"));
    std::vector<CBatchCDTrack> records(3);
    records[0].strTitle = "Mr. Blue";
    records[1].strTitle = "Skipped";
    records[1].bExtract = false;
    records[2].strTitle = "";
    int sources = 0;
    // Two calls give a source and the third gives null. With two ticked records, the expected
    // count of 3 shows that the import goes on asking until it receives null.
    auto next = [&]() -> CComPtr<IAudioSource> {
        return ++sources <= 2 ? TrackSource() : CComPtr<IAudioSource>();
    };
    doc.AddCDTracks(records, next, &doc.m_root, nullptr, "Album", "Artist", "Jazz", "1999");
    // The file that was there plus the two ticked tracks. With no entry to stand after, the tracks
    // follow the existing file in record order.
    ASSERT_EQ(doc.m_root.m_children.size(), 3u);
    CBatchTreeEntry& blue = *doc.m_root.m_children[1];
    EXPECT_TRUE(blue.IsCDTrack());
    EXPECT_EQ(blue.m_strName, "Mr. Blue");
    EXPECT_EQ(blue.m_strTitle, "Mr. Blue");
    EXPECT_EQ(blue.m_strAlbum, "Album");
    EXPECT_EQ(blue.m_strArtist, "Artist");
    EXPECT_EQ(blue.m_strGenre, "Jazz");
    EXPECT_EQ(blue.m_strYear, "1999");
    // The number comes from the record's place on the disc, not from the count of imported tracks,
    // so the skipped second record leaves a gap.
    EXPECT_EQ(TargetFileName(*doc.m_root.m_children[2], "mp3"), "Track 3.mp3");
    EXPECT_EQ(sources, 3); // the unticked record took no source
}

// IsInsideFolder resolves ".." before it compares, and compares whole path parts: "/outer" merely
// begins with "/out". The folder itself does not count as inside.
TEST_F(BatchDocTest, PathChecks)
{
    EXPECT_TRUE(IsInsideFolder("/out/a/b.wav", "/out"));
    EXPECT_FALSE(IsInsideFolder("/out/../etc/b.wav", "/out"));
    EXPECT_FALSE(IsInsideFolder("/outer/b.wav", "/out"));
    EXPECT_FALSE(IsInsideFolder("/out", "/out"));
    const std::string f = NewFolder("mk");
    EXPECT_TRUE(CreateDirectoryPath(f + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(f + "/a/b/c"));
    std::ofstream(f + "/file") << "x";
    // A plain file in the way makes the call return false, as does a path that is not absolute.
    EXPECT_FALSE(CreateDirectoryPath(f + "/file/sub"));
    EXPECT_FALSE(CreateDirectoryPath("relative/path"));
}
