#pragma once
// The one all-or-nothing save of a whole file: the new content goes to a
// save temporary beside the target (named by SaveTempPath, so the next save
// into that folder and the start-up sweep remove what a killed save left),
// is synced, and is renamed over the target only once complete. A target
// that is a symbolic link is saved through it: its final target is
// replaced and the link stays a link. A replaced file keeps its permission
// bits; a new one gets 0666 less the umask. On any failure the old file is
// untouched and no temporary remains.
#include <cstddef>
#include <functional>
#include <string>

// The file a save of `path` replaces: `path` itself, or the final target
// of the symbolic links at `path` (a dangling link's target included).
std::string ResolveSaveTarget(const std::string& path);

// Writes through `write` (given the open temporary; false with `why` set
// when it fails) and renames the result over `path`'s target.
bool SaveFileReplacing(const std::string& path, const std::function<bool(int fd, std::string& why)>& write,
                       std::string& why);

// Writes `size` bytes at `data`.
bool SaveFileReplacing(const std::string& path, const void* data, std::size_t size, std::string& why);

// Tests stand in for the final rename (to make it fail as a full disk or
// another file system would); null restores rename(2). The previous one.
using SaveRenamer = std::function<int(const char* from, const char* to)>;
SaveRenamer SetSaveRenamer(SaveRenamer renamer);

// Writes all of `size` bytes to `fd`, retrying short writes; false with the
// system's text in `why`.
bool WriteAllBytes(int fd, const void* data, std::size_t size, std::string& why);
