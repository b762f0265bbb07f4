#pragma once
// The genre names of the ID3v1 genre list, codes 0 ("Blues") to 79
// ("Hard Rock"), in code order and with the list's own wording. The tag page
// of the document properties and the CD extraction dialog offer them.
inline constexpr int kGenreCount = 80;
extern const char* const g_szGenres[kGenreCount];
