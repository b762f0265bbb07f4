#pragma once
// Milliseconds of a steady clock (not the wall clock: it never jumps).
#include "win32/types.h"

// Wraps around to 0 after 2^32 ms (49.7 days); compare ticks by unsigned
// subtraction, `now - start`, which stays right across the wrap.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
