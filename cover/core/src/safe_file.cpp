#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "safe_file.h"

#include <cstdint>

namespace {

std::string ErrnoText() { return std::strerror(errno); }

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { int fd = m_fd; m_fd = -1; return fd; }
private:
    int m_fd;
};

} // namespace

std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path, std::string& error, std::size_t maxBytes)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        error = ErrnoText();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = "the file is too large";
        return std::nullopt;
    }
    std::vector<BYTE> data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    BYTE buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoText();
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) { // grew while read
            error = "the file is too large";
            return std::nullopt;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    return data;
}

bool WriteFileReplacing(const std::string& path, const std::vector<BYTE>& data, std::string& error)
{
    // A file that is replaced keeps its permissions: the new one is made
    // private and given the old mode once complete. A new file gets what the
    // umask allows.
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t createMode = replacing ? 0600 : 0666;
    std::random_device random;
    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(random() % 1000000u);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (raw < 0 && errno != EEXIST)
            break;
    }
    if (raw < 0) {
        error = ErrnoText();
        return false;
    }
    Fd fd(raw);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = ErrnoText();
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Best effort: bits of a file owned by someone else may not all be ours to set.
    if (replacing)
        (void)::fchmod(fd.get(), existing.st_mode & 07777);
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        error = ErrnoText();
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = ErrnoText();
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
