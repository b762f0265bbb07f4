#pragma once
// Temporary files of all-or-nothing saves. A save writes its new file under
// a hidden name beside the target and renames it over the target once it is
// complete; a save killed half-way leaves that file behind. Its name says
// who wrote it:
//
//   <prefix><random>.sv-<host>-<boot>-<pid>-<start>.part
//
// host: a hash of the machine's name; boot: the start of the kernel's boot
// id; pid and start: the writing process and its start time (clock ticks
// since boot, so a later process given the same id is not taken for the
// writer). A later save into the same folder, or the next start of a
// program for the folders it knows, removes the temporaries whose writer no
// longer runs. Files of other machines (a shared network folder) and other
// users are never touched.
#include <string>
#include <string_view>

#include "win32/paths.h"

// Creates "<folder>/<prefix><random>.sv-....part" exclusively, mode 0600 (see
// CreateExclusiveTempFile). fd is -1 when no file could be made.
ExclusiveTempFile CreateSaveTempFile(const std::string& folder, std::string_view prefix);

// A fresh candidate path of the same form, for a writer that opens the file
// itself (with O_CREAT | O_EXCL, and another mode); retry on EEXIST.
std::string SaveTempPath(const std::string& folder, std::string_view prefix);

// Whether `name` (a file name, no folder) is a save temporary written on this
// machine by a process that no longer runs.
bool IsAbandonedSaveTempName(std::string_view name);

// Removes the abandoned save temporaries in `folder` that are regular files
// of this user; the number removed. Costs one pass over the folder.
int RemoveAbandonedSaveTempFiles(const std::string& folder);
