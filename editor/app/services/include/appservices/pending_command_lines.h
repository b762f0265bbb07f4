#pragma once
// Command lines handed to the running editor. Every later start adds its own
// (under a name no other start uses) before it asks the running editor to
// open; the editor takes and removes each one it finds, in the order they
// came. Several starts at once (a file manager opening six selected files
// starts six processes) therefore lose none, where one shared value would
// keep only the last writer's.
#include <string>
#include <vector>

// The profile section holding the queue.
inline constexpr const char* kPendingCommandLinesSection = "PendingCmdLines";

// Adds one command line (its arguments) to the queue; false when the
// settings store could not take it.
bool QueueCommandLine(const std::vector<std::string>& args);

// Takes every queued command line out of the queue, oldest first.
std::vector<std::vector<std::string>> TakeQueuedCommandLines();
