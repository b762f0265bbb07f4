#pragma once
// A task whose body (Run) executes on one worker thread of its own.
#include <atomic>
#include <functional>
#include <mutex>
#include <new>

#include "appcore/AudioTask.h"
#include "win32/thread.h"
#include "win32/types.h"

class CBaseTask : public IAudioTask {
public:
    CBaseTask(const CBaseTask&) = delete;
    CBaseTask& operator=(const CBaseTask&) = delete;
    // Requests abort and waits for Run to return (see StopWorker).
    ~CBaseTask() override;

    // Clears the abort flag and the progress and starts Run on a new worker
    // thread. False when the body of an earlier Start still runs or the
    // system gave no thread; nothing changes then. A task may be started
    // again once its body has returned.
    bool Start() override;
    // Sets the abort flag that Run polls; returns at once.
    void Abort() override;
    // True from a successful Start until Run has returned.
    bool IsRunning() const override;
    // The notice is called on the worker thread right after Run has returned.
    void SetEndNotice(std::function<void()> notice) override;
    // The last value the body gave SetProgress (0 before the first).
    float GetProgress() const override;

    // Waits up to `milliseconds` for Run to return: WAIT_OBJECT_0 when it has
    // returned or never started, WAIT_TIMEOUT otherwise.
    DWORD Wait(DWORD milliseconds = INFINITE);

    // `delete` of a task, through any base pointer, first requests abort and
    // waits for the worker, and only then runs the destructors: the body
    // never sees its object half destroyed. Owners may therefore delete a
    // task at any time, running or not. (Tasks are therefore created with
    // plain `new`; a subclass must not ask for extended alignment.)
    static void operator delete(CBaseTask* task, std::destroying_delete_t);

protected:
    CBaseTask() = default;

    // The work, run on the worker thread. It checks IsAbortRequested (once
    // per block of audio, say) and returns soon after it turns true. The
    // result is not read. A body that uses COM objects calls CoInitialize
    // first and CoUninitialize at its end. An exception escaping Run ends
    // the work as if Run had returned.
    virtual int Run() = 0;

    bool IsAbortRequested() const { return m_bAbort.load(std::memory_order_relaxed); }
    // Stores the fraction done for GetProgress, limited to 0..1. For Run.
    void SetProgress(float fraction);

    // Requests abort and waits for Run to return; does nothing when no body
    // runs. A task that does not live on the heap (a member or a local) must
    // call this at the start of its most derived destructor, before members
    // that Run uses are destroyed; heap tasks get it from operator delete.
    void StopWorker();

    // Set by Abort, cleared by Start, polled by Run through IsAbortRequested.
    std::atomic<bool> m_bAbort{false};

private:
    void ThreadProc();

    std::atomic<float> m_fProgress{0.0f};
    // Set by Start, cleared once Run has returned (before the end notice).
    std::atomic<bool> m_bBodyRunning{false};
    std::mutex m_noticeMutex; // guards m_endNotice and its call
    std::function<void()> m_endNotice;
    CWorkerThread m_thread;
};
