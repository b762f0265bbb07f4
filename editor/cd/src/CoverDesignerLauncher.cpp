#include "cdproject/CoverDesignerLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "win32/paths.h"

extern char** environ;

namespace {

// Starts the program by its path and reaps it in the background.
bool SpawnProgram(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

std::mutex& LauncherLock()
{
    static std::mutex lock;
    return lock;
}

CoverDesignerLauncher& Launcher()
{
    static CoverDesignerLauncher launcher = SpawnProgram;
    return launcher;
}

} // namespace

CoverDesignerLauncher SetCoverDesignerLauncher(CoverDesignerLauncher launcher)
{
    std::lock_guard guard(LauncherLock());
    CoverDesignerLauncher previous = std::move(Launcher());
    Launcher() = launcher ? std::move(launcher) : CoverDesignerLauncher(SpawnProgram);
    return previous;
}

std::string CoverDesignerProgram() { return GetModuleFolder() + "/plakora"; }

std::string DiscInfoFilePath()
{
    const std::string folder = GetTempFolder();
    return folder.empty() ? std::string() : folder + "/New.xml";
}

bool StartCoverDesigner(const std::string& discInfoPath)
{
    CoverDesignerLauncher launcher;
    {
        std::lock_guard guard(LauncherLock());
        launcher = Launcher();
    }
    return launcher({CoverDesignerProgram(), discInfoPath});
}
