/*
 * Serves ranged reads from memory or from a regular file, checking each range against the size
 * before copying or reading.
 */
#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "win32/fd_io.h"
#include "win32/whole_file.h"

namespace sv::filters {

bool MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t bytes)
{
    // Subtracting after the first test, rather than adding offset and bytes, keeps huge values
    // from overflowing.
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
        // Marks the source closed, so reads fail and the destructor does not close the descriptor
        // again.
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
    return ReadFullyAt(fd_, dst, bytes, offset);
}

} // namespace sv::filters
