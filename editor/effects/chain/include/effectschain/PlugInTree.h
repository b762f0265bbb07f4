#pragma once
// The user's plug-in tree ("<product>\Plug Ins" of HKEY_CURRENT_USER): each
// subkey is a folder, each REG_SZ value a plug-in whose name is the value's
// name and whose data is a filter's class id in braces or a VST plug-in
// file's path. Headless walks of it for the plug-in menus and task names.
#include <string>
#include <vector>

#include "win32/guid.h"
#include "win32/types.h"

// One menu level: the folders first (in the store's order), then the items.
struct CPlugInMenuNode {
    std::string name;                     // folder name (empty at the top)
    std::vector<CPlugInMenuNode> folders; // subkeys
    std::vector<std::string> items;       // value names
    std::vector<UINT> commands;           // command id of each item
};

// Command ids of the plug-in entries: kFirstPlugInCommand + n, at most
// kMaxPlugInCommands of them (the wave view handles 5000 to 5999).
inline constexpr UINT kFirstPlugInCommand = 5000;
inline constexpr UINT kMaxPlugInCommands = 1000;

// Walks the tree at key (recursively, folders before the key's own values)
// into node, numbering the items from commands.size(); commands receives
// each item's value data in command order. Entries past the 1000th are left
// out.
void BuildPlugInMenu(const std::string& key, CPlugInMenuNode& node, std::vector<std::string>& commands);

// The name of the first value (the key's values before its subkeys, each
// searched the same way) whose data, read as a class id, equals clsid;
// empty when none does.
std::string FindPlugInName(const std::string& key, const CLSID& clsid);

// Which entry a plug-in command names: the index into the commands of
// BuildPlugInMenu, or -1 when the id lies outside them.
int PlugInCommandIndex(UINT id, std::size_t commandCount);

// The user's VST folders: the REG_SZ values of product key + "\VST
// Directories" in HKEY_CURRENT_USER, or, when it has none, those of
// HKEY_LOCAL_MACHINE (the installed defaults), in the store's order.
std::vector<std::string> ReadVstDirectories();
// Replaces every REG_SZ value of the user's key by "Folder1", "Folder2", ...
// holding the folders in list order.
void WriteVstDirectories(const std::vector<std::string>& folders);
