/*
 * Writes timing lines to stderr when an environment variable is set. A start call stores the
 * command name and a steady-clock origin; later marks print the milliseconds since then. They
 * share one mutex-guarded state, so a mark before a start or after an end prints nothing.
 */
#include "appcore/BenchTrace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using TraceClock = std::chrono::steady_clock;

struct BenchTraceState {
    std::mutex mutex;
    bool open = false;
    std::string command;
    TraceClock::time_point start;
};

bool BenchTraceEnabled()
{
    // Read once, so changing the variable later has no effect; an empty value counts as off.
    static const bool enabled = [] {
        const char* v = std::getenv("SONAVELLE_BENCH_TRACE");
        return v && *v;
    }();
    return enabled;
}

BenchTraceState& TraceState()
{
    static BenchTraceState state;
    return state;
}

double ThreadProcessorMs()
{
    // CPU time the calling thread has used since it began, not since BenchTraceStart.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void WriteStage(const char* stage, bool close)
{
    if (!BenchTraceEnabled())
        return;
    // Both clocks are read before the lock, so waiting for another thread does not inflate the
    // elapsed time.
    const auto now = TraceClock::now();
    const double cpu = ThreadProcessorMs();
    BenchTraceState& s = TraceState();
    std::lock_guard lock(s.mutex);
    if (!s.open)
        return;
    const double ms = std::chrono::duration<double, std::milli>(now - s.start).count();
    std::fprintf(stderr, "bench-trace %s %s %.1f %.1f\n", s.command.c_str(), stage, ms, cpu);
    std::fflush(stderr);
    if (close)
        s.open = false;
}

} // namespace

void BenchTraceStart(const char* command)
{
    if (!BenchTraceEnabled())
        return;
    {
        BenchTraceState& s = TraceState();
        std::lock_guard lock(s.mutex);
        s.open = true;
        s.command = command;
        s.start = TraceClock::now();
    }
    // The scope above has released the mutex by now; WriteStage locks it again and std::mutex is
    // not recursive.
    WriteStage("command", false);
}

void BenchTraceMark(const char* stage) { WriteStage(stage, false); }

void BenchTraceEnd(const char* stage) { WriteStage(stage, true); }
