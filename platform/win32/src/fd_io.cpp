/*
 * Moves a whole buffer through a file descriptor, carrying on after short transfers and
 * interrupted calls. The three public functions each wrap one system call in a lambda and hand it
 * to a shared loop, which tells them how far to advance. A false result leaves the reason in
 * errno, and part of the data may already have moved.
 */
#include "win32/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace {

// One loop for the three calls: `step` moves at most `left` bytes at
// `done` bytes into the transfer and answers what the system call did.
template <typename Step>
bool TransferFully(std::size_t bytes, int errnoAtEnd, Step step)
{
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = step(done, bytes - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A zero return sets no errno, so the caller's value goes in: 0 marks a read that met
            // the end early.
            errno = errnoAtEnd;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ReadFullyAt(int fd, void* out, std::size_t bytes, std::uint64_t offset)
{
    auto* p = static_cast<std::uint8_t*>(out);
    return TransferFully(bytes, 0, [&](std::size_t done, std::size_t left) {
        return ::pread(fd, p + done, left, static_cast<off_t>(offset + done));
    });
}

bool WriteFullyAt(int fd, const void* data, std::size_t bytes, std::uint64_t offset)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return TransferFully(bytes, ENOSPC, [&](std::size_t done, std::size_t left) {
        return ::pwrite(fd, p + done, left, static_cast<off_t>(offset + done));
    });
}

bool WriteFully(int fd, const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return TransferFully(bytes, ENOSPC, [&](std::size_t done, std::size_t left) { return ::write(fd, p + done, left); });
}
