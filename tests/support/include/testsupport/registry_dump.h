#pragma once
// The settings store as the registration tests read it: the whole store
// below a key as text, for comparing what a registration leaves behind (one
// entry per key, "path", and per value, "path|name", holding the value's
// type and bytes), and single keys and text values.
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "win32/registry.h"

namespace svtest {

inline void DumpRegistryTree(HKEY root, const std::string& path, std::map<std::string, std::string>& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    out[path] = "";
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameChars = sizeof name;
        BYTE data[4096];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValue(key, i, name, &nameChars, &type, data, &size) != ERROR_SUCCESS)
            break;
        out[path + "|" + name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
    }
    std::vector<std::string> subKeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameChars = sizeof name;
        if (RegEnumKeyEx(key, i, name, &nameChars) != ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name);
    }
    RegCloseKey(key);
    for (const auto& s : subKeys) DumpRegistryTree(root, path.empty() ? s : path + "\\" + s, out);
}

inline std::map<std::string, std::string> DumpRegistry(HKEY root, const std::string& path = {})
{
    std::map<std::string, std::string> out;
    DumpRegistryTree(root, path, out);
    return out;
}

// Drops from `after` the keys in `containers` that `before` did not have:
// folders every server shares (CLSID, TypeLib, ...) may stay, empty.
inline void ForgetNewContainers(const std::map<std::string, std::string>& before,
                                std::map<std::string, std::string>& after, std::initializer_list<std::string> containers)
{
    for (const std::string& c : containers)
        if (!before.contains(c))
            after.erase(c);
}

// Whether the key root\path exists.
inline bool RegistryKeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The text value `name` (null: the key's default value) of root\path;
// "<missing>" when there is no such key, "<no value>" when the key holds no
// such text value.
inline std::string RegistryText(HKEY root, const std::string& path, const char* name = nullptr)
{
    HKEY key = nullptr;
    std::string out = "<missing>";
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        if (RegGetStringUtf8(key, name, out) != ERROR_SUCCESS)
            out = "<no value>";
        RegCloseKey(key);
    }
    return out;
}

} // namespace svtest
