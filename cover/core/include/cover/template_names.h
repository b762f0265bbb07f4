#pragma once
// Names of design templates as the New Cover dialog lists them: the entry
// "[" + label + "] " + file name without ".covtempl".
#include <string>
#include <vector>

// Entries for every "*.covtempl" regular file in folder, sorted by their text.
// A missing folder gives none.
std::vector<std::string> ListTemplateEntries(const std::string& label, const std::string& folder);

// The path of the template an entry names: "[" + label + "] " at the start is
// replaced by folder + "/" and ".covtempl" appended. An entry with neither
// prefix gives the empty path.
std::string TemplateEntryToPath(const std::string& entry, const std::string& userLabel,
                                const std::string& userFolder, const std::string& factoryLabel,
                                const std::string& factoryFolder);

// A typed template name made safe to stand in a file name, as every name
// from outside is (SafeFileNamePart): separators, "..", and control
// characters are removed, blanks and dots trimmed at the ends. Empty when
// nothing usable is left.
std::string SanitizeTemplateName(const std::string& name);
