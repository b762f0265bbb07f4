#pragma once
// The text tags of an audio file: a WAVE file's INFO list, the strings of
// AIFF, FLAC and Vorbis files. UTF-8; empty where the file has none.
#include <string>

namespace sv::filters {

struct FileTags {
    std::string title, artist, album, year, genre;
    bool Empty() const { return title.empty() && artist.empty() && album.empty() && year.empty() && genre.empty(); }
};

} // namespace sv::filters
