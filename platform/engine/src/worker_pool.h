#pragma once
// A few engine-wide worker threads for work that can run beside its caller:
// storing blocks while the writer goes on producing frames.
#include <functional>

namespace sv::engine {

// Runs job on a worker thread (at once on the calling thread when the
// machine has a single core). Jobs must not wait for other jobs.
void RunOnWorker(std::function<void()> job);
// Workers available to RunOnWorker (0: jobs run on the caller).
unsigned WorkerCount();

} // namespace sv::engine
