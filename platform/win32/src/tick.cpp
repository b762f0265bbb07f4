// Steady millisecond clock.
#include "win32/tick.h"

#include <chrono>

ULONGLONG GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount()
{
    // Keeps the low 32 bits, so it wraps to 0 about every 49.7 days; unsigned differences stay
    // right across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}
