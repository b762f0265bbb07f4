// Fuzz entry: the bytes as a ".cue" sheet and as a ".toc" sheet, each beside
// a few small files a sheet may name (raw audio, a WAVE file, a binary
// CD-Text file). Whatever the bytes, a sheet is read or refused with a
// message; a sheet that was read describes a disc that can be: tracks
// numbered from 1 in disc order, a layout that covers the lead-out exactly,
// CD-Text in UTF-8.
#include <cstdlib>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "cdengine/disc_sheet.h"
#include "testsupport/fuzz.h"

namespace {

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Le32(std::uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A private folder with the files the seeds name, made once: in the test's
// settings folder when replayed, else a fresh one of its own.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/sv-fuzz-sheet-XXXXXX";
        if (const char* home = std::getenv("SONAVELLE_HOME"))
            pattern = std::string(home) + "/fuzz-sheet-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        const std::string f = made;
        Write(f + "/a.raw", std::string(4 * 2352, '\x01'));
        Write(f + "/a.bin", std::string(3 * 2352 + 100, '\x02'));
        const std::string pcm(2 * 2352 + 8, '\x03');
        Write(f + "/a.wav", "RIFF" + Le32(std::uint32_t(36 + pcm.size())) + "WAVEfmt " + Le32(16) +
                                std::string("\x01\x00\x02\x00", 4) + Le32(44100) + Le32(44100 * 4) +
                                std::string("\x04\x00\x10\x00", 4) + "data" + Le32(std::uint32_t(pcm.size())) + pcm);
        std::string packs = std::string("\x80\x00\x00\x00", 4) + std::string("Disc\0One\0\t\0", 12) + std::string(2, '\0');
        Write(f + "/a.cdt", std::string("\x00\x16\x00\x00", 4) + packs);
        return f;
    }();
    return folder;
}

bool IsUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2)
                return false;
        i += n;
    }
    return true;
}

void Check(const std::string& path)
{
    sv::cd::DiscSheet sheet;
    std::string error;
    if (!sv::cd::ReadDiscSheet(path, sheet, error)) {
        if (error.empty() || !sheet.tracks.empty() || !sheet.segments.empty())
            std::abort(); // refused: with a message, and nothing half-read
        return;
    }
    if (sheet.tracks.empty() || sheet.tracks.size() > 99)
        std::abort();
    std::uint32_t before = 0;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const sv::cd::SheetTrack& t = sheet.tracks[i];
        if (t.number != int(i) + 1 || t.lba < before || t.lba > sheet.leadOut)
            std::abort();
        before = t.lba;
    }
    std::uint64_t frames = 0;
    for (const sv::cd::SheetSegment& s : sheet.segments) {
        if (s.frames == 0 || (!s.path.empty() && s.sectorBytes == 0))
            std::abort();
        frames += s.frames;
    }
    if (frames != std::uint64_t(sheet.leadOut) * 588)
        std::abort();
    for (int pack = 0x80; pack <= 0x8F; ++pack)
        for (int track = 0; track <= 99; ++track)
            if (!IsUtf8(sheet.text.GetItem(pack, track)))
                std::abort();
}

} // namespace

SV_FUZZ_ENTRY(FuzzDiscSheet)(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"/sheet.cue", "/sheet.toc"}) {
        const std::string path = Folder() + name;
        Write(path, bytes);
        Check(path);
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(DiscSheetFuzz, FuzzDiscSheet, "tests/platform/cdengine/corpus/disc_sheet")
