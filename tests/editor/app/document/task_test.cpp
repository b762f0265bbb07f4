// The document's one task: completion replacing the result range in one
// undo step with the markers remapped, abort and failure leaving everything
// as it was, and the busy rule while the task runs.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "appdoc/AnchorMapping.h"
#include "com/com.h"
#include "doc_fixture.h"
#include "effecttasks/ProcessingTask.h"
#include "engine/disk_use.h"

namespace doctest {
namespace {

// Writes `frames` frames of 0.5 into the document's storage (nothing at all,
// not even a new start, for -1) and offers them for `range`; holds at its
// start until released (or aborted).
class CFakeTask final : public CBaseTask {
public:
    CFakeTask(CAudioDoc& doc, CSection range, std::int64_t frames, bool gives = true)
        : m_doc(doc.GetTaskDocument()), m_range(range), m_nFrames(frames), m_bGives(gives),
          m_nRate(doc.GetSampleRate()), m_nChannels(doc.GetChannelCount())
    {
    }
    ~CFakeTask() override { StopWorker(); }

    void Release()
    {
        std::lock_guard lock(m_lock);
        m_bReleased = true;
        m_cv.notify_all();
    }
    void Abort() override
    {
        CBaseTask::Abort();
        std::lock_guard lock(m_lock);
        m_cv.notify_all();
    }
    std::string GetDescription() const override { return "Brighten"; }
    bool GetResultRange(CSection& range) override
    {
        if (!m_bGives || IsAbortRequested())
            return false;
        range = m_range;
        return true;
    }
    void OnFinished() override { ++*finished; }
    // Outlives the task, which the document deletes.
    std::shared_ptr<int> finished = std::make_shared<int>(0);

private:
    int Run() override
    {
        {
            std::unique_lock lock(m_lock);
            m_cv.wait(lock, [this] { return m_bReleased || IsAbortRequested(); });
        }
        if (IsAbortRequested() || m_nFrames < 0)
            return 0;
        CoInitialize();
        auto sink = m_doc.pTempStorage.As<IAudioSink>();
        sink->SetFormat(m_nRate, m_nChannels);
        sink->Begin();
        std::vector<float> values(static_cast<std::size_t>(m_nFrames * m_nChannels), 0.5f);
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy(values.begin(), values.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        if (m_nFrames > 0)
            sink->Write(block);
        SafeArrayDestroy(block);
        sink->End();
        CoUninitialize();
        return 0;
    }

    CTaskDocument m_doc;
    CSection m_range;
    std::int64_t m_nFrames;
    bool m_bGives;
    LONG m_nRate;
    SHORT m_nChannels;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bReleased = false;
};

// A processing task that writes part of its output, then fails, and still
// (wrongly) claims a result range.
class CFailingTask final : public CProcessingTask {
public:
    explicit CFailingTask(CAudioDoc& doc) : m_doc(doc.GetTaskDocument()) {}
    ~CFailingTask() override { StopWorker(); }
    std::string GetDescription() const override { return "Failing"; }
    bool GetResultRange(CSection& range) override
    {
        range = CSection(0, 100);
        return true;
    }

private:
    bool Process() override
    {
        auto sink = m_doc.pTempStorage.As<IAudioSink>();
        sink->Begin();
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 20);
        sink->Write(block);
        SafeArrayDestroy(block);
        sink->End();
        return false;
    }
    CTaskDocument m_doc;
};

class TaskTest : public DocTest {
protected:
    // Runs the document's task to its stop and completes it as a view's poll does.
    static void Finish(CAudioDoc& doc)
    {
        ASSERT_TRUE(doc.GetTask());
        WaitForTaskToStop(*doc.GetTask());
        EXPECT_EQ(CAudioDoc::TaskPoll::Completed, doc.PollTask());
        EXPECT_EQ(CAudioDoc::TaskPoll::NoTask, doc.PollTask());
    }
};

TEST_F(TaskTest, MarkerMappingTable)
{
    struct Case {
        std::int64_t x, s, e, length, expected;
    };
    const Case cases[] = {
        {1000, 1000, 2000, 2000, 1000}, // at the start: stays
        {999, 1000, 2000, 2000, 999},   // before
        {1500, 1000, 2000, 2000, 2000}, // inside: stretched
        {2000, 1000, 2000, 2000, 3000}, // at the end: the new end
        {3000, 1000, 2000, 2000, 4000}, // after: moved by the change
        {1500, 1000, 2000, 10, 1005},   // shrunk
        {5000, 1000, 2000, 0, 4000},    // range removed
        // 61 / 7 * 7 is below 61 in doubles; positions after the range still
        // move by exactly the change.
        {107, 100, 107, 61, 161},
        {200, 100, 107, 61, 254},
        {150, 150, 150, 30, 150}, // empty range: nothing stretched
        {151, 150, 150, 30, 181},
        {(std::int64_t(1) << 40) + 7, 0, std::int64_t(1) << 41, std::int64_t(1) << 42, (std::int64_t(1) << 41) + 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MapAnchorPosition(c.x, c.s, c.e, c.length)) << c.x << " in [" << c.s << "," << c.e << ") -> " << c.length;
}

TEST_F(TaskTest, CompletionReplacesTheRangeInOneStepWithMarkersRemapped)
{
    CAudioDoc doc;
    CHintRecorder view;
    doc.AddView(&view);
    const auto original = Ramp(5000, 2);
    Fill(doc, original, 44100, 2);
    AddLabel(doc.m_pAudio, "start", 1000);
    AddLabel(doc.m_pAudio, "inside", 1500);
    AddLabel(doc.m_pAudio, "after", 3000);
    AddRegion(doc.m_pAudio, "region", 1500, 1000);
    const auto markersBefore = MarkersOf(doc.m_pAudio);
    view.hints.clear();

    auto* task = new CFakeTask(doc, CSection(1000, 2000), 2000);
    ASSERT_TRUE(doc.StartTask(task));
    EXPECT_EQ(4u, doc.GetSavedAnchorCount());
    EXPECT_EQ(std::vector<LPARAM>{HINT_TASK_STARTED}, view.Numbers());
    EXPECT_EQ(CAudioDoc::TaskPoll::Running, doc.PollTask());
    task->Release();
    Finish(doc);

    EXPECT_EQ(6000, doc.GetLength());
    EXPECT_EQ((std::vector<Marker>{{"start", 1000, -1}, {"inside", 2000, -1}, {"region", 2000, 1500}, {"after", 4000, -1}}),
              MarkersOf(doc.m_pAudio));
    const auto all = ReadAll(doc.m_pAudio);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 2000, all.begin()));
    EXPECT_TRUE(std::all_of(all.begin() + 2000, all.begin() + 6000, [](float v) { return v == 0.5f; }));
    EXPECT_TRUE(std::equal(original.begin() + 4000, original.end(), all.begin() + 6000));
    ASSERT_EQ((std::vector<LPARAM>{HINT_TASK_STARTED, HINT_NEW_SELECTION, HINT_TASK_FINISHED}), view.Numbers());
    EXPECT_EQ(CSection(1000, 3000), view.hints[1].range);
    CStringList names;
    doc.GetUndoNames(names);
    EXPECT_EQ(CStringList{"Brighten"}, names);
    EXPECT_EQ(0u, doc.GetSavedAnchorCount());
    EXPECT_FALSE(doc.IsBusy());

