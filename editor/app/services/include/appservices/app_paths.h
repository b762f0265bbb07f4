#pragma once
// Folder helpers of the editor. They sit in their own namespace because the
// platform layer has free functions of the same names with other meanings.
#include <string>

namespace AppPaths {

// Writes "Directories"/"Temporary" (the user's choice of temporary folder).
void SetTempDirectory(const std::string& path);
// "Directories"/"Temporary", else the user's private temporary folder.
std::string GetTempDirectory();
// Creates a new empty file "<folder>/<random>.<extension>" exclusively (mode
// 0600, no symbolic link followed) and answers its path; an empty folder
// means GetTempDirectory(), an empty extension "tmp". The random part is not
// predictable and no path is answered twice in a process. Empty when no file
// could be made.
std::string MakeUniqueFileName(const std::string& folder = {}, const std::string& extension = {});
// The user's application-data and music folders, made when missing; empty
// when they cannot be made.
std::string GetAppDataFolder();
std::string GetMyMusicFolder();

} // namespace AppPaths
