// Worker threads.
#include "win32/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CWorkerThread::~CWorkerThread()
{
    // Blocks until the work returns, since destroying a std::thread that is still joinable ends
    // the program.
    Join();
}

bool CWorkerThread::Start(std::function<void()> work)
{
    // A thread that has finished stays joinable, so a second Start fails until Join was called.
    if (m_thread.joinable() || !work)
        return false;
    m_done = std::make_unique<CEvent>(false, true);
    m_id = 0;
    // Set before the thread exists; set afterwards, it could overwrite the false of work that had
    // already ended.
    m_running = true;
    try {
        m_thread = std::thread([this, work = std::move(work)] {
            m_id = GetCurrentThreadId();
            work();
            // Cleared before the event is set, so whoever Wait wakes already sees IsRunning answer
            // false.
            m_running = false;
            m_done->Set();
        });
    } catch (const std::system_error&) {
        m_running = false;
        m_done->Set();
        return false;
    }
    return true;
}

bool CWorkerThread::IsRunning() const
{
    return m_running.load();
}

DWORD CWorkerThread::Wait(DWORD milliseconds)
{
    if (!m_done)
        return WAIT_OBJECT_0;
    return m_done->Wait(milliseconds);
}

void CWorkerThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
