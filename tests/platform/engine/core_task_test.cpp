// The job base: start once, results visible, abort that waits.
#include <atomic>

#include "engine/core_task_base.h"
#include "engine_fixture.h"
#include "win32/sync.h"

using namespace enginetest;

namespace {

class CoreTaskTest : public EngineTest {};

// Lets a test hold the job at known points. `started` shows that Run has been entered, `gate`
// keeps it there, and `waitForAbort` keeps it looping until IsAborting is true. `destroyed`,
// `gate` and `gone` are static, so they can still be used once the last reference to the job has
// gone.
class CTestJob final : public CCoreTaskBase<CTestJob> {
public:
    CTestJob(HRESULT outcome, bool waitForAbort) : outcome_(outcome), waitForAbort_(waitForAbort)
    {
        SetDescription("Testing");
    }
    ~CTestJob() override
    {
        destroyed = true;
        if (gone) gone->Set();
    }
    HRESULT Run() override
    {
        started.Set();
        // The limit of ten seconds lets the worker end even if a failing test never opens the
        // gate.
        if (gate) gate->Wait(10000);
        while (waitForAbort_ && !IsAborting()) std::this_thread::yield();
        // The first test reads 1.0 from GetProgress afterwards, so this 2.0 must not reach a
        // caller.
        SetProgress(2.0f);
        finishedRun = true;
        return outcome_;
    }
    CEvent started{false, true};
    std::atomic<bool> finishedRun{false};
    static inline std::atomic<bool> destroyed{false};
    static inline CEvent* gate = nullptr; // Run waits for it when set
    static inline CEvent* gone = nullptr; // set by the destructor

private:
    HRESULT outcome_;
    bool waitForAbort_;
};

HRESULT ResultOf(ICoreTask* job)
{
    // Starts as a failure, so a GetResult that writes nothing cannot pass for S_OK or S_FALSE.
    HRESULT r = E_FAIL;
    job->GetResult(&r);
    return r;
}

bool Running(ICoreTask* job)
{
    VARIANT_BOOL running = VARIANT_FALSE;
    job->IsRunning(&running);
    return running == VARIANT_TRUE;
}

TEST_F(CoreTaskTest, AbortWaitsForTheWorkAndTheOutcomeIsVisible)
{
    // With waitForAbort set, Run cannot end before Abort, which makes the checks for a running job
    // independent of timing.
    auto job = CTestJob::Create(S_OK, true);
    EXPECT_FALSE(Running(job));
    EXPECT_EQ(S_FALSE, ResultOf(job)) << "not run yet";
    ASSERT_EQ(S_OK, job->Start());
    EXPECT_EQ(E_UNEXPECTED, job->Start()) << "a job runs once";
    ASSERT_EQ(WAIT_OBJECT_0, job->started.Wait(10000));
    EXPECT_TRUE(Running(job));
    EXPECT_EQ(S_FALSE, ResultOf(job));
    ASSERT_EQ(S_OK, job->Abort());
    EXPECT_TRUE(job->finishedRun) << "Abort returns only after the work has stopped";
    EXPECT_FALSE(Running(job));
    // Run itself returned S_OK here; the abort turns that success into E_ABORT.
    EXPECT_EQ(E_ABORT, ResultOf(job));
    float progress = -1;
    job->GetProgress(&progress);
    EXPECT_EQ(1.0f, progress);
    CComBSTR text;
    job->GetDescription(&text);
    EXPECT_EQ("Testing", text.ToUtf8());
}

TEST_F(CoreTaskTest, AFailedJobReportsItsErrorAndAReleasedJobFinishesFirst)
{
    // The flag is shared by all jobs, and the destructor of an earlier one may have set it.
    CTestJob::destroyed = false;
    {
        auto job = CTestJob::Create(STG_E_WRITEFAULT, false);
        ASSERT_EQ(S_OK, job->Start());
        job->Abort(); // waits; the job had nothing to abort
        EXPECT_EQ(STG_E_WRITEFAULT, ResultOf(job)) << "a failure is not hidden behind the abort";
    }
    EXPECT_TRUE(CTestJob::destroyed);

    // The owner lets go mid-run: the worker keeps the job alive to the end.
    CEvent gate(false, true), gone(false, true);
    // Both pointers must be in place before Start, because Run reads `gate` on the worker.
    CTestJob::gate = &gate;
    CTestJob::gone = &gone;
    auto job = CTestJob::Create(S_OK, false);
    ASSERT_EQ(S_OK, job->Start());
    ASSERT_EQ(WAIT_OBJECT_0, job->started.Wait(10000));
    job = nullptr;
    // The gate is still closed, so the job cannot have been destroyed yet.
    EXPECT_EQ(WAIT_TIMEOUT, gone.Wait(0));
    gate.Set();
    EXPECT_EQ(WAIT_OBJECT_0, gone.Wait(10000));
    // The events are locals of this test; a later job must not find pointers to them.
    CTestJob::gate = nullptr;
    CTestJob::gone = nullptr;
}

} // namespace
