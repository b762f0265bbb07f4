/*
 * Builds an ID3v1 tag from UTF-16 texts and translates between genre names and their numbers.
 * BuildId3v1Tag starts from a zeroed array and places each text at its fixed offset through
 * PutField, which converts it with ToLatin1. Genre lookup uses the same conversion before it
 * compares names.
 */
#include "mp3export/Id3v1Tag.h"

#include <algorithm>
#include <cstring>

namespace {

// The published ID3v1 genre list, numbers 0 .. 79.
constexpr std::array<std::string_view, 80> kGenres{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap",
    "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks",
    "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
};

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The size test must come first, since std::equal is given no end for b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// Text that is too long is cut, so a 35-character title keeps 30 bytes and no terminator; shorter
// text leaves the zeros behind it. The caller must keep offset + size within the tag.
void PutField(Id3v1Tag& tag, std::size_t offset, std::size_t size, std::u16string_view text)
{
    const std::string bytes = ToLatin1(text);
    std::memcpy(tag.data() + offset, bytes.data(), std::min(size, bytes.size()));
}

} // namespace

std::string_view Id3v1GenreName(unsigned number)
{
    return number < kGenres.size() ? kGenres[number] : std::string_view{};
}

// The position in kGenres is the number, so "hip-hop" gives 7; a name not in the list becomes
// kId3v1GenreOther.
std::uint8_t Id3v1GenreNumber(std::u16string_view genre)
{
    if (genre.empty()) return kId3v1GenreNone;
    const std::string latin1 = ToLatin1(genre);
    for (std::size_t i = 0; i < kGenres.size(); ++i)
        if (EqualsIgnoringCase(latin1, kGenres[i])) return static_cast<std::uint8_t>(i);
    return kId3v1GenreOther;
}

std::string ToLatin1(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c <= 0xFF) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('?');
            // A surrogate pair is one character and yields one '?'; an unpaired surrogate also
            // yields one, and the unit after it is still converted.
            const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                              text[i + 1] <= 0xDFFF;
            if (pair) ++i;
        }
    }
    return out;
}

Id3v1Tag BuildId3v1Tag(const Id3v1Texts& texts)
{
    // Bytes 97 to 126, the comment field, are not written below and stay zero.
    Id3v1Tag tag{};
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    PutField(tag, 3, 30, texts.title);
    PutField(tag, 33, 30, texts.artist);
    PutField(tag, 63, 30, texts.album);
    PutField(tag, 93, 4, texts.year);
    tag[127] = Id3v1GenreNumber(texts.genre);
    return tag;
}
