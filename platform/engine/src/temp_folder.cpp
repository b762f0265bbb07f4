/*
 * Chooses the temporary folder from the profile and gets its block store, falling back to the
 * per-user folder.
 */
#include "temp_folder.h"

#include "block_store.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace sv::engine {

std::string ConfiguredTempFolder()
{
    std::string folder = GetProfileString("Directories", "Temporary", "");
    // "/tmp//" becomes "/tmp", while a lone "/" stays because one character is always kept.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder.empty() ? GetTempFolder() : folder;
}

std::shared_ptr<BlockStore> ConfiguredStore() { return BlockStore::ForBase(ConfiguredTempFolder()); }

std::shared_ptr<BlockStore> DefaultStore()
{
    if (auto store = ConfiguredStore()) return store;
    return BlockStore::ForBase(GetTempFolder());
}

} // namespace sv::engine
