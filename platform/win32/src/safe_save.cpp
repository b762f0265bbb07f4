/*
 * A save writes a temporary file in the target's own folder and renames it over the target once
 * the content is complete, so a failure before the rename leaves the old file as it was. Symbolic
 * links are resolved first, so the file behind a link is replaced and the link itself survives.
 * The rename step goes through a process-wide hook guarded by a mutex, with the system's rename as
 * the fallback.
 */
#include "win32/safe_save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "win32/fd_io.h"
#include "win32/save_temp.h"

namespace {

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the part before the slash is empty, so the root is named explicitly.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::mutex& RenamerLock()
{
    static std::mutex lock;
    return lock;
}

SaveRenamer& Renamer()
{
    static SaveRenamer renamer;
    return renamer;
}

int Rename(const char* from, const char* to)
{
    // The hook is copied under the lock and called outside it, so a slow hook blocks nobody and
    // one that calls SetSaveRenamer does not deadlock.
    SaveRenamer renamer;
    {
        std::lock_guard guard(RenamerLock());
        renamer = Renamer();
    }
    return renamer ? renamer(from, to) : ::rename(from, to);
}

} // namespace

SaveRenamer SetSaveRenamer(SaveRenamer renamer)
{
    std::lock_guard guard(RenamerLock());
    SaveRenamer previous = std::move(Renamer());
    Renamer() = std::move(renamer);
    return previous;
}

std::string ResolveSaveTarget(const std::string& path)
{
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) { // as many as the kernel follows
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
        // readlink fails on anything but a link, which ends the walk; a full buffer may hold a
        // truncated path and is not followed.
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
            break;
        const std::string link(buffer, static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link: /a/b pointing to c becomes /a/c.
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
    return target;
}

bool WriteAllBytes(int fd, const void* data, std::size_t size, std::string& why)
{
    if (WriteFully(fd, data, size))
        return true;
    why = std::strerror(errno);
    return false;
}

bool SaveFileReplacing(const std::string& path, const std::function<bool(int fd, std::string& why)>& write,
                       std::string& why)
{
    const std::string target = ResolveSaveTarget(path);
    const std::string folder = FolderOf(target);
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        why = "not a regular file";
        return false;
    }
    RemoveAbandonedSaveTempFiles(folder);
    // A replaced file's bits are set once the content is complete; until
    // then nobody else may read it. A new one gets what the umask allows.
    const mode_t createMode = replacing ? 0600 : 0666;
    std::string temp;
    int fd = -1;
    const std::string prefix = "." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = SaveTempPath(folder, prefix);
        // O_EXCL never opens an existing file; a name already taken gives EEXIST and another try
        // with a new name.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The callback must fill why when it returns false, and must leave fd open because it is
    // closed below.
    bool ok = write(fd, why);
    // Best effort: bits of a file owned by someone else may not all be ours to set.
    if (ok && replacing)
        (void)::fchmod(fd, existing.st_mode & 07777);
    // Flushed before the rename, so the target's name does not come to stand for content that has
    // not reached the disk.
    if (ok && ::fsync(fd) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    // Closed even after a failure, but its error is reported only if no earlier one is already in
    // why.
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && Rename(temp.c_str(), target.c_str()) != 0) {
        // An installed hook may fail without setting errno; EIO then stands in.
        why = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool SaveFileReplacing(const std::string& path, const void* data, std::size_t size, std::string& why)
{
    return SaveFileReplacing(
        path, [&](int fd, std::string& writeWhy) { return WriteAllBytes(fd, data, size, writeWhy); }, why);
}
