// A stream over a file, read and written at its own position.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

#include "win32/stream.h"
#include "stream_copy.h"

namespace {

// Serves open, fstat and ftruncate. Read and Write pick their own codes, because there the failed
// operation decides the fallback.
HRESULT FromErrno(int error)
{
    switch (error) {
    case ENOENT: case ENOTDIR: return STG_E_FILENOTFOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: return STG_E_ACCESSDENIED;
    case ENOSPC: case EFBIG: case EDQUOT: return STG_E_MEDIUMFULL;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

// Owns the descriptor and keeps its own position beside it. Transfers pass explicit offsets, so
// the kernel's file offset plays no part, and m_lock keeps each transfer and its position update
// together.
class CFileStream final : public CComObject<CFileStream, IStream> {
public:
    CFileStream(int fd, DWORD mode) : m_fd(fd), m_mode(mode) {}
    ~CFileStream() override { ::close(m_fd); }

    HRESULT Read(void* buffer, ULONG cb, ULONG* read) override
    {
        if (HRESULT hr = CheckStreamTransfer(buffer, cb, read); FAILED(hr))
            return hr;
        std::lock_guard lock(m_lock);
        ULONG total = 0;
        while (total < cb) {
            // m_position stays put during the loop, so the offset is the start plus what this call
            // has read so far.
            const ssize_t n = ::pread(m_fd, static_cast<BYTE*>(buffer) + total, cb - total,
                                      static_cast<off_t>(m_position + total));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // There is no mode check up front: pread on a descriptor opened for writing fails
                // with EBADF, which is reported as denied access. The bytes read before the
                // failure are passed on with the error.
                return EndStreamTransfer(m_position, total, read,
                                         errno == EBADF ? STG_E_ACCESSDENIED : STG_E_READFAULT);
            }
            // End of file is no error. The caller sees a count smaller than cb.
            if (n == 0)
                break;
            total += static_cast<ULONG>(n);
        }
        return EndStreamTransfer(m_position, total, read);
    }

    HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override
    {
        if (HRESULT hr = CheckStreamTransfer(buffer, cb, written); FAILED(hr))
            return hr;
        // The access mode is a value in the low two bits and not a set of flags, so it is masked
        // out and compared whole.
        if ((m_mode & 3) == STGM_READ)
            return STG_E_ACCESSDENIED;
        std::lock_guard lock(m_lock);
        ULONG total = 0;
        while (total < cb) {
            const ssize_t n = ::pwrite(m_fd, static_cast<const BYTE*>(buffer) + total, cb - total,
                                       static_cast<off_t>(m_position + total));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // A full disk, a used-up quota and a file grown too large all count as a full
                // medium. Other failures are plain write faults.
                const HRESULT hr = errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? STG_E_MEDIUMFULL
                                                                                          : STG_E_WRITEFAULT;
                return EndStreamTransfer(m_position, total, written, hr);
            }
            total += static_cast<ULONG>(n);
        }
        return EndStreamTransfer(m_position, total, written);
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard lock(m_lock);
        ULONGLONG end = 0;
        // The size is fetched only for a seek from the end. For other origins `end` stays 0.
        if (origin == STREAM_SEEK_END) {
            struct stat st {};
            if (::fstat(m_fd, &st) != 0)
                return FromErrno(errno);
            end = static_cast<ULONGLONG>(st.st_size);
        }
        return SeekStreamPosition(m_position, move, origin, end, static_cast<ULONGLONG>(LLONG_MAX), newPosition);
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if ((m_mode & 3) == STGM_READ)
            return STG_E_ACCESSDENIED;
        // off_t is signed, so a larger value would turn negative in the cast below.
        if (size.QuadPart > static_cast<ULONGLONG>(LLONG_MAX))
            return STG_E_INVALIDFUNCTION;
        std::lock_guard lock(m_lock);
        // This can shorten the file or extend it with zeros. m_position is left alone and may then
        // lie past the end.
        if (::ftruncate(m_fd, static_cast<off_t>(size.QuadPart)) != 0)
            return FromErrno(errno);
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        // The lock is not taken here: m_lock is not recursive, and Read and Write on this stream
        // take it themselves.
        return CopyStreamBytes(this, target, cb, read, written);
    }

    HRESULT Commit(DWORD) override
    {
        // A read-only stream has written nothing, so there is nothing to flush.
        if ((m_mode & 3) == STGM_READ)
            return S_OK;
        return ::fsync(m_fd) == 0 ? S_OK : STG_E_WRITEFAULT;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        // No lock is needed, since only the descriptor and the mode are used and neither changes
        // after construction.
        if (!stat)
            return STG_E_INVALIDPOINTER;
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return FromErrno(errno);
        *stat = STATSTG{};
        stat->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
        stat->grfMode = m_mode;
        return S_OK;
    }

private:
    std::mutex m_lock;
    int m_fd;
    DWORD m_mode;
    ULONGLONG m_position = 0;
};

} // namespace

HRESULT CreateFileStream(const std::string& path, DWORD mode, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    // c_str() would end at an embedded NUL and open a different, shorter name.
    if (path.empty() || path.find('\0') != std::string::npos)
        return STG_E_FILENOTFOUND;
    // Non-blocking open so that a FIFO at the path cannot hang us; it is refused below.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode & 3) {
    case STGM_READ: flags |= O_RDONLY; break;
    case STGM_WRITE: flags |= O_WRONLY; break;
    case STGM_READWRITE: flags |= O_RDWR; break;
    default: return E_INVALIDARG;
    }
    if (mode & STGM_CREATE) {
        // Creating also truncates, which needs write access.
        if ((mode & 3) == STGM_READ)
            return E_INVALIDARG;
        flags |= O_CREAT | O_TRUNC;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FromErrno(errno);
    struct stat st {};
    // Checks the opened descriptor and not the path, so the file examined is the one that will be
    // used. This also turns away directories, which can be opened for reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return STG_E_ACCESSDENIED;
    }
    // The descriptor belongs to this function until the stream object exists. If the allocation
    // fails, no destructor will close it, so the handler must.
    try {
        *stream = CComPtr<IStream>(CFileStream::Create(fd, mode)).Detach();
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
