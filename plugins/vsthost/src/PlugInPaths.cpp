/*
 * Decides from the registry whether a plug-in file may be loaded: it must be listed itself or lie
 * below a listed folder. The texts are collected from the registry, and the file and the entries
 * are resolved to one form of path before they are compared.
 */
#include "vsthost/PlugInPaths.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "win32/registry.h"

namespace {

// The REG_SZ texts of key (and, with recurse, of every key below it).
void CollectTexts(HKEY root, const std::string& subKey, bool recurse, std::vector<std::string>& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameChars = sizeof name;
        DWORD type = REG_NONE;
        const LONG rc = RegEnumValue(key, i, name, &nameChars, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        std::string text;
        if (RegGetStringUtf8(key, name, text) == ERROR_SUCCESS && !text.empty()) out.push_back(text);
    }
    std::vector<std::string> children;
    if (recurse) {
        for (DWORD i = 0;; ++i) {
            char name[1024];
            DWORD nameChars = sizeof name;
            const LONG rc = RegEnumKeyEx(key, i, name, &nameChars);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc == ERROR_SUCCESS) children.emplace_back(name);
        }
    }
    // Closed before the recursion, so that one key is open at a time however deep the tree goes.
    RegCloseKey(key);
    for (const auto& child : children) CollectTexts(root, subKey + "\\" + child, true, out);
}

// Resolves symbolic links and dots in the part of the path that exists, so two spellings of one
// file compare equal. If that fails, only the text is normalised.
std::filesystem::path Resolved(const std::string& path)
{
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec) resolved = std::filesystem::path(path).lexically_normal();
    return resolved;
}

// Compares whole path components: /opt/vst2/a.so is not inside /opt/vst, although the texts begin
// alike. The folder itself does not count as inside.
bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

} // namespace

// The reason is optional and is written only on refusal.
bool IsTrustedPlugInPath(const std::string& path, std::string* why)
{
    if (path.empty() || path.front() != '/') {
        if (why) *why = "The plug-in path \"" + path + "\" is not an absolute path.";
        return false;
    }
    const auto file = Resolved(path);
    std::vector<std::string> listed;
    CollectTexts(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Plug Ins\\VST", true, listed);
    for (const auto& entry : listed)
        if (Resolved(entry) == file) return true;

    std::vector<std::string> folders;
    const std::string dirs = std::string(kProductKey) + "\\VST Directories";
    CollectTexts(HKEY_CURRENT_USER, dirs, false, folders);
    // The machine's folders count only when the user's key yields none; the two lists are not
    // merged.
    if (folders.empty()) CollectTexts(HKEY_LOCAL_MACHINE, dirs, false, folders);
    for (const auto& folder : folders)
        if (IsInside(file, Resolved(folder))) return true;

    if (why)
        *why = "The plug-in \"" + path +
               "\" is neither in the plug-in list nor in a VST folder, so it was not loaded. "
               "Add its folder to the VST folders to use it.";
    return false;
}
