#pragma once
// Keeps the machine from suspending while something records: a logind
// "sleep:idle" inhibitor lock (org.freedesktop.login1 Inhibit over the
// system bus), held as the file descriptor logind hands out and released
// by closing it. Without logind (no system bus, a machine without systemd)
// nothing is held and Acquire answers false.
//
// User-interface thread only.
class CSleepInhibitor {
public:
    CSleepInhibitor() = default;
    ~CSleepInhibitor() { Release(); }
    CSleepInhibitor(const CSleepInhibitor&) = delete;
    CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

    // Takes the lock (once; later calls answer whether it is held).
    bool Acquire(const char* who, const char* why);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
