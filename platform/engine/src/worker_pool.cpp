/*
 * Holds the engine's process-wide counters and a first-in, first-out job queue shared by detached
 * threads; RunOnWorker queues a job, or runs it itself when the pool has no threads.
 */
#include "worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "work_counters.h"

namespace sv::engine {

WorkCounters& Counters()
{
    static WorkCounters counters;
    return counters;
}

std::atomic<std::uint64_t>& LiveBlockBytes()
{
    static std::atomic<std::uint64_t> bytes{0};
    return bytes;
}

namespace {

class WorkerPool {
public:
    explicit WorkerPool(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) std::thread([this] { Loop(); }).detach();
        count_ = count;
    }
    unsigned Count() const { return count_; }
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                // The condition also catches jobs posted before this wait, whose notification
                // nobody received.
                cv_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs with the mutex released, so other workers can take jobs and this one may post
            // more.
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    unsigned count_ = 0;
};

// Leaves one core to the callers: 1 core (or an unknown count, 0) gives no threads, 2 give 1, 8
// give 3.
WorkerPool& Pool()
{
    // Never destroyed: its threads wait for work until the process ends.
    static auto* pool = new WorkerPool(std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1u));
    return *pool;
}

} // namespace

unsigned WorkerCount() { return Pool().Count(); }

void RunOnWorker(std::function<void()> job)
{
    // Without threads a queued job would never run.
    if (Pool().Count() == 0) {
        job();
        return;
    }
    Pool().Post(std::move(job));
}

} // namespace sv::engine
