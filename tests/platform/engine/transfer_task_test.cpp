// The transfer job: a source copied whole into a sink, with progress, abort
// and failures visible in the result.
#include <functional>
#include <thread>

#include "engine/transfer_task.h"
#include "engine_fixture.h"

using namespace enginetest;

namespace {

// Runs transfer jobs from a source into a sink and checks what reaches the sink and which result
// the job reports. NewTransfer creates a job, Init binds source and sink, and RunToEnd starts it
// and waits for its result. Real temporary storage serves to check the copied content, while
// CRecordingSink counts calls and steers the job into an abort or a failure from inside a write.
class TransferTaskTest : public EngineTest {};

// A sink that records the calls and can fail or abort the job on a write.
class CRecordingSink final : public CComObject<CRecordingSink, IAudioSink> {
public:
    // The count goes up before the hook and the failure check, so both see the number of the
    // current write, starting at 1. A failing write is counted but its samples are not kept.
    HRESULT Write(SAFEARRAY* block) override
    {
        ++writes;
        if (onWrite)
            onWrite(writes);
        if (failWrite && writes == failWrite)
            return E_FAIL;
        auto values = BlockValues(block);
        samples.insert(samples.end(), values.begin(), values.end());
        return S_OK;
    }
    HRESULT Begin() override { ++begins; return S_OK; }
    HRESULT End() override { ++ends; return S_OK; }
    HRESULT SetFormat(LONG r, SHORT c) override
    {
        rate = r;
        channels = c;
        return S_OK;
    }
    // failWrite is the number of the write to fail; 0 lets them all succeed. Tests set it and
    // onWrite before the job starts and read the counts once it has stopped.
    int writes = 0, begins = 0, ends = 0, failWrite = 0;
    LONG rate = 0;
    SHORT channels = 0;
    std::vector<float> samples;
    std::function<void(int)> onWrite;
};

CComPtr<ITransferTask> NewTransfer()
{
    CComPtr<ITransferTask> job;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TransferTask, job));
    return job;
}

HRESULT RunToEnd(ITransferTask* job)
{
    auto task = CComPtr<ITransferTask>(job).As<ICoreTask>();
    EXPECT_EQ(S_OK, task->Start());
    VARIANT_BOOL running = VARIANT_TRUE;
    while (SUCCEEDED(task->IsRunning(&running)) && running)
        std::this_thread::yield();
    // Starts as S_FALSE so that a GetResult which stores nothing cannot pass for S_OK.
    HRESULT result = S_FALSE;
    task->GetResult(&result);
    return result;
}

} // namespace

TEST_F(TransferTaskTest, CopiesEverySampleInFormatAndEndsTheSink)
{
    // More than two of the job's blocks, and not a multiple of them.
    const auto samples = Signal(20000, 2, 7);
    auto audio = AudioWith(samples, 2, 16);
    // Deliberately not the source's format: finding 44100 and 2 channels below shows that the job
    // passed the format on.
    auto storage = NewStorage(22050, 1);
    auto job = NewTransfer();
    ASSERT_EQ(S_OK, job->Init(audio, storage));
    EXPECT_EQ(S_OK, RunToEnd(job));
    float progress = 0;
    job.As<ICoreTask>()->GetProgress(&progress);
    EXPECT_FLOAT_EQ(progress, 1.0f);
    auto copy = SourceOf(storage);
    LONG rate = 0;
    SHORT channels = 0;
    copy->GetFormat(&rate, &channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(ReadAll(copy), samples);
}

// Having nothing to copy is a success: the sink still gets its format, one Begin and one End, but
// no Write.
TEST_F(TransferTaskTest, AnEmptySourceGivesAnEndedEmptyContent)
{
    auto audio = NewAudio(48000, 1);
    auto sink = CRecordingSink::Create();
    auto job = NewTransfer();
    ASSERT_EQ(S_OK, job->Init(audio, sink));
    EXPECT_EQ(S_OK, RunToEnd(job));
    EXPECT_EQ(sink->rate, 48000);
    EXPECT_EQ(sink->begins, 1);
    EXPECT_EQ(sink->ends, 1);
    EXPECT_EQ(sink->writes, 0);
}

// Both cases stop at the second write, one by a request and one by an error. End is never called,
// so a sink can tell a cut-off copy from a complete one.
TEST_F(TransferTaskTest, AbortAndFailedWritesStopWithoutEndingTheSink)
{
    auto audio = AudioWith(Signal(50000, 1, 3), 1, 16);
    struct Case {
        const char* name;
        bool abortOnSecondWrite;
        int failWrite;
        HRESULT result;
    } cases[] = {{"aborted", true, 0, E_ABORT}, {"write fails", false, 2, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = CRecordingSink::Create();
        auto job = NewTransfer();
        ASSERT_EQ(S_OK, job->Init(audio, sink));
        auto task = job.As<ICoreTask>();
        sink->failWrite = c.failWrite;
        if (c.abortOnSecondWrite)
            sink->onWrite = [task](int n) {
                if (n == 2)
                    task->Abort(); // from the worker itself: only asks
            };
        EXPECT_EQ(RunToEnd(job), c.result);
        EXPECT_EQ(sink->writes, 2);
        EXPECT_EQ(sink->ends, 0);
        // The hook holds a reference to the job; clearing it breaks the cycle that arises if the
        // job holds its sink.
        sink->onWrite = nullptr;
    }
}

TEST_F(TransferTaskTest, InitChecksItsArguments)
{
    auto audio = NewAudio();
    auto sink = CRecordingSink::Create();
    auto job = NewTransfer();
    EXPECT_EQ(E_POINTER, job->Init(nullptr, sink));
    EXPECT_EQ(E_POINTER, job->Init(audio, nullptr));
    EXPECT_EQ(E_NOINTERFACE, job->Init(sink, sink)); // a sink is no source
    // Started without Init: the job fails rather than doing nothing as success.
    EXPECT_EQ(E_UNEXPECTED, RunToEnd(job));
    // These arguments are valid, but a job that has already run takes no new Init.
    EXPECT_EQ(E_UNEXPECTED, job->Init(audio, sink));
}
