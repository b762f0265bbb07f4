#include "win32/save_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

namespace {

constexpr std::string_view kMarker = ".sv-";
constexpr std::string_view kExtension = ".part";

std::string Hex8(unsigned long long v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%08llx", v & 0xFFFFFFFFull);
    return buf;
}

std::string HostTag()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    unsigned long long h = 1469598103934665603ull; // FNV-1a
    for (const char* p = host; *p; ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 1099511628211ull;
    }
    return Hex8(h);
}

std::string BootTag()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::string hex;
    for (char c : id)
        if (std::isxdigit(static_cast<unsigned char>(c)) && hex.size() < 8)
            hex += c;
    return hex.size() == 8 ? hex : "00000000";
}

// Start time of a process (field 22 of /proc/<pid>/stat), 0 when it does not run.
unsigned long long StartTicks(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name (field 2) may hold spaces and parentheses: fields
    // are counted from the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    const char* p = stat.c_str() + close + 1;
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

// This process's tag. Made at each call (a save makes one temporary file),
// so a child after fork tags its files as its own.
std::string OwnTag()
{
    const pid_t pid = ::getpid();
    return std::string(kMarker) + HostTag() + "-" + BootTag() + "-" + std::to_string(pid) + "-" +
           std::to_string(StartTicks(pid));
}

} // namespace

ExclusiveTempFile CreateSaveTempFile(const std::string& folder, std::string_view prefix)
{
    // The random part and the owner tag make "<random>.sv-...": the
    // extension argument carries the tag (without its first dot) and ".part".
    std::string ext = OwnTag().substr(1);
    ext += kExtension;
    return CreateExclusiveTempFile(folder, prefix, ext);
}

std::string SaveTempPath(const std::string& folder, std::string_view prefix)
{
    std::random_device random;
    const std::string token = Hex8(random()) + Hex8(random());
    std::string path = folder.empty() ? std::string(".") : folder;
    if (path.back() != '/')
        path += '/';
    path += SanitizeFileNamePart(prefix);
    path += token + OwnTag() + std::string(kExtension);
    return path;
}

bool IsAbandonedSaveTempName(std::string_view name)
{
    if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension)
        return false;
    const std::size_t at = name.rfind(kMarker);
    if (at == std::string_view::npos)
        return false;
    // host-boot-pid-start
    std::string_view tag = name.substr(at + kMarker.size(), name.size() - kExtension.size() - at - kMarker.size());
    std::string fields[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t dash = tag.find('-');
        if ((i < 3) != (dash != std::string_view::npos))
            return false;
        fields[i] = std::string(tag.substr(0, dash));
        tag = i < 3 ? tag.substr(dash + 1) : std::string_view{};
        if (fields[i].empty())
            return false;
    }
    if (fields[0] != HostTag())
        return false; // written on another machine: its writer may still run
    if (fields[1] != BootTag())
        return true;  // written before this machine last started
    char* end = nullptr;
    const long pid = std::strtol(fields[2].c_str(), &end, 10);
    if (*end || pid <= 0)
        return false;
    const unsigned long long start = std::strtoull(fields[3].c_str(), &end, 10);
    if (*end)
        return false;
    return StartTicks(pid) != start;
}

int RemoveAbandonedSaveTempFiles(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir.get());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!IsAbandonedSaveTempName(name))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}
