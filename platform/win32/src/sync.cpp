// Events.
//
// All events share one mutex and one condition variable. Waits are short and
// events few, so the shared wake-up costs little, and it makes waiting on
// several events at once exact without per-waiter registration.
#include "win32/sync.h"

#include <chrono>

namespace {

std::mutex& EventMutex()
{
    // Never destroyed: events may still be set while static objects go away.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::condition_variable& EventSignal()
{
    static auto* signal = new std::condition_variable;
    return *signal;
}

// Waits on the shared signal until `ready` answers a result or time runs out.
template <class Ready>
DWORD WaitUntil(std::unique_lock<std::mutex>& lock, DWORD milliseconds, Ready ready)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        DWORD result = ready();
        if (result != WAIT_TIMEOUT)
            return result;
        if (milliseconds == INFINITE)
            EventSignal().wait(lock);
        else if (EventSignal().wait_until(lock, deadline) == std::cv_status::timeout)
            return ready();
    }
}

} // namespace

bool CEvent::TryTakeLocked()
{
    if (!m_set)
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

void CEvent::Set()
{
    {
        std::lock_guard lock(EventMutex());
        m_set = true;
    }
    EventSignal().notify_all();
}

void CEvent::Reset()
{
    std::lock_guard lock(EventMutex());
    m_set = false;
}

DWORD CEvent::Wait(DWORD milliseconds)
{
    std::unique_lock lock(EventMutex());
    return WaitUntil(lock, milliseconds, [this] { return TryTakeLocked() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; });
}

DWORD WaitForAnyEvent(std::span<CEvent* const> events, DWORD milliseconds)
{
    if (events.empty())
        return WAIT_FAILED;
    for (CEvent* e : events)
        if (!e)
            return WAIT_FAILED;
    std::unique_lock lock(EventMutex());
    return WaitUntil(lock, milliseconds, [&] {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i]->TryTakeLocked())
                return static_cast<DWORD>(WAIT_OBJECT_0 + i);
        return WAIT_TIMEOUT;
    });
}
