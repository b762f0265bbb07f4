/*
 * Checks the event, lock, thread and tick wrappers, using real threads where two sides must meet.
 * The long kGenerous limit bounds waits that another thread is expected to end, so a slow machine
 * does not fail them. A wait of zero serves as a query of an event's state, but a successful one
 * also clears an auto-reset event, so the order of these checks matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/sync.h"
#include "win32/thread.h"
#include "win32/tick.h"

namespace {

constexpr DWORD kGenerous = 10000; // ms: only reached when something is broken

// Runs `waiters` threads that each wait once on the event; answers how many got through.
int CountReleased(CEvent& event, int waiters, DWORD timeout)
{
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            if (event.Wait(timeout) == WAIT_OBJECT_0)
                ++released;
        });
    // Some threads may reach Wait only after this call. They are not missed, because the event
    // stays set until a wait takes it or it is reset.
    event.Set();
    for (auto& t : threads)
        t.join();
    return released;
}

TEST(Event, AutoResetReleasesExactlyOneWaiter)
{
    // The first argument is the initial state, the second selects manual reset.
    CEvent event(false, false);
    // Two of the three waiters must run into their timeout, so the limit is a short 300 ms rather
    // than kGenerous.
    EXPECT_EQ(CountReleased(event, 3, 300), 1);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT) << "the released wait cleared it";
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset)
{
    CEvent event(false, true);
    EXPECT_EQ(CountReleased(event, 4, kGenerous), 4);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0) << "stays set";
    event.Reset();
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, WaitTimesOutAfterTheGivenTime)
{
    CEvent event;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(event.Wait(30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount64() - start, 30u);

    CEvent initiallySet(true);
    EXPECT_EQ(initiallySet.Wait(0), WAIT_OBJECT_0);
}

TEST(Event, WaitForAnyReportsAndTakesTheSetEvent)
{
    CEvent stop(false, true), data(false, false);
    CEvent* both[] = {&stop, &data};
    EXPECT_EQ(WaitForAnyEvent(both, 0), WAIT_TIMEOUT);

    std::thread producer([&] { data.Set(); });
    // The result carries the index of the event that ended the wait: data is entry 1.
    EXPECT_EQ(WaitForAnyEvent(both, kGenerous), WAIT_OBJECT_0 + 1);
    producer.join();
    EXPECT_EQ(data.Wait(0), WAIT_TIMEOUT) << "auto-reset taken by the wait";

    data.Set();
    stop.Set();
    EXPECT_EQ(WaitForAnyEvent(both, 0), WAIT_OBJECT_0) << "first set entry wins";
    EXPECT_EQ(WaitForAnyEvent(both, 0), WAIT_OBJECT_0) << "manual reset stays set";

    // A null entry makes the call fail instead of being skipped.
    CEvent* none[] = {nullptr};
    EXPECT_EQ(WaitForAnyEvent(none, 0), WAIT_FAILED);
}

TEST(CriticalSection, ReentrantForOwnerExclusiveForOthers)
{
    CCriticalSection section;
    // The probe needs a thread of its own, since the owner could always lock again. It gives back
    // what it took, so it leaves the section as it found it.
    auto otherThreadCanLock = [&] {
        bool got = false;
        std::thread([&] {
            got = section.TryLock();
            if (got) section.Unlock();
        }).join();
        return got;
    };
    {
        CSingleLock outer(&section, true);
        CSingleLock inner(&section, true); // same thread again: no deadlock
        EXPECT_TRUE(inner.IsLocked());
        // Two locks were taken, so one remains after this and other threads are still kept out
        // until the block ends.
        inner.Unlock();
        EXPECT_FALSE(otherThreadCanLock()) << "still held once";
    }
    EXPECT_TRUE(otherThreadCanLock());
}

TEST(WorkerThread, RunsWorkAndReportsItsEnd)
{
    CEvent go;
    CWorkerThread worker;
    std::atomic<DWORD> workerId{0};
    // The work blocks on go, so the worker is certain to be running during the checks that follow.
    ASSERT_TRUE(worker.Start([&] {
        workerId = GetCurrentThreadId();
        go.Wait(kGenerous);
    }));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start([] {})) << "one work at a time";
    EXPECT_EQ(worker.Wait(0), WAIT_TIMEOUT);
    go.Set();
    EXPECT_EQ(worker.Wait(kGenerous), WAIT_OBJECT_0);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.GetThreadId(), workerId.load());
    EXPECT_NE(workerId.load(), GetCurrentThreadId());

    worker.Join();
    // A plain bool is enough because it is read after Join, when the thread has ended.
    bool ranAgain = false;
    ASSERT_TRUE(worker.Start([&] { ranAgain = true; }));
    worker.Join();
    EXPECT_TRUE(ranAgain);
}

TEST(Tick, ThirtyTwoBitCountFollowsTheSixtyFourBitOne)
{
    const ULONGLONG before = GetTickCount64();
    // Sampled between two 64-bit readings. Unsigned subtraction keeps the comparison right across
    // a wrap: from 0xFFFFFFFE to 3 gives 5.
    const DWORD tick = GetTickCount();
    const ULONGLONG after = GetTickCount64();
    EXPECT_LE(before, after);
    // Elapsed time by unsigned subtraction, as callers compute it.
    EXPECT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));
}

} // namespace
