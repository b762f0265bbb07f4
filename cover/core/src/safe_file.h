#pragma once
// Whole-file reads and all-or-nothing writes of document files.
#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

// The bytes of the regular file at path, opened without blocking, or
// nothing (error text in error).
// A file larger than maxBytes is refused without reading it (its size as
// stat reports it is never trusted for an allocation beyond that).
std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path, std::string& error,
                                               std::size_t maxBytes = std::size_t{1} << 30);

// Writes data through the one all-or-nothing save (SaveFileReplacing): a
// save temporary beside path's target, renamed over it once complete and
// flushed. A replaced file's permission bits carry over to the new one and
// a symbolic link is saved through; a new file gets 0666 less the umask.
// The old file is untouched on any failure.
bool WriteFileReplacing(const std::string& path, const std::vector<BYTE>& data, std::string& error);
