/*
 * Starts the cover designer program with the path of a disc info file. The start goes through a
 * replaceable function kept in a static and guarded by LauncherLock.
 */
#include "cdproject/CoverDesignerLauncher.h"

#include <mutex>
#include <utility>

#include "win32/paths.h"
#include "win32/run_program.h"

namespace {

// Starts the program by its path and reaps it in the background.
bool SpawnProgram(const std::vector<std::string>& argv)
{
    return StartProgramDetached(argv, false);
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

// Returns the previous launcher so that a caller can put it back; an empty argument restores
// SpawnProgram.
CoverDesignerLauncher SetCoverDesignerLauncher(CoverDesignerLauncher launcher)
{
    std::lock_guard guard(LauncherLock());
    return std::exchange(Launcher(), launcher ? std::move(launcher) : CoverDesignerLauncher(SpawnProgram));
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
        // Copying under the lock and calling after its release lets a launcher call
        // SetCoverDesignerLauncher without deadlock.
        std::lock_guard guard(LauncherLock());
        launcher = Launcher();
    }
    return launcher({CoverDesignerProgram(), discInfoPath});
}
