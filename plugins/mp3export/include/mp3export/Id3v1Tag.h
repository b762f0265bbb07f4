#pragma once
// The 128-byte ID3v1 tag appended to the end of an MP3 file.
//
//   +0   3  "TAG"        +63  30 album
//   +3  30  title        +93   4 year
//   +33 30  artist       +97  30 comment (zero bytes)
//                        +127  1 genre number
//
// Text fields hold the first bytes of their text in Latin-1 (characters
// outside it become '?'), as many as fit, then zero bytes to the field's end.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kId3v1TagBytes = 128;
using Id3v1Tag = std::array<std::uint8_t, kId3v1TagBytes>;

// The texts of one tag, as the caller gave them (UTF-16).
struct Id3v1Texts {
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    std::u16string year;
    std::u16string genre;
};

// Genre number written when the genre text names none of the list ("Other").
inline constexpr std::uint8_t kId3v1GenreOther = 12;
// Genre number of a tag without a genre (none of the list).
inline constexpr std::uint8_t kId3v1GenreNone = 255;

// The number (0 .. 79) of the genre list entry that equals `genre` without
// regard to case; kId3v1GenreNone for an empty genre, else kId3v1GenreOther.
std::uint8_t Id3v1GenreNumber(std::u16string_view genre);
// The name of genre 0 .. 79; empty for any other number.
std::string_view Id3v1GenreName(unsigned number);

// Latin-1 bytes of `text`: code points above U+00FF (a surrogate pair counts
// as one) become '?'.
std::string ToLatin1(std::u16string_view text);

Id3v1Tag BuildId3v1Tag(const Id3v1Texts& texts);
