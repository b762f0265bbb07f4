#pragma once
// Bitmaps and icons of the program, as PNG file bytes from resources/images/<id>.png.
#include <cstdint>
#include <vector>

#include "win32/types.h"

// The PNG bytes of image `id`, or null when there is none. The vector lives
// as long as the program.
const std::vector<std::uint8_t>* LoadResImage(UINT id);
