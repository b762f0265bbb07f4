// Special folders.
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "win32/paths.h"
#include "user_dirs.h"

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An environment value usable as a base folder: set and absolute.
std::string AbsoluteEnv(const char* name)
{
    std::string v = Env(name);
    return !v.empty() && v[0] == '/' ? v : std::string();
}

std::string TrimTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string ParentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A directory (not a link) that only this user owns and can reach.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Creates `path` (not its parents) with mode 0700 unless it exists. An existing
// real directory of ours that others may reach is closed to them; anything
// else under that name (a link, another user's folder, a file) is refused.
bool MakePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadLink(const char* path)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink(path, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// Value of XDG_MUSIC_DIR in the user's user-dirs.dirs.
std::string MusicFolderFromUserDirs(const std::string& home)
{
    return MusicFolderFromUserDirsText(ReadUserDirsText(home), home);
}

} // namespace

std::string MusicFolderFromUserDirsText(std::string_view text, const std::string& home)
{
    for (const UserDirEntry& entry : ParseUserDirs(text, home)) {
        const std::string& value = entry.value;
        if (entry.key == "XDG_MUSIC_DIR" && !value.empty() && value[0] == '/' &&
            value.find("..") == std::string::npos && value.find('\0') == std::string::npos)
            return TrimTrailingSlashes(value);
    }
    return {};
}

std::string GetHomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return TrimTrailingSlashes(home);
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return TrimTrailingSlashes(found->pw_dir);
    return {};
}

bool CreateFolderPath(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = ParentOf(path);
    if (!parent.empty() && parent != path && !CreateFolderPath(parent, mode))
        return false;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetTempFolder()
{
    std::string base = TrimTrailingSlashes(AbsoluteEnv("TMPDIR"));
    if (base.empty() || !IsFolder(base))
        base = "/tmp";
    const std::string preferred = base + "/sonavelle-" + std::to_string(::geteuid());
    if (MakePrivateFolder(preferred))
        return preferred;

    // The name is taken by something we must not use (another user made
    // it first). A fixed private folder in the user's own cache follows:
    // every process of this user picks the same one, so a client, its
    // server and the next editor meet there, and no start leaves a folder
    // of its own behind.
    std::string cache = TrimTrailingSlashes(AbsoluteEnv("XDG_CACHE_HOME"));
    if (cache.empty()) {
        const std::string home = GetHomeFolder();
        if (!home.empty())
            cache = home + "/.cache";
    }
    if (!cache.empty() && CreateFolderPath(cache, 0700)) {
        const std::string own = cache + "/sonavelle-" + std::to_string(::geteuid());
        if (MakePrivateFolder(own))
            return own;
    }

    // No cache either: a fresh private folder with an unpredictable name,
    // made once per base folder.
    static std::mutex lock;
    static std::string fallbackBase, fallback;
    std::lock_guard guard(lock);
    if (fallbackBase == base && IsPrivateFolder(fallback))
        return fallback;
    std::string pattern = preferred + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    fallbackBase = base;
    fallback = pattern;
    return fallback;
}

std::string GetAppDataFolder()
{
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    if (folder.empty()) {
        const std::string home = GetHomeFolder();
        if (home.empty())
            return {};
        folder = home + "/.local/share";
    }
    folder = TrimTrailingSlashes(folder);
    return CreateFolderPath(folder, 0700) ? folder : std::string();
}

std::string GetMusicFolder()
{
    const std::string home = GetHomeFolder();
    if (home.empty())
        return {};
    std::string folder = MusicFolderFromUserDirs(home);
    if (folder.empty())
        folder = home + "/Music";
    return CreateFolderPath(folder, 0755) ? folder : std::string();
}

std::string GetSettingsFolder()
{
    std::string folder = AbsoluteEnv("SONAVELLE_HOME");
    if (folder.empty()) {
        std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
        if (config.empty()) {
            const std::string home = GetHomeFolder();
            if (home.empty())
                return {};
            config = home + "/.config";
        }
        folder = TrimTrailingSlashes(config) + "/Veltrane";
    }
    folder = TrimTrailingSlashes(folder);
    return CreateFolderPath(folder, 0700) ? folder : std::string();
}

std::string GetModuleFolder()
{
    return ParentOf(ReadLink("/proc/self/exe"));
}

std::string GetModuleFolder(const void* address)
{
    Dl_info info {};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    const std::string name = info.dli_fname;
    // The main program may be reported by the name it was started with.
    if (name.find('/') == std::string::npos)
        return GetModuleFolder();
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real)
        return ParentOf(name);
    std::string resolved = real;
    std::free(real);
    return ParentOf(resolved);
}
