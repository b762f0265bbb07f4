#pragma once
// The ID3v1 genre names, codes 0 ("Blues") to 79 ("Hard Rock"), in that
// list's order and wording; the extraction dialog offers them.
#include <array>

inline constexpr int kId3GenreCount = 80;
const std::array<const char*, kId3GenreCount>& Id3GenreNames();
