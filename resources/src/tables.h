#pragma once
// Layout of the generated resource tables (sorted by id).
#include <cstddef>
#include <cstdint>

namespace svres {

struct StringEntry {
    std::uint32_t id;
    const char* text; // UTF-8, may hold NULs: use `size`
    std::size_t size;
};

struct ImageEntry {
    std::uint32_t id;
    const unsigned char* data; // PNG file bytes
    std::size_t size;
};

extern const StringEntry kStrings[];
extern const std::size_t kStringCount;
extern const ImageEntry kImages[];
extern const std::size_t kImageCount;

} // namespace svres
