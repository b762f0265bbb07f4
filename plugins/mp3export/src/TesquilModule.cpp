/*
 * Looks up the module's texts by numeric id in a fixed table built into the code; the list texts
 * hold their entries separated by semicolons.
 */
#include "mp3export/TesquilModule.h"

#include <string_view>

namespace {

struct StringEntry {
    UINT id;
    std::string_view text;
};

// The server's own table: its ids collide with those of other modules.
constexpr StringEntry kStrings[] = {
    {100, "Tesquil"},
    {101, "MPEG Layer 3 Audio Files (*.mp3)|*.mp3|"},
    {102, "Saving %s"},
    {103, "32 kbits / sec.;40 kbits / sec.;48 kbits / sec.;56 kbits / sec.;64 kbits / sec.;80 kbits / sec.;"
          "96 kbits / sec.;112 kbits / sec.;128 kbits / sec.;160 kbits / sec.;192 kbits / sec.;"
          "224 kbits / sec.;256 kbits / sec.;320 kbits / sec."},
    {104, "Stereo;Joint stereo;Dual channel"},
};

} // namespace

// Returns a copy; an id not in the table gives an empty string.
std::string TesquilString(UINT id)
{
    for (const auto& entry : kStrings)
        if (entry.id == id) return std::string(entry.text);
    return {};
}
