#pragma once
// The program-wide time display mode: the profile entry "TimeString"/"Mode",
// one of CTimeString's modes 0..5.

// The stored mode; 0 (hours:minutes:seconds:milliseconds) when the entry is
// missing or holds a value outside 0..5.
int GetTimeDisplayMode();
// Stores `mode`; false when it is outside 0..5 or the store refuses.
bool SetTimeDisplayMode(int mode);
