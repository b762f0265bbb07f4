#pragma once
// Where the engine keeps its temporary files.
#include <memory>
#include <string>

namespace sv::engine {

class BlockStore;

// The folder named by the profile entry "Directories"/"Temporary", or the
// per-user temporary folder when the entry is empty.
std::string ConfiguredTempFolder();

// The store in the configured folder; null when that folder is unusable.
std::shared_ptr<BlockStore> ConfiguredStore();
// The configured store, else the one in the per-user temporary folder.
std::shared_ptr<BlockStore> DefaultStore();

} // namespace sv::engine
