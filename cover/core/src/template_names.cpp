// Template entries of the New Cover dialog and template file names.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cover/template_names.h"
#include "win32/safe_file_name.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTemplateExtension = ".covtempl";
}

// Gives "[label] name" for each template file, sorted by byte value. A folder that cannot be
// opened gives an empty list, not an exception.
std::vector<std::string> ListTemplateEntries(const std::string& label, const std::string& folder)
{
    std::vector<std::string> entries;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        return entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // A separate error variable lets one entry of unreadable type be skipped without ending
        // the listing.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        // The extension must match in case, and a file named only ".covtempl" is refused because
        // its entry would have no name.
        if (name.size() <= kTemplateExtension.size() ||
            name.compare(name.size() - kTemplateExtension.size(), kTemplateExtension.size(), kTemplateExtension) != 0)
            continue;
        // Only the last dot and what follows go, so "a.b.covtempl" is listed as "a.b".
        entries.push_back("[" + label + "] " + name.substr(0, name.rfind('.')));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string TemplateEntryToPath(const std::string& entry, const std::string& userLabel,
                                const std::string& userFolder, const std::string& factoryLabel,
                                const std::string& factoryFolder)
{
    // The user label is tried first, so it wins if both labels are equal; an entry with neither
    // prefix gives an empty path.
    for (const auto& [label, folder] : {std::pair{userLabel, userFolder}, std::pair{factoryLabel, factoryFolder}}) {
        std::string prefix = "[" + label + "] ";
        if (entry.compare(0, prefix.size(), prefix) == 0)
            return folder + "/" + entry.substr(prefix.size()) + std::string(kTemplateExtension);
    }
    return {};
}

std::string SanitizeTemplateName(const std::string& name) { return SafeFileNamePart(name); }
