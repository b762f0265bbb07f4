/*
 * Supplies the fixed table of ID3 genre names, in which a name's position is its ID3v1 genre
 * number, so a lookup is plain array indexing.
 */
#include "cdproject/Id3Genres.h"

// No bounds check is made here: a genre byte read from a tag can be up to 255, so compare it with
// kId3GenreCount before indexing.
const std::array<const char*, kId3GenreCount>& Id3GenreNames()
{
    // Order matters: inserting or sorting entries would renumber the genres after them. Counting
    // from 0 in rows of five, "Rock" is 3 * 5 + 2 = 17 and "Hard Rock" is 79. More names than
    // kId3GenreCount fail to compile, while fewer leave null pointers at the end.
    static constexpr std::array<const char*, kId3GenreCount> kNames = {
        "Blues",        "Classic Rock",     "Country",          "Dance",        "Disco",
        "Funk",         "Grunge",           "Hip-Hop",          "Jazz",         "Metal",
        "New Age",      "Oldies",           "Other",            "Pop",          "R&B",
        "Rap",          "Reggae",           "Rock",             "Techno",       "Industrial",
        "Alternative",  "Ska",              "Death Metal",      "Pranks",       "Soundtrack",
        "Euro-Techno",  "Ambient",          "Trip-Hop",         "Vocal",        "Jazz+Funk",
        "Fusion",       "Trance",           "Classical",        "Instrumental", "Acid",
        "House",        "Game",             "Sound Clip",       "Gospel",       "Noise",
        "AlternRock",   "Bass",             "Soul",             "Punk",         "Space",
        "Meditative",   "Instrumental Pop", "Instrumental Rock", "Ethnic",      "Gothic",
        "Darkwave",     "Techno-Industrial", "Electronic",      "Pop-Folk",     "Eurodance",
        "Dream",        "Southern Rock",    "Comedy",           "Cult",         "Gangsta",
        "Top 40",       "Christian Rap",    "Pop/Funk",         "Jungle",       "Native American",
        "Cabaret",      "New Wave",         "Psychadelic",      "Rave",         "Showtunes",
        "Trailer",      "Lo-Fi",            "Tribal",           "Acid Punk",    "Acid Jazz",
        "Polka",        "Retro",            "Musical",          "Rock & Roll",  "Hard Rock",
    };
    // The array has static storage, so the reference and the name pointers stay valid until the
    // program ends.
    return kNames;
}
