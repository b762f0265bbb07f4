/*
 * Keeps the time display mode in the profile: a stored value out of range reads as ModeHmsMs, and
 * an unknown mode is refused without writing.
 */
#include "appcore/TimeDisplayMode.h"

#include "appcore/TimeString.h"
#include "win32/profile.h"

namespace {

constexpr const char* kSection = "TimeString";
constexpr const char* kEntry = "Mode";

// A long long holds both the profile's UINT and a caller's int unchanged, so a huge stored value
// cannot wrap into the range.
bool IsKnownMode(long long mode)
{
    return mode >= CTimeString::ModeHmsMs && mode <= CTimeString::ModeMilliseconds;
}

} // namespace

int GetTimeDisplayMode()
{
    const UINT stored = GetProfileInt(kSection, kEntry, CTimeString::ModeHmsMs);
    return IsKnownMode(stored) ? static_cast<int>(stored) : CTimeString::ModeHmsMs;
}

bool SetTimeDisplayMode(int mode)
{
    return IsKnownMode(mode) && WriteProfileInt(kSection, kEntry, mode);
}
