#include "appservices/app_paths.h"

#include <mutex>
#include <set>

#include <unistd.h>

#include "win32/paths.h"
#include "win32/profile.h"

namespace AppPaths {

void SetTempDirectory(const std::string& path) { WriteProfileString("Directories", "Temporary", path.c_str()); }

std::string GetTempDirectory()
{
    std::string chosen = GetProfileString("Directories", "Temporary", "");
    return chosen.empty() ? GetTempFolder() : chosen;
}

std::string MakeUniqueFileName(const std::string& folder, const std::string& extension)
{
    // The file is made here, exclusively, so no other process can slip a file
    // or link in under the name between our choice and the caller's use.
    static std::mutex lock;
    static std::set<std::string> issued;
    std::string dir = folder.empty() ? GetTempDirectory() : folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::string ext = extension.empty() ? std::string("tmp") : extension;
    for (int attempt = 0; attempt < 100; ++attempt) {
        ExclusiveTempFile file = CreateExclusiveTempFile(dir, "", ext);
        if (!file)
            return {};
        ::close(file.fd);
        std::lock_guard<std::mutex> guard(lock);
        if (issued.insert(file.path).second)
            return file.path;
        // A name we answered before and whose file the caller removed: pick another.
        ::unlink(file.path.c_str());
    }
    return {};
}

std::string GetAppDataFolder() { return ::GetAppDataFolder(); }

std::string GetMyMusicFolder() { return GetMusicFolder(); }

} // namespace AppPaths
