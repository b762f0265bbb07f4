/*
 * Reads a regular file completely into memory, up to a limit the caller sets. Both ReadWholeFile
 * forms go through ReadInto, which gets its descriptor from OpenRegularFileForReading and closes
 * it on every way out. A failure leaves the reason in why, ready for WholeFileErrorText, and the
 * caller's buffer unchanged.
 */
#include "win32/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "the file is too large";
constexpr const char* kNoMemory = "not enough memory to read the file";

template <typename Buffer>
bool ReadInto(const std::string& path, std::size_t maxBytes, Buffer& out, std::string& why)
{
    const int fd = OpenRegularFileForReading(path, why);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // An early refusal that saves reading a file already over the limit; the loop below enforces
    // the limit again.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        why = kTooLarge;
        return false;
    }
    // Filled apart from out, which is replaced only once the whole file has arrived.
    Buffer data;
    try {
        data.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        // Reads to the end of the file and not to st_size, which is only a snapshot and serves as
        // the size to reserve.
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                why = std::strerror(errno);
                return false;
            }
            if (n == 0)
                break;
            // data never exceeds maxBytes, so the subtraction cannot wrap, whereas adding n to the
            // size could.
            if (static_cast<std::size_t>(n) > maxBytes - data.size()) { // grew while read
                why = kTooLarge;
                return false;
            }
            data.insert(data.end(), buffer, buffer + n);
        }
    } catch (const std::bad_alloc&) {
        why = kNoMemory;
        return false;
    }
    out = std::move(data);
    return true;
}

} // namespace

int OpenRegularFileForReading(const std::string& path, std::string& why)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Taken before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = kNotRegular;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was needed only for the open; the caller, who now owns the descriptor,
    // gets ordinary reads.
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, std::string& why)
{
    return ReadInto(path, maxBytes, bytes, why);
}

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& why)
{
    return ReadInto(path, maxBytes, text, why);
}

std::string WholeFileErrorText(const std::string& path, const std::string& why)
{
    return "The file could not be read (" + path + "): " + why + ".";
}
