#pragma once
// Small CD images made in code for the CD tests: a ".bin" of 2,352-byte
// sectors whose samples follow ImageSample, and its ".cue" sheet (with
// CD-Text when titles are given) or a cdrdao ".toc".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/test_home.h"

// An empty folder of this name in the test's home.
inline std::string FreshImageFolder(const std::string& name)
{
    const std::string path = SvTestHome() + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

struct ImageTrack {
    std::uint32_t sectors = 10; // from INDEX 01 to the next track
    std::uint32_t pregap = 0;   // sectors of INDEX 00 before it, in the file
    bool data = false;
    std::string title;
    std::string performer;
};

// Sample k (0..1175, left and right interleaved) of the file's sector s.
inline std::int16_t ImageSample(std::uint32_t s, std::uint32_t k)
{
    return std::int16_t((s * 1176 + k) * 2654435761u >> 16);
}

inline void FillImageSector(std::uint32_t s, std::uint8_t* out)
{
    for (std::uint32_t k = 0; k < 1176; ++k) {
        const auto v = std::uint16_t(ImageSample(s, k));
        out[2 * k] = std::uint8_t(v);
        out[2 * k + 1] = std::uint8_t(v >> 8);
    }
}

inline std::string ImageMsf(std::uint32_t sectors)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", sectors / 4500, sectors / 75 % 60, sectors % 75);
    return text;
}

// <folder>/<name>.bin and <folder>/<name>.cue (or .toc when toc is set; a
// .toc takes raw audio as big-endian, so its samples read back byte-swapped:
// it serves layout tests).
inline bool MakeImage(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks,
                      const std::string& discTitle = {}, const std::string& discPerformer = {}, bool toc = false)
{
    std::ofstream bin(folder + "/" + name + ".bin", std::ios::binary | std::ios::trunc);
    std::uint32_t total = 0;
    for (const ImageTrack& t : tracks)
        total += t.pregap + t.sectors;
    std::vector<std::uint8_t> sector(2352);
    for (std::uint32_t s = 0; s < total; ++s) {
        FillImageSector(s, sector.data());
        bin.write(reinterpret_cast<const char*>(sector.data()), 2352);
    }
    if (!bin)
        return false;
    std::ofstream sheet(folder + "/" + name + (toc ? ".toc" : ".cue"), std::ios::trunc);
    std::uint32_t pos = 0;
    if (toc) {
        sheet << "CD_DA\n";
        for (const ImageTrack& t : tracks) {
            sheet << "TRACK " << (t.data ? "MODE1_RAW" : "AUDIO") << "\n";
            sheet << "FILE \"" << name << ".bin\" " << ImageMsf(pos) << " " << ImageMsf(t.pregap + t.sectors) << "\n";
            if (t.pregap)
                sheet << "START " << ImageMsf(t.pregap) << "\n";
            pos += t.pregap + t.sectors;
        }
        return bool(sheet);
    }
    if (!discTitle.empty())
        sheet << "TITLE \"" << discTitle << "\"\n";
    if (!discPerformer.empty())
        sheet << "PERFORMER \"" << discPerformer << "\"\n";
    sheet << "FILE \"" << name << ".bin\" BINARY\n";
    int number = 1;
    for (const ImageTrack& t : tracks) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d %s\n", number++, t.data ? "MODE1/2352" : "AUDIO");
        sheet << line;
        if (!t.title.empty())
            sheet << "    TITLE \"" << t.title << "\"\n";
        if (!t.performer.empty())
            sheet << "    PERFORMER \"" << t.performer << "\"\n";
        if (t.pregap)
            sheet << "    INDEX 00 " << ImageMsf(pos) << "\n";
        sheet << "    INDEX 01 " << ImageMsf(pos + t.pregap) << "\n";
        pos += t.pregap + t.sectors;
    }
    return bool(sheet);
}
