#pragma once
// Whole transfers on a file descriptor. A read or write may be interrupted
// by a signal or move fewer bytes than asked (a pipe, a full disk, a large
// request); these calls go on until everything is moved or the call fails,
// so their callers deal with one outcome: all of it, or an error.
#include <cstddef>
#include <cstdint>

// Reads exactly `bytes` from `offset` (pread: the file position stays).
// False when a read fails (errno says why) or the file ends first (errno 0).
bool ReadFullyAt(int fd, void* out, std::size_t bytes, std::uint64_t offset);

// Writes all `bytes` at `offset` (pwrite: the file position stays), or at
// the file position (write). False when a write fails (errno says why;
// ENOSPC when the file took nothing, as a full disk does).
bool WriteFullyAt(int fd, const void* data, std::size_t bytes, std::uint64_t offset);
bool WriteFully(int fd, const void* data, std::size_t bytes);