    ASSERT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
    EXPECT_EQ(markersBefore, MarkersOf(doc.m_pAudio));
    doc.RemoveView(&view);
}

TEST_F(TaskTest, AbortedFailedAndEmptyTasksLeaveAudioAndMarkers)
{
    // Each task stops without a usable result: aborted with Esc, a task that
    // failed half way but still claims a range, and one that claims a range
    // but wrote nothing (the storage still holding an opened file's audio
    // must not pass for its result).
    ASSERT_TRUE(WriteFile(Path("opened.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Ramp(7000, 2, 99)));
    enum Kind { Aborted, Failed, Empty };
    for (Kind kind : {Aborted, Failed, Empty}) {
        SCOPED_TRACE(kind);
        CAudioDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Path("opened.wav")));
        const auto original = ReadAll(doc.m_pAudio);
        AddLabel(doc.m_pAudio, "kept", 500);
        CHintRecorder view;
        doc.AddView(&view);
        if (kind == Failed) {
            ASSERT_TRUE(doc.StartTask(new CFailingTask(doc)));
        } else {
            auto* task = new CFakeTask(doc, CSection(0, 1000), kind == Empty ? -1 : 0);
            ASSERT_TRUE(doc.StartTask(task));
            if (kind == Aborted)
                EXPECT_TRUE(doc.OnCmdMsg(CAudioDoc::ID_CANCEL_TASK, nullptr));
            else
                task->Release();
        }
        Finish(doc);
        EXPECT_EQ(original, ReadAll(doc.m_pAudio));
        EXPECT_EQ((std::vector<Marker>{{"kept", 500, -1}}), MarkersOf(doc.m_pAudio));
        EXPECT_EQ(0u, doc.GetUndoCount());
        EXPECT_EQ((std::vector<LPARAM>{HINT_TASK_STARTED, HINT_TASK_FINISHED}), view.Numbers());
        doc.RemoveView(&view);
    }
}

TEST_F(TaskTest, MarkersAddedDuringATaskGoOnlyWhenItGivesARange)
{
    for (bool gives : {true, false}) {
        SCOPED_TRACE(gives);
        CAudioDoc doc;
        Fill(doc, Ramp(4000, 1), 8000, 1);
        auto* task = new CFakeTask(doc, CSection(0, 1000), 1000, gives);
        ASSERT_TRUE(doc.StartTask(task));
        AddLabel(doc.m_pAudio, "late", 2000);
        task->Release();
        Finish(doc);
        EXPECT_EQ(gives ? 0u : 1u, MarkersOf(doc.m_pAudio).size());
    }
}

TEST_F(TaskTest, WhileATaskRunsTheDocumentRefusesEveryChange)
{
    ASSERT_TRUE(WriteFile(Path("clip.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Ramp(100, 2)));
    CAudioDoc doc;
    const auto original = Ramp(3000, 2);
    Fill(doc, original, 44100, 2);
    CComBSTR step("Cut");
    doc.m_pAudio->BeginEdit(1, step);
    doc.m_pAudio->Delete(0, 10);
    doc.m_pAudio->EndEdit();
    const auto afterCut = ReadAll(doc.m_pAudio);

    auto* task = new CFakeTask(doc, CSection(0, 100), 100);
    ASSERT_TRUE(doc.StartTask(task));
    EXPECT_TRUE(doc.IsBusy());

    auto* second = new CFakeTask(doc, CSection(0, 10), 10);
    EXPECT_FALSE(doc.StartTask(second)) << "a second task is refused (and deleted unstarted)";
    EXPECT_EQ(task, doc.GetTask());
    EXPECT_FALSE(doc.InsertAudioFile(Path("clip.wav"), 0, TRUE));
    EXPECT_FALSE(doc.UndoRedo(-1));
    EXPECT_FALSE(doc.LoadFromSource(SourceWith(Ramp(10, 2), 44100, 2)));
    EXPECT_FALSE(doc.CanCloseFrame(nullptr));
    CCmdUI cancel(CAudioDoc::ID_CANCEL_TASK);
    doc.OnCmdMsg(CAudioDoc::ID_CANCEL_TASK, &cancel);
    EXPECT_TRUE(cancel.m_bEnabled);
    EXPECT_EQ(afterCut, ReadAll(doc.m_pAudio));
    EXPECT_EQ(1u, doc.GetUndoCount());
    EXPECT_EQ(0, ModalRuns()) << "nothing was decoded";
    EXPECT_TRUE(m_boxes.empty()) << "refusals are silent";

    task->Release();
    Finish(doc);
    EXPECT_FALSE(doc.IsBusy());
    doc.OnCmdMsg(CAudioDoc::ID_CANCEL_TASK, &cancel);
    EXPECT_FALSE(cancel.m_bEnabled);
    EXPECT_TRUE(doc.UndoRedo(-1));
    EXPECT_TRUE(doc.InsertAudioFile(Path("clip.wav"), 0, TRUE));
}

TEST_F(TaskTest, ViewsPollingDuringCompletionCompleteTheTaskOnce)
{
    // Two views poll on every hint, as their timers might while the first
    // completion sends its hints.
    class CPollingView final : public CHintRecorder {
    public:
        void OnUpdate(CView* sender, LPARAM hint, CObject* object) override
        {
            CHintRecorder::OnUpdate(sender, hint, object);
            polls.push_back(static_cast<CAudioDoc*>(GetDocument())->PollTask());
        }
        std::vector<CAudioDoc::TaskPoll> polls;
    };
    CAudioDoc doc;
    Fill(doc, Ramp(3000, 1), 8000, 1);
    CPollingView first, second;
    doc.AddView(&first);
    doc.AddView(&second);
    auto* task = new CFakeTask(doc, CSection(100, 200), 50);
    ASSERT_TRUE(doc.StartTask(task));
    auto finished = task->finished;
    task->Release();
    WaitForTaskToStop(*task);
    EXPECT_EQ(CAudioDoc::TaskPoll::Completed, doc.PollTask());
    EXPECT_EQ(1, *finished);
    EXPECT_EQ(1u, doc.GetUndoCount());
    EXPECT_EQ(2950, doc.GetLength());
    for (auto* view : {&first, &second}) {
        EXPECT_EQ((std::vector<LPARAM>{HINT_TASK_STARTED, HINT_NEW_SELECTION, HINT_TASK_FINISHED}), view->Numbers());
        EXPECT_EQ(CAudioDoc::TaskPoll::NoTask, view->polls.back());
    }
    doc.RemoveView(&first);
    doc.RemoveView(&second);
}

TEST_F(TaskTest, ClosingADocumentWithARunningTaskWaitsForIt)
{
    auto doc = std::make_unique<CAudioDoc>();
    Fill(*doc, Ramp(1000, 1), 8000, 1);
    auto* task = new CFakeTask(*doc, CSection(0, 10), 10);
    ASSERT_TRUE(doc->StartTask(task));
    doc.reset(); // aborts the held task and waits; ASan catches any use after free
    SUCCEED();
}

// What a whole-document task leaves on the temporary disk, counted by the
// engine's block accounting: the document and the one copy its undo step
// keeps. The task's float result goes once it is in place, each block of it
// is written once, and twenty such steps cost twenty copies plus the
// document; closing the document gives all of it back.
TEST_F(TaskTest, AWholeDocumentResultLeavesOnlyTheDocumentAndItsUndoCopyOnDisk)
{
    const std::int64_t frames = 20 * 4096 + 123;
    const auto original = Ramp(static_cast<std::size_t>(frames), 2);
    const auto start = EngineGetDiskUse();
    {
        CAudioDoc doc;
        ASSERT_EQ(S_OK, doc.m_pAudio->SetFormat(44100, 2, 16));
        ASSERT_TRUE(doc.LoadFromSource(SourceWith(original, 44100, 2)));
        const std::uint64_t document = EngineGetDiskUse().blockBytes - start.blockBytes;
        ASSERT_GE(document, static_cast<std::uint64_t>(frames) * 2 * 2) << "the document is held at 16 bits";
        ASSERT_LT(document, static_cast<std::uint64_t>(frames) * 2 * 4);

        for (int step = 1; step <= 20; ++step) {
            SCOPED_TRACE(step);
            const auto before = EngineGetDiskUse();
            ASSERT_TRUE(doc.Reverse(CSection(0, doc.GetLength()), 3));
            Finish(doc);
            const auto after = EngineGetDiskUse();
            EXPECT_EQ(static_cast<std::size_t>(step), doc.GetUndoCount());
            // The document, its undo copies, and nothing of the result.
            EXPECT_EQ(start.blockBytes + static_cast<std::uint64_t>(step + 1) * document, after.blockBytes);
            EXPECT_GT(after.blocksMade, before.blocksMade);
            EXPECT_EQ(after.blocksMade - before.blocksMade, after.blocksWritten - before.blocksWritten)
                << "no block is written twice";
        }
        EXPECT_EQ(original, ReadAll(doc.m_pAudio)) << "an even number of reversals";
    }
    EXPECT_EQ(start.blockBytes, EngineGetDiskUse().blockBytes) << "closing the document frees its history";
}
} // namespace
} // namespace doctest
