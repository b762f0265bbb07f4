#pragma once
// Plain value types of the cover model: rectangles, colours and fonts as the
// cover files store them. No drawing types: the windows convert at their edge.
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/types.h"

// Colour as 0x00BBGGRR; kColorNone means "not drawn" (no outline, no fill).
using CoverColor = std::uint32_t;
inline constexpr CoverColor kColorNone = 0xFFFFFFFFu;

// Bounds in 0.01 mm, canvas coordinates (y grows upwards, the canvas lies at
// y <= 0). (left, top) is the first corner as drawn and (right, bottom) the
// opposite one; the values are never normalised.
struct CoverRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool operator==(const CoverRect&) const = default;
};

// The font record of a text object: 92 bytes in the files, field for field.
// lfHeight and lfWidth hold points; lfEscapement and lfOrientation the angle in
// tenths of a degree. lfFaceName always ends with a 0 unit inside its 32.
struct CoverFont {
    static constexpr std::size_t kFaceNameUnits = 32;

    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char16_t lfFaceName[kFaceNameUnits] = {};

    // Sets the face name from UTF-8, cut to 31 units so the terminator fits.
    void SetFaceName(std::string_view utf8);
    // The face name up to its terminator, as UTF-8.
    std::string GetFaceName() const;

    bool operator==(const CoverFont&) const = default;
};
static_assert(sizeof(CoverFont) == 92, "the font record is 92 bytes in the files");
