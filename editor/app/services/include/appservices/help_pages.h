#pragma once
// The editor's help: HTML pages named "<topic>.htm" (or ".html") in a help
// folder, with "index.html" as the start page.
#include <string>
#include <vector>

// The help folders to look in, in order: "<installation folder>/help" when
// the installation names one, the folder installed beside the program, and
// the source tree's pages of a development build.
std::vector<std::string> HelpFolders(const std::string& installDirectory);
// The page of the topic in the first folder that has it; the index page of
// the first folder that has one when no folder has the topic; empty when
// there is neither. The topic passes through SanitizeFileNamePart, so it
// cannot leave the folder.
std::string FindHelpPage(const std::vector<std::string>& folders, const std::string& topic);
