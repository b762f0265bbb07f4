#pragma once
// Synchronisation objects: a re-entrant critical section and events.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>

#include "win32/types.h"

// A lock the owning thread may take again; each Lock needs its Unlock.
// Also satisfies the standard Lockable requirements (lock/unlock/try_lock).
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for a scope: locked at construction when asked,
// released at destruction if still held.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* section, bool initialLock = false) : m_section(section)
    {
        if (initialLock) Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    void Lock()
    {
        if (m_section && !m_locked) {
            m_section->Lock();
            m_locked = true;
        }
    }
    void Unlock()
    {
        if (m_locked) {
            m_locked = false;
            m_section->Unlock();
        }
    }
    bool IsLocked() const { return m_locked; }

private:
    CCriticalSection* m_section;
    bool m_locked = false;
};

// A signal threads wait on. An auto-reset event lets exactly one waiter through
// per Set and is then clear again; a manual-reset event stays set, releasing
// every waiter, until Reset. An event must outlive every wait on it.
class CEvent {
public:
    explicit CEvent(bool initiallySet = false, bool manualReset = false)
        : m_set(initiallySet), m_manual(manualReset) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // WAIT_OBJECT_0 when the event was (or became) set within `milliseconds`
    // (INFINITE: no limit), else WAIT_TIMEOUT. An auto-reset event is cleared
    // by the wait that takes it.
    DWORD Wait(DWORD milliseconds = INFINITE);
    bool IsManualReset() const { return m_manual; }

private:
    friend DWORD WaitForAnyEvent(std::span<CEvent* const> events, DWORD milliseconds);
    bool TryTakeLocked();

    bool m_set;
    const bool m_manual;
};

// Waits until one of the events is set: WAIT_OBJECT_0 + index of the first set
// event (taking it when it is auto-reset), WAIT_TIMEOUT when the time ran out,
// WAIT_FAILED for an empty list or a null entry.
DWORD WaitForAnyEvent(std::span<CEvent* const> events, DWORD milliseconds = INFINITE);
