#pragma once
// Worker threads.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "win32/sync.h"
#include "win32/types.h"

// The calling thread's system-wide id.
DWORD GetCurrentThreadId();
// Suspends the calling thread for at least `milliseconds`.
void Sleep(DWORD milliseconds);

// Runs one callable on a thread of its own. The object may be asked from any
// thread whether the work still runs; destroying it waits for the work to end.
class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts `work`. False when a thread was already started and not yet
    // joined, or the system refused a new thread.
    bool Start(std::function<void()> work);
    // True from Start until `work` has returned.
    bool IsRunning() const;
    // Waits up to `milliseconds` for the work to end: WAIT_OBJECT_0 when it has
    // ended (or none was started), WAIT_TIMEOUT otherwise.
    DWORD Wait(DWORD milliseconds = INFINITE);
    // Waits for the work to end and releases the thread; Start may follow.
    void Join();
    // System id of the thread (0 before Start reached it or when none runs).
    DWORD GetThreadId() const { return m_id.load(); }

private:
    std::thread m_thread;
    std::unique_ptr<CEvent> m_done; // manual reset, set when the work returns
    std::atomic<bool> m_running{false};
    std::atomic<DWORD> m_id{0};
};
