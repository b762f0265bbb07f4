/*
 * Finds the help page for a topic on disk by trying a list of folders in order of preference, the
 * installation's own folder first; an empty result means no page exists.
 */
#include "appservices/help_pages.h"

#include <sys/stat.h>

#include "win32/paths.h"

namespace {
bool IsFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::vector<std::string> HelpFolders(const std::string& installDirectory)
{
    std::vector<std::string> out;
    if (!installDirectory.empty())
        out.push_back(installDirectory + "/help");
    out.push_back(GetModuleFolder() + "/../share/sonavelle/help");
    out.push_back(SV_HELP_SOURCE_DIR);
    return out;
}

// The topic is looked for in all folders before any index page is considered, so a later folder's
// exact page beats an earlier folder's index.
std::string FindHelpPage(const std::vector<std::string>& folders, const std::string& topic)
{
    std::string name = SanitizeFileNamePart(topic);
    if (!name.empty()) {
        for (const std::string& folder : folders)
            for (const char* ext : {".htm", ".html"})
                if (IsFile(folder + "/" + name + ext))
                    return folder + "/" + name + ext;
    }
    for (const std::string& folder : folders)
        if (IsFile(folder + "/index.html"))
            return folder + "/index.html";
    return {};
}
