#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appcore/BaseTask.h"
#include "win32/sync.h"

namespace {

constexpr DWORD kPatience = 10000; // ms; generous, a passing run never waits this long

// What a task's body reports to the test, kept outside the task so it can
// be read after the task is gone.
struct Probe {
    CEvent started{false, true};
    CEvent sawAbort{false, true};
    CEvent mayReturn{false, true};
    std::atomic<int> runs{0};
    std::atomic<bool> bodyReturned{false};
    std::atomic<bool> destroyedWhileBodyRan{false};
    std::atomic<std::thread::id> bodyThread{};
};

// Works in blocks on a buffer of its own until told to stop, like a real
// processing task: reports progress per block and polls the abort flag.
class CBlockTask : public CBaseTask {
public:
    CBlockTask(Probe& probe, int blocks) : m_probe(probe), m_blocks(blocks), m_buffer(4096, 0.0f) {}
    ~CBlockTask() override
    {
        if (!m_probe.bodyReturned) m_probe.destroyedWhileBodyRan = true;
    }
    std::string GetDescription() const override { return "Blocks"; }

protected:
    int Run() override
    {
        m_probe.bodyReturned = false;
        m_probe.bodyThread = std::this_thread::get_id();
        ++m_probe.runs;
        m_probe.started.Set();
        for (int block = 0; m_blocks < 0 || block < m_blocks; ++block) {
            if (IsAbortRequested()) {
                m_probe.sawAbort.Set();
                break;
            }
            for (float& v : m_buffer) v += 1.0f; // touches derived state every block
            SetProgress(m_blocks < 0 ? 0.5f : static_cast<float>(block + 1) / static_cast<float>(m_blocks));
            std::this_thread::yield();
        }
        m_probe.mayReturn.Wait(kPatience);
        m_probe.bodyReturned = true;
        return 0;
    }

private:
    Probe& m_probe;
    int m_blocks; // < 0: until aborted
    std::vector<float> m_buffer;
};

} // namespace

TEST(BaseTask, RunsBodyOnWorkerAndReportsProgress)
{
    Probe probe;
    CBlockTask task(probe, 50);
    EXPECT_FALSE(task.IsRunning()) << "never started";
    EXPECT_EQ(task.GetProgress(), 0.0f);

    ASSERT_TRUE(task.Start());
    ASSERT_EQ(probe.started.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_NE(probe.bodyThread.load(), std::this_thread::get_id());
    // All blocks may be done, but the body has not returned: still running.
    EXPECT_TRUE(task.IsRunning());
    EXPECT_FALSE(task.Start()) << "a second start while the body runs";

    probe.mayReturn.Set();
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(probe.bodyReturned);
    EXPECT_EQ(task.GetProgress(), 1.0f);
    EXPECT_EQ(probe.runs, 1);

    // Defaults of the interface: no result range, the range left alone.
    CSection range(3, 7);
    EXPECT_FALSE(task.GetResultRange(range));
    EXPECT_EQ(range, CSection(3, 7));
}

TEST(BaseTask, AbortStopsBodyButRunningLastsUntilItReturns)
{
    Probe probe;
    CBlockTask task(probe, -1);
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(probe.started.Wait(kPatience), WAIT_OBJECT_0);
    task.Abort();
    ASSERT_EQ(probe.sawAbort.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_TRUE(task.IsRunning()) << "the body noticed the abort but has not returned";
    probe.mayReturn.Set();
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_FALSE(task.IsRunning());
}

TEST(BaseTask, RestartClearsTheAbortFlag)
{
    Probe probe;
    CBlockTask task(probe, 3);
    probe.mayReturn.Set();
    task.Abort(); // before Start: must not leak into the run
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(probe.sawAbort.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(task.GetProgress(), 1.0f);
    ASSERT_TRUE(task.Start()) << "a finished task may run again";
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(probe.runs, 2);
}

TEST(BaseTask, DeletingARunningTaskWaitsForItsBody)
{
    // An owner that gives up deletes the task while its body still works on
    // the derived object's buffer; the body must be stopped before any
    // destructor runs (AddressSanitizer reports any touch of freed memory).
    Probe probe;
    probe.mayReturn.Set();
    IAudioTask* task = new CBlockTask(probe, -1);
    ASSERT_TRUE(task->Start());
    ASSERT_EQ(probe.started.Wait(kPatience), WAIT_OBJECT_0);
    delete task;
    EXPECT_TRUE(probe.bodyReturned);
    EXPECT_FALSE(probe.destroyedWhileBodyRan);

    // The same through an owning smart pointer of the base interface.
    Probe second;
    second.mayReturn.Set();
    {
        std::unique_ptr<IAudioTask> owned = std::make_unique<CBlockTask>(second, -1);
        ASSERT_TRUE(owned->Start());
        ASSERT_EQ(second.started.Wait(kPatience), WAIT_OBJECT_0);
    }
    EXPECT_TRUE(second.bodyReturned);
    EXPECT_FALSE(second.destroyedWhileBodyRan);

    // Deleting a task that never started does not wait for anything.
    Probe third;
    delete static_cast<IAudioTask*>(new CBlockTask(third, 1));
    EXPECT_EQ(third.runs, 0);
}

namespace {

class CThrowingTask : public CBaseTask {
public:
    float GetProgress() const override { return 0.25f; }
    std::string GetDescription() const override { return "Throws"; }

protected:
    int Run() override
    {
        SetProgress(2.0f);
        throw std::runtime_error("disk full");
    }
};

} // namespace

TEST(BaseTask, BodyThatThrowsJustEnds)
{
    CThrowingTask task;
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.GetProgress(), 0.25f) << "subclasses may report progress their own way";
}

// The end notice: given while the body runs, it comes once, on the worker,
// after the body returned and with IsRunning already false; given after the
// end it comes at once; withdrawn, it never comes; a restart needs a new one.
TEST(BaseTask, EndNoticeComesOnceTheBodyHasReturned)
{
    Probe probe;
    CBlockTask task(probe, 2);
    struct Seen {
        CEvent called{false, true};
        std::atomic<int> calls{0};
        std::atomic<bool> bodyHadReturned{false}, runningAnswer{true};
        std::atomic<std::thread::id> thread{};
    } seen;
    auto notice = [&] {
        seen.bodyHadReturned = probe.bodyReturned.load();
        seen.runningAnswer = task.IsRunning();
        seen.thread = std::this_thread::get_id();
        ++seen.calls;
        seen.called.Set();
    };
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(probe.started.Wait(kPatience), WAIT_OBJECT_0);
    task.SetEndNotice(notice);
    probe.mayReturn.Set();
    ASSERT_EQ(seen.called.Wait(kPatience), WAIT_OBJECT_0);
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.bodyHadReturned);
    EXPECT_FALSE(seen.runningAnswer);
    EXPECT_EQ(seen.thread.load(), probe.bodyThread.load());

    // After the end: at once, on the caller's thread.
    task.SetEndNotice(notice);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.thread.load(), std::this_thread::get_id());

    // Withdrawn before the body returns, and not carried into a restart.
    probe.mayReturn.Reset();
    probe.started.Reset();
    ASSERT_TRUE(task.Start());
    ASSERT_EQ(probe.started.Wait(kPatience), WAIT_OBJECT_0);
    task.SetEndNotice(notice);
    task.SetEndNotice({});
    probe.mayReturn.Set();
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(seen.calls, 2);
    probe.mayReturn.Reset();
    ASSERT_TRUE(task.Start());
    probe.mayReturn.Set();
    ASSERT_EQ(task.Wait(kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(seen.calls, 2);
}
