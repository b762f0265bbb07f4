#pragma once
// Reading files that come from outside (a name on the command line, a file
// chosen in a dialog, a file handed over by another start). Such a name may
// be a FIFO, a device (/dev/zero), a link to one, or a sparse file of many
// gigabytes: an open that waits for a writer would freeze the thread that
// made it, and reading a device or a huge file would exhaust memory. Every
// reader of such files goes through these calls, which open without
// blocking, accept only a regular file and bound what they read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Opens the regular file at `path` for reading, without blocking on a FIFO
// or a device (O_NONBLOCK, cleared again once fstat shows a regular file).
// The descriptor (close-on-exec) or -1 with the reason in `why` ("not a
// regular file", or the system's text).
int OpenRegularFileForReading(const std::string& path, std::string& why);

// The whole content of the regular file at `path`, at most `maxBytes`
// (what the format can hold). A larger file is refused before anything is
// allocated for it, also one that grows while it is read; so is an
// allocation that fails. False with the reason in `why`.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes,
                   std::string& why);
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& why);

// The one message for a file that could not be read:
// "The file could not be read (<path>): <why>."
std::string WholeFileErrorText(const std::string& path, const std::string& why);
