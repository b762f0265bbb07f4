#include "appcore/BaseTask.h"

#include <algorithm>
#include <cmath>

#include "appcore/BenchTrace.h"

CBaseTask::~CBaseTask()
{
    StopWorker();
}

void CBaseTask::operator delete(CBaseTask* task, std::destroying_delete_t)
{
    // The worker must be gone before the most derived destructor runs, since
    // Run is a member of the derived class. The complete object's address is
    // taken while the object is still whole.
    task->StopWorker();
    void* complete = dynamic_cast<void*>(task);
    task->~CBaseTask();
    ::operator delete(complete);
}

bool CBaseTask::Start()
{
    if (m_bBodyRunning)
        return false;
    m_thread.Join(); // a finished earlier run (perhaps still giving its notice)
    m_bAbort = false;
    m_fProgress = 0.0f;
    m_bBodyRunning = true;
    if (m_thread.Start([this] { ThreadProc(); }))
        return true;
    m_bBodyRunning = false;
    return false;
}

void CBaseTask::ThreadProc()
{
    BenchTraceMark("task-start");
    try {
        static_cast<void>(Run());
    } catch (...) {
        // Nobody reads the body's result, and an exception must not end the
        // program from a worker thread: the work simply ends here.
    }
    BenchTraceMark("task-end");
    std::lock_guard lock(m_noticeMutex);
    m_bBodyRunning = false;
    if (m_endNotice) {
        try {
            m_endNotice();
        } catch (...) {
            // The owner still finds the end by polling.
        }
        m_endNotice = nullptr;
    }
}

void CBaseTask::SetEndNotice(std::function<void()> notice)
{
    std::unique_lock lock(m_noticeMutex);
    if (notice && !m_bBodyRunning) {
        lock.unlock();
        notice();
        return;
    }
    m_endNotice = std::move(notice);
}

void CBaseTask::Abort()
{
    m_bAbort = true;
}

bool CBaseTask::IsRunning() const
{
    return m_bBodyRunning;
}

float CBaseTask::GetProgress() const
{
    return m_fProgress.load(std::memory_order_relaxed);
}

void CBaseTask::SetProgress(float fraction)
{
    if (std::isnan(fraction)) fraction = 0.0f;
    m_fProgress.store(std::clamp(fraction, 0.0f, 1.0f), std::memory_order_relaxed);
}

DWORD CBaseTask::Wait(DWORD milliseconds)
{
    return m_thread.Wait(milliseconds);
}

void CBaseTask::StopWorker()
{
    m_bAbort = true;
    m_thread.Join();
}
