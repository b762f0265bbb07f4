#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win32/whole_file.h"

namespace sv::filters {

bool MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t bytes)
{
    if (offset > bytes_.size() || bytes > bytes_.size() - offset) return false;
    if (bytes) std::memcpy(dst, bytes_.data() + offset, bytes);
    return true;
}

FileSource::FileSource(const std::string& path)
{
    // Never waits on a FIFO or a device: only a regular file is opened.
    std::string why;
    fd_ = OpenRegularFileForReading(path, why);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource()
{
    if (fd_ >= 0) ::close(fd_);
}

bool FileSource::ReadAt(std::uint64_t offset, void* dst, std::size_t bytes)
{
    if (fd_ < 0 || offset > size_ || bytes > size_ - offset) return false;
    auto* out = static_cast<std::uint8_t*>(dst);
    while (bytes > 0) {
        ssize_t n = ::pread(fd_, out, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        bytes -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace sv::filters
