/*
 * Reads the user's plug-in tree into menu nodes with command ids, maps ids and class ids back to
 * entries, and loads and stores the VST folder list. Menu numbering and PlugInCommandIndex must
 * agree: an item's id is the first command id plus its index in commands.
 */
#include "effectschain/PlugInTree.h"

#include "appservices/product.h"
#include "common/Registry.h"

namespace {

void Walk(const std::string& key, CPlugInMenuNode& node, std::vector<std::string>& commands, int depth)
{
    if (depth > 32) return;
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, key, TRUE) != ERROR_SUCCESS) return;
    std::vector<std::string> keys;
    reg.EnumKeys(keys);
    for (const auto& sub : keys) {
        CPlugInMenuNode folder;
        folder.name = sub;
        Walk(key + "\\" + sub, folder, commands, depth + 1);
        node.folders.push_back(std::move(folder));
    }
    std::vector<std::string> names, data;
    reg.EnumValues(names, data);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The list is shared by the whole walk, so the limit covers all folders together. With
        // three items already listed, the next gets 5003; the last possible id is 5999.
        if (commands.size() >= kMaxPlugInCommands) break;
        node.items.push_back(names[i]);
        node.commands.push_back(kFirstPlugInCommand + UINT(commands.size()));
        commands.push_back(data[i]);
    }
}

} // namespace

void BuildPlugInMenu(const std::string& key, CPlugInMenuNode& node, std::vector<std::string>& commands)
{
    Walk(key, node, commands, 0);
}

std::string FindPlugInName(const std::string& key, const CLSID& clsid)
{
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, key, TRUE) != ERROR_SUCCESS) return {};
    std::vector<std::string> names, data;
    reg.EnumValues(names, data);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (auto g = ParseGuid(data[i]); g && *g == clsid) return names[i];
    std::vector<std::string> keys;
    reg.EnumKeys(keys);
    for (const auto& sub : keys)
        if (std::string found = FindPlugInName(key + "\\" + sub, clsid); !found.empty()) return found;
    return {};
}

int PlugInCommandIndex(UINT id, std::size_t commandCount)
{
    // Tested before subtracting, because the unsigned difference would wrap round. With three
    // commands, 5002 gives 2 and 5003 gives -1.
    if (id < kFirstPlugInCommand) return -1;
    const std::size_t n = id - kFirstPlugInCommand;
    if (n >= commandCount || n >= kMaxPlugInCommands) return -1;
    return int(n);
}

namespace {
std::string VstDirectoriesKey() { return std::string(kProductKey) + "\\VST Directories"; }
} // namespace

std::vector<std::string> ReadVstDirectories()
{
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        CRegistry reg;
        std::vector<std::string> names, data;
        if (reg.Open(hive, VstDirectoriesKey(), TRUE) == ERROR_SUCCESS) reg.EnumValues(names, data);
        // The lists are not merged: one user value hides all the installed defaults. Storing an
        // empty list therefore brings the defaults back on the next read.
        if (!data.empty()) return data;
    }
    return {};
}

void WriteVstDirectories(const std::vector<std::string>& folders)
{
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, VstDirectoriesKey()) != ERROR_SUCCESS) return;
    std::vector<std::string> names, data;
    reg.EnumValues(names, data);
    // The names were collected first, so deleting does not disturb the enumeration. Without this
    // step a shorter list would leave old folders behind.
    for (const auto& name : names) reg.DeleteValue(name);
    for (std::size_t i = 0; i < folders.size(); ++i) reg.WriteString("Folder" + std::to_string(i + 1), folders[i]);
}
