/*
 * Makes the installed desktop entry and MIME package visible to the user's desktop by copying them
 * from the install's share folder into the user's data folder. One function gathers file names and
 * search folders from the program folder and the environment; the other takes that record and
 * copies what the folders lack. A failed entry copy ends the run before the MIME package is tried.
 */
#include "cover/shell_registration.h"

#include <sys/stat.h>

#include <cstdlib>

#include "safe_file.h"
#include "win32/paths.h"

namespace {

// Desktop entries and MIME packages are a few kilobytes.
constexpr std::size_t kMaxRegistrationFileBytes = 1u << 20;

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; a failed call counts as
    // absent.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> SplitDataDirs(const char* text)
{
    std::vector<std::string> dirs;
    std::string list = text && *text ? text : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // An end position equal to the size is still visited, so "/a:/b" gives both folders and a
    // trailing colon gives an empty piece that is dropped.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = list.substr(start, end - start);
        // The specification allows only absolute paths here.
        if (!dir.empty() && dir.front() == '/')
            dirs.push_back(dir);
        start = end + 1;
    }
    return dirs;
}

// Whether relative exists as a file under dataHome or one of dataDirs.
bool FoundInDataFolders(const CoverShellRegistration& reg, const std::string& relative)
{
    if (!reg.dataHome.empty() && IsRegularFile(reg.dataHome + "/" + relative))
        return true;
    for (const std::string& dir : reg.dataDirs)
        if (IsRegularFile(dir + "/" + relative))
            return true;
    return false;
}

bool CopyInto(const std::string& from, const std::string& folder, const std::string& name, std::string& error)
{
    // Reading comes first, so an unreadable source leaves no new folder behind.
    auto data = ReadWholeFile(from, error, kMaxRegistrationFileBytes);
    if (!data)
        return false;
    if (!CreateFolderPath(folder, 0755)) {
        error = folder + ": the folder could not be made";
        return false;
    }
    return WriteFileReplacing(folder + "/" + name, *data, error);
}

} // namespace

CoverShellRegistration PlakoraShellRegistration(const std::string& programFolder)
{
    CoverShellRegistration reg;
    reg.installShare = programFolder + "/../share";
    reg.desktopEntry = "plakora.desktop";
    reg.mimePackage = "sonavelle.xml";
    reg.mimeType = "application/x-plakora-cover";
    const char* home = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored as if unset, and the folder under the home folder is used.
    if (home && *home == '/') {
        reg.dataHome = home;
    } else {
        const std::string userHome = GetHomeFolder();
        if (!userHome.empty())
            reg.dataHome = userHome + "/.local/share";
    }
    reg.dataDirs = SplitDataDirs(std::getenv("XDG_DATA_DIRS"));
    return reg;
}

CoverShellRegistrationResult RegisterCoverShellTypes(const CoverShellRegistration& reg)
{
    CoverShellRegistrationResult result;
    const std::string entry = "applications/" + reg.desktopEntry;
    const std::string package = "mime/packages/" + reg.mimePackage;
    // Without an entry in the install's share folder, or without a data folder to write to,
    // nothing is copied and no error is set.
    result.fromInstall = !reg.installShare.empty() && IsRegularFile(reg.installShare + "/" + entry);
    if (!result.fromInstall || reg.dataHome.empty())
        return result;
    if (!FoundInDataFolders(reg, entry)) {
        if (!CopyInto(reg.installShare + "/" + entry, reg.dataHome + "/applications", reg.desktopEntry, result.error))
            return result;
        result.wroteEntry = true;
    }
    // The type is known by its package or by its own description, here
    // mime/application/x-plakora-cover.xml.
    const bool typeKnown = FoundInDataFolders(reg, package) || FoundInDataFolders(reg, "mime/" + reg.mimeType + ".xml");
    if (!typeKnown && IsRegularFile(reg.installShare + "/" + package)) {
        if (!CopyInto(reg.installShare + "/" + package, reg.dataHome + "/mime/packages", reg.mimePackage, result.error))
            return result;
        result.wroteMime = true;
    }
    return result;
}
