#pragma once
// The families of formats the import filters read, and how a decoded file's
// format tells which family it belongs to.
#include <string>

#include "win32/guid.h"
#include "win32/types.h"

namespace sv::filters {

enum class FilterFamily { Wav, Aiff, Flac, Vorbis, Opus, Mp3, Other };

struct FamilyInfo {
    FilterFamily family;
    const CLSID* clsid;
    const char* registryName; // value name in the installation's filter list
    const char* description;  // file-dialog entry
    const char* patterns;
    SHORT priority;
    bool lossy;
};

const FamilyInfo& InfoOf(FilterFamily family);
// All families, in the order an installation lists them.
const FamilyInfo* AllFamilies(std::size_t* count);

// Whether a file the decoder opened with this format code (major | subtype)
// belongs to the family.
bool FamilyMatches(FilterFamily family, int formatCode);

// Resolution a document keeps a file of this format at: 8, 16, 24 or 32
// (32 for float data and 32-bit integers); lossy formats decode at 16.
SHORT BitsOfFormat(int formatCode);

} // namespace sv::filters
