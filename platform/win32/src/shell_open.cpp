// Opening addresses with the desktop's opener, without a shell.
#include <mutex>

#include "win32/paths.h"
#include "win32/run_program.h"

namespace {

// Starts the program and reaps it in the background.
bool SpawnDetached(const std::vector<std::string>& argv)
{
    return StartProgramDetached(argv, true);
}

// A local static is built on first use, so the lock is ready even for a call made while other
// static objects are being set up.
std::mutex& LauncherLock()
{
    static std::mutex lock;
    return lock;
}

ShellLauncher& Launcher()
{
    static ShellLauncher launcher = SpawnDetached;
    return launcher;
}

unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Refuses control characters anywhere and a bare scheme: "mailto:" alone fails, "mailto:a" passes.
bool IsAllowedTarget(const std::string& target)
{
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F)
            return false;
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:", "file://"};
    for (std::string_view scheme : kSchemes)
        if (StartsWithNoCase(target, scheme) && target.size() > scheme.size())
            return true;
    return false;
}

} // namespace

ShellLauncher SetShellLauncher(ShellLauncher launcher)
{
    std::lock_guard guard(LauncherLock());
    ShellLauncher previous = std::move(Launcher());
    // An empty launcher brings back the default, so the stored one is never empty when ShellOpen
    // calls it.
    Launcher() = launcher ? std::move(launcher) : ShellLauncher(SpawnDetached);
    return previous;
}

bool ShellOpen(const std::string& target)
{
    if (!IsAllowedTarget(target))
        return false;
    // Copied under the lock but called outside it, so a launcher may itself call SetShellLauncher
    // without a deadlock.
    ShellLauncher launcher;
    {
        std::lock_guard guard(LauncherLock());
        launcher = Launcher();
    }
    return launcher({"xdg-open", target});
}

std::string FilePathToUri(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    std::string uri = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The byte must be unsigned, or c >> 4 could be a negative index for bytes from 0x80 up.
    for (unsigned char c : path) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}
