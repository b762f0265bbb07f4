#pragma once
// Texts of a running task's display in the child frame's status bar.
#include <string>

#include "win32/types.h"

// "2 minutes and 5 seconds remaining" for the time still to go when
// elapsedMs have passed and the task has done `progress` (0..1) of its work;
// "N/A" when progress is not above 0. Minutes are left out when 0. Progress
// above 1 counts as 1 (nothing remains), and the time remaining is at most
// what a DWORD of milliseconds holds.
std::string FormatTimeRemaining(DWORD elapsedMs, double progress);
// "%.1f%% done" with progress x 100.
std::string FormatProgressDone(double progress);
// The task's pane: "<description> (press Esc to cancel)".
std::string FormatTaskName(const std::string& description);
