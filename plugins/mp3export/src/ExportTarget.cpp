/*
 * Writes a file under a temporary name in the target's own folder and renames it onto the target
 * only once its data is written and closed. The calls run Create, then Write as often as needed,
 * then Commit; Discard, which the destructor also runs, closes and deletes whatever was not
 * committed. Two members carry the state: m_fd is -1 while no file is open, and m_tempPath is
 * non-empty as long as a temporary file still has to be renamed or removed.
 */
#include "mp3export/ExportTarget.h"

#include "win32/save_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace {

// "a.mp3" gives ".", "/a.mp3" gives "/" and "/music/a.mp3" gives "/music".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

HRESULT HResultFromErrno(int error)
{
    switch (error) {
    case 0: return S_OK;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ENAMETOOLONG:
    case ELOOP: return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return E_OUTOFMEMORY;
    case EIO: return STG_E_WRITEFAULT;
    default: return E_FAIL;
    }
}

CExportTarget::~CExportTarget()
{
    Discard();
}

CExportTarget::CExportTarget(CExportTarget&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_tempPath(std::move(other.m_tempPath)),
      m_targetPath(std::move(other.m_targetPath))
{
    // A moved-from string may still hold its text; without the clear both objects could unlink the
    // same file.
    other.m_tempPath.clear();
}

CExportTarget& CExportTarget::operator=(CExportTarget&& other) noexcept
{
    if (this != &other) {
        Discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_tempPath = std::move(other.m_tempPath);
        m_targetPath = std::move(other.m_targetPath);
        other.m_tempPath.clear();
    }
    return *this;
}

HRESULT CExportTarget::Create(const std::string& targetPath)
{
    Discard();
    if (targetPath.empty() || targetPath.back() == '/') return E_INVALIDARG;

    // An existing target must be a file we could replace; its permissions carry over.
    mode_t mode = 0666; // narrowed by the umask at creation
    bool keepMode = false;
    struct stat existing {};
    // lstat examines a symbolic link itself: a link matches neither test below, keeps mode 0666,
    // and is itself replaced by the rename in Commit, not the file it points to.
    if (::lstat(targetPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return E_ACCESSDENIED;
        if (S_ISREG(existing.st_mode)) {
            // Drops the file type bits: 0100640 becomes 0640.
            mode = existing.st_mode & 07777;
            keepMode = true;
        }
    } else if (errno != ENOENT) {
        return HResultFromErrno(errno);
    }

    const std::string folder = FolderOf(targetPath);
    // Saves of ours that were killed half-way left theirs here: remove them.
    RemoveAbandonedSaveTempFiles(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = SaveTempPath(folder, ".tesquil-");
        // O_EXCL makes a name already taken fail with EEXIST, the one error that another candidate
        // can cure.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return HResultFromErrno(errno);
        }
        if (keepMode) ::fchmod(fd, mode); // best effort: a foreign owner's bits may not all be ours to set
        m_fd = fd;
        m_tempPath = std::move(candidate);
        m_targetPath = targetPath;
        return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
}

HRESULT CExportTarget::Write(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0) return E_HANDLE;
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return HResultFromErrno(errno);
        }
        if (n == 0) return STG_E_WRITEFAULT;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return S_OK;
}

HRESULT CExportTarget::CloseFile()
{
    if (m_fd < 0) return S_OK;
    // m_fd is given up before the close, so even a failed close is not repeated on a number that
    // may by then belong to another file.
    const int fd = std::exchange(m_fd, -1);
    // Delayed write errors (full disk on a network file system) surface here.
    return ::close(fd) == 0 ? S_OK : HResultFromErrno(errno);
}

HRESULT CExportTarget::Commit()
{
    if (m_tempPath.empty()) return E_UNEXPECTED;
    // Closing comes first so that a late write error leaves the old target untouched. On any
    // failure m_tempPath stays set, and Discard can still remove the file.
    if (HRESULT hr = CloseFile(); FAILED(hr)) return hr;
    if (::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) return HResultFromErrno(errno);
    m_tempPath.clear();
    return S_OK;
}

void CExportTarget::Discard()
{
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}
