#include "appservices/pending_command_lines.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "appservices/single_instance.h"
#include "win32/profile.h"
#include "win32/registry.h"

namespace {

std::string SectionPath() { return GetProfileKeyPath() + "\\" + kPendingCommandLinesSection; }

// Unique among the starts of this machine: the time, the process and a
// random part.
std::string EntryName()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::random_device random;
    char name[80];
    std::snprintf(name, sizeof name, "%020lld.%09ld-%ld-%08x", static_cast<long long>(now.tv_sec), now.tv_nsec,
                  static_cast<long>(::getpid()), static_cast<unsigned>(random()));
    return name;
}

} // namespace

bool QueueCommandLine(const std::vector<std::string>& args)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionPath().c_str(), &key) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetStringUtf8(key, EntryName().c_str(), JoinCommandLine(args));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::vector<std::vector<std::string>> TakeQueuedCommandLines()
{
    std::vector<std::vector<std::string>> lines;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return lines;
    // Names first: the values are removed as they are taken, and starts
    // running now may add more (they are taken at their own request).
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD chars = sizeof name;
        const LONG rc = RegEnumValue(key, index, name, &chars, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc == ERROR_SUCCESS)
            names.emplace_back(name, chars);
    }
    for (const std::string& name : names) {
        std::string text;
        const bool read = RegGetStringUtf8(key, name.c_str(), text) == ERROR_SUCCESS;
        // Whoever removes the value takes the line; nobody takes it twice.
        if (RegDeleteValue(key, name.c_str()) == ERROR_SUCCESS && read)
            lines.push_back(SplitCommandLine(text));
    }
    RegCloseKey(key);
    return lines;
}
