#include "vbr_header_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lame_enc {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    int Get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Repeats io (pread or pwrite) until all of size bytes at offset are
// through; false at the end of the file or on an error.
template <class Byte, class Io>
bool AllAt(Io io, int fd, Byte* buffer, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = io(fd, buffer, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool ReadAt(int fd, std::uint8_t* buffer, std::size_t size, off_t offset)
{
    return AllAt(::pread, fd, buffer, size, offset);
}

bool WriteAt(int fd, const std::uint8_t* buffer, std::size_t size, off_t offset)
{
    return AllAt(::pwrite, fd, buffer, size, offset);
}

// Offset of the first audio frame: past an ID3v2 tag (10-byte header, a
// 28-bit synch-safe size, 10 more bytes when the footer flag is set).
off_t FirstFrameOffset(const std::uint8_t header[10])
{
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return 0;
    const off_t size = (off_t{header[6] & 0x7Fu} << 21) | (off_t{header[7] & 0x7Fu} << 14) |
                       (off_t{header[8] & 0x7Fu} << 7) | off_t{header[9] & 0x7Fu};
    const bool footer = (header[5] & 0x10u) != 0;
    return 10 + size + (footer ? 10 : 0);
}

} // namespace

bool WriteInfoFrame(const char* path, std::span<const std::uint8_t> frame)
{
    if (frame.size() < 4) return false;
    FileDescriptor file(::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    std::uint8_t header[10] = {};
    if (info.st_size >= 10 && !ReadAt(file.Get(), header, sizeof header, 0)) return false;
    const off_t offset = FirstFrameOffset(header);
    if (offset + static_cast<off_t>(frame.size()) > info.st_size) return false;

    std::uint8_t sync[2] = {};
    if (!ReadAt(file.Get(), sync, sizeof sync, offset)) return false;
    if (sync[0] != 0xFF || (sync[1] & 0xE0u) != 0xE0u) return false;

    if (!WriteAt(file.Get(), frame.data(), frame.size(), offset)) return false;
    return file.Close();
}

} // namespace lame_enc
