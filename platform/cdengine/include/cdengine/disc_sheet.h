#pragma once
// Disc images described by a sheet: a ".cue" sheet or a ".toc" sheet of the
// disc-at-once authoring format, read into the layout of the disc they
// describe, with its CD-Text.
//
// Positions are counted in stereo frames of 16-bit samples (4 bytes, 588 to a
// sector) from LBA 0. Silence a sheet asks for without a file behind it
// (".cue" PREGAP/POSTGAP, ".toc" SILENCE/PREGAP/ZERO) takes its place in the
// layout like audio does, so later tracks start after it. Every track starts
// on a sector and is padded with silence to whole sectors.
//
// Audio files: ".cue" BINARY files are little-endian, MOTOROLA files
// big-endian; ".toc" raw audio files are big-endian unless the track says
// SWAP. WAVE files (16-bit stereo PCM at 44,100 Hz) are recognised by their
// header in both, AIFF files in ".cue" sheets. Data tracks keep the sector
// size of their mode in the file.
//
// Text: CD-Text strings are Latin-1 unless the whole sheet is UTF-8; ".toc"
// octal escapes (\351) are Latin-1 bytes. Items are UTF-8 in the result.
#include <cstdint>
#include <string>
#include <vector>

#include "cdengine/cd_engine.h"

namespace sv::cd {

// A stretch of the disc: `frames` frames of silence (empty path) or read from
// a file. A file's sector k of the stretch starts at byte offset + k ×
// sectorBytes; an audio file has sectorBytes 2,352 and may start mid-sector.
struct SheetSegment {
    std::uint64_t frames = 0;
    std::string path;
    std::uint64_t offset = 0;
    std::uint32_t sectorBytes = kSectorBytes;
    bool bigEndian = false; // 16-bit samples stored high byte first
};

struct SheetTrack {
    int number = 0;
    bool data = false;
    std::uint32_t lba = 0; // index 1
};

struct DiscSheet {
    std::vector<SheetTrack> tracks;   // in disc order, numbered from 1
    std::vector<SheetSegment> segments; // from LBA 0, one after the other
    std::uint32_t leadOut = 0;        // sectors the layout covers
    CCDText text;
};

// Reads the sheet at `path` (".toc" by its extension, any other as ".cue") and
// the headers and sizes of the files it names. False with `error` naming the
// sheet, and the line where that applies, when it cannot be read; `sheet` is
// then empty.
bool ReadDiscSheet(const std::string& path, DiscSheet& sheet, std::string& error);

} // namespace sv::cd
