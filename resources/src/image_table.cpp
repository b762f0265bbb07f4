// Lookups in the generated image table.
#include "resources/image_table.h"

#include <map>

#include "tables.h"

const std::vector<std::uint8_t>* LoadResImage(UINT id)
{
    // Built once; never destroyed, so that callers may hold the pointers until the very end.
    static const auto* images = [] {
        auto* map = new std::map<UINT, std::vector<std::uint8_t>>;
        for (std::size_t i = 0; i < svres::kImageCount; ++i) {
            const svres::ImageEntry& e = svres::kImages[i];
            map->emplace(e.id, std::vector<std::uint8_t>(e.data, e.data + e.size));
        }
        return map;
    }();
    const auto it = images->find(id);
    return it != images->end() ? &it->second : nullptr;
}
