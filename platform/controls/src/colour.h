#pragma once
#include <wx/colour.h>

#include "win32/types.h"

namespace sv::controls {
// A colour given as 0x00BBGGRR.
inline wxColour ColourFromRef(DWORD c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
} // namespace sv::controls
