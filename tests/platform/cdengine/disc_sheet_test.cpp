// Disc images described by ".toc" and ".cue" sheets of every form we read:
// the layout (track positions, silence that is not in any file), CD-Text
// and the samples read, each against a model made beside the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cd_image_maker.h"
#include "cdengine/cd_engine.h"
#include "cdengine/disc_sheet.h"
#include "testsupport/test_home.h"

using namespace sv::cd;

namespace {

// Writes sheets and audio files into a folder, reads them through the engine or straight through
// ReadDiscSheet, and compares the outcome with a model of the disc. Sample values are computed
// from a seed and a position, so fixture and model come from the same formula and a sector read
// from the wrong place shows. ReadImage gathers into a Listed all that the drive reports,
// DiscModel is built up in disc order from silence and stretches of files, and ExpectSectors
// compares the two. The last test takes sheets that must fail and checks the message.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sample n (left and right interleaved) of a file made with `seed`.
std::int16_t FileSample(std::uint32_t seed, std::uint64_t n)
{
    // Each seed starts 1,000 sectors after the one before, so files shorter than that never share
    // a stretch. Sample 1177 of seed 2 is sample 1 of sector 2001. A sector has 1,176 samples, or
    // 588 stereo frames.
    return ImageSample(seed * 1000 + std::uint32_t(n / 1176), std::uint32_t(n % 1176));
}

// `frames` stereo frames of FileSample(seed), after `header` bytes of junk.
std::string RawAudio(std::uint32_t seed, std::uint64_t frames, bool bigEndian, std::size_t header = 0)
{
    // The junk bytes come first, so a reader that ignores the sheet's byte offset gets shifted
    // audio.
    std::string out(header, '\x5A');
    for (std::uint64_t n = 0; n < frames * 2; ++n) {
        const auto v = std::uint16_t(FileSample(seed, n));
        const char lo = char(v & 0xFF), hi = char(v >> 8);
        // A sample of 0x1234 is written as 12 34 when big-endian and as 34 12 otherwise.
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// The lowest byte comes first: 44100 is 0xAC44, so four bytes of it are 44 AC 00 00.
std::string Le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

// A WAVE file (16-bit stereo, 44,100 Hz) with a chunk before "fmt ".
std::string WaveFile(std::uint32_t seed, std::uint64_t frames)
{
    const std::string data = RawAudio(seed, frames, false);
    std::string body = "WAVE";
    // The extra chunk makes the reader walk the chunks by their sizes. One that expects "fmt " at
    // a fixed offset would fail here. Its 6 bytes are an even number, so no padding byte is
    // needed.
    body += "JUNK" + Le(6, 4) + "abcdef";
    // The fields are PCM, 2 channels, the rate, bytes a second, bytes a frame and bits a sample.
    // 44,100 frames of 4 bytes make 176,400 bytes a second.
    body += "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) + Le(176400, 4) + Le(4, 2) + Le(16, 2);
    body += "data" + Le(std::uint32_t(data.size()), 4) + data;
    // The RIFF size counts from "WAVE" on and leaves out the 8 bytes before it.
    return "RIFF" + Le(std::uint32_t(body.size()), 4) + body;
}

// What the disc holds, as little-endian samples: built stretch by stretch.
struct DiscModel {
    // Kept as bytes in the order ReadSectors gives them, so both sides compare without conversion.
    std::vector<std::uint8_t> bytes;
    // A stereo frame of 16-bit samples takes 4 bytes, so 588 frames add one sector of 2,352.
    void Silence(std::uint64_t frames) { bytes.resize(bytes.size() + frames * 4, 0); }
    void File(std::uint32_t seed, std::uint64_t firstFrame, std::uint64_t frames)
    {
        // Frames become samples by doubling. The low byte goes first whatever order the fixture
        // file has, because the drive must give little-endian samples from either.
        for (std::uint64_t n = firstFrame * 2; n < (firstFrame + frames) * 2; ++n) {
            const auto v = std::uint16_t(FileSample(seed, n));
            bytes.push_back(std::uint8_t(v));
            bytes.push_back(std::uint8_t(v >> 8));
        }
    }
    // A part of a sector is dropped by the division, so a model has to be padded to whole sectors
    // before this is used.
    std::uint32_t Sectors() const { return std::uint32_t(bytes.size() / kSectorBytes); }
};

// The error is filled only when the drive cannot be opened. If it opens but ReadTOC fails, the
// lists stay empty and the error does too.
struct Listed {
    std::vector<std::uint32_t> lbas; // tracks, then the lead-out
    std::vector<bool> data;
    CCDText text;
    std::vector<std::uint8_t> sectors; // the whole disc
    std::string error;
};

// The image as the engine's drive lists and reads it.
Listed ReadImage(const std::string& folder, const std::string& sheetName)
{
    Listed out;
    EngineOptions options;
    options.imageFolder = folder;
    options.scanHardware = false;
    auto engine = CreateEngine(options);
    EXPECT_TRUE(engine->Initialize(false));
    int index = -1;
    // The name is asked of the engine without opening the device, so a sheet that cannot be read
    // is found as well.
    for (int i = 0; i < engine->GetDeviceCount(); ++i)
        if (engine->GetDeviceName(i) == sheetName)
            index = i;
    EXPECT_GE(index, 0) << "the drive is named after its sheet";
    auto drive = engine->OpenDevice(index);
    if (!drive) {
        out.error = engine->GetLastOpenError();
        return out;
    }
    EXPECT_EQ(drive->GetName(), sheetName);
    TocBlock toc;
    if (!drive->ReadTOC(toc))
        return out;
    const std::size_t n = GetTocTrackCount(toc);
    // Runs one past the last track to take in the lead-out, so lbas has one more element than
    // data.
    for (std::size_t i = 0; i <= n; ++i) {
        out.lbas.push_back(GetTocEntry(toc, i).GetLba());
        if (i < n)
            out.data.push_back(GetTocEntry(toc, i).IsData());
    }
    // The result is ignored because sheets without CD-Text are read here too; their text stays
    // empty.
    drive->GetCDText(out.text);
    // The disc starts at LBA 0, so the lead-out's position is also the number of sectors.
    out.sectors.resize(std::size_t(out.lbas.back()) * kSectorBytes);
    EXPECT_TRUE(drive->ReadSectors(0, out.lbas.back(), out.sectors.data()));
    std::vector<std::uint8_t> one(kSectorBytes);
    EXPECT_FALSE(drive->ReadSectors(out.lbas.back(), 1, one.data())) << "nothing after the lead-out";
    return out;
}

// Sectors [first, first + count) of the disc and of the model agree.
void ExpectSectors(const Listed& got, const DiscModel& want, std::uint32_t first, std::uint32_t count)
{
    // The ranges are checked first, so the comparison below cannot run past either vector.
    ASSERT_LE(std::size_t(first + count) * kSectorBytes, got.sectors.size());
    ASSERT_LE(std::size_t(first + count) * kSectorBytes, want.bytes.size());
    // Goes sector by sector so that a failure names the first sector that differs.
    for (std::uint32_t s = first; s < first + count; ++s)
        ASSERT_TRUE(std::equal(got.sectors.begin() + std::ptrdiff_t(s) * kSectorBytes,
                               got.sectors.begin() + std::ptrdiff_t(s + 1) * kSectorBytes,
                               want.bytes.begin() + std::ptrdiff_t(s) * kSectorBytes))
            << "sector " << s;
}

} // namespace

TEST(DiscSheets, TocWithBigEndianRawFilesReadsInSampleOrder)
{
    const std::string folder = FreshImageFolder("sheet-raw");
    WriteText(folder + "/one.raw", RawAudio(1, 10 * 588, true));
    WriteText(folder + "/two.raw", RawAudio(2, 6 * 588, true));
    // One statement a line, as most writers of the format put it.
    WriteText(folder + "/raw.toc",
              "CD_DA\n\nTRACK AUDIO\nFILE \"one.raw\" 0\n\nTRACK AUDIO\nFILE \"two.raw\" 00:00:00 00:00:06\n");
    // The first FILE gives no length and takes the whole file, 10 sectors. The second asks for 6
    // sectors, which puts the lead-out at 16.
    const Listed got = ReadImage(folder, "raw.toc");
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.lbas, (std::vector<std::uint32_t>{0, 10, 16}));
    EXPECT_FALSE(got.text.GetItem(0x80, 0).size());
    DiscModel want;
    want.File(1, 0, 10 * 588);
    want.File(2, 0, 6 * 588);
    ExpectSectors(got, want, 0, 16);
}

TEST(DiscSheets, MultiLineTocWithCDTextEscapesPregapsAndFileOffsets)
{
    const std::string folder = FreshImageFolder("sheet-multiline");
    std::filesystem::create_directories(folder + "/data");
    WriteText(folder + "/data/FILE01.BIN", RawAudio(1, 30 * 588, true));
    // The 100 extra frames end the file inside a sector, which the layout must round up: 5,980
    // frames fill 11 sectors.
    WriteText(folder + "/PROFILE.wav", WaveFile(2, 10 * 588 + 100));
    // Little-endian where a ".toc" takes raw audio as big-endian, with 8 bytes of junk in front.
    // The sheet has to say SWAP and #8 to get the samples right.
    WriteText(folder + "/swapped.raw", RawAudio(3, 8 * 588, false, 8));
    WriteText(folder + "/album.toc", R"(// written by hand in the documented long form
CD_DA
CATALOG "0123456789012"
CD_TEXT {
  LANGUAGE_MAP {
    0 : EN
    1 : 9
  }
  LANGUAGE 0 {
    TITLE "Caf\351 Songs"
    PERFORMER "The \"Quoted\" Band"
    GENRE { 0, 12, 80, 111, 112, 0 }
  }
  LANGUAGE 1 { TITLE "Other language" }
}

TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "Ouverture" PERFORMER "Zo\353" } }
SILENCE 00:00:05
FILE "data/FILE01.BIN"
     00:00:02 00:00:20   // 20 sectors from the file's third
START 00:00:05

TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE
      "Second"
  }
}
PREGAP 00:01:00
AUDIOFILE "PROFILE.wav" 0

TRACK AUDIO SWAP
ISRC "DEA123456789"
FILE "swapped.raw" #8 1176 00:00:03 INDEX 00:00:01
)");
    const Listed got = ReadImage(folder, "album.toc");
    ASSERT_EQ(got.error, "");
    // Track 1: 5 sectors of silence, then 20 of the file, index 1 after the
    // silence. Track 2: a 75-sector pregap that no file holds, then the
    // WAVE file's 10 sectors and 100 frames, padded to a sector.
    EXPECT_EQ(got.lbas, (std::vector<std::uint32_t>{5, 25 + 75, 111, 114}));
    EXPECT_EQ(got.data, (std::vector<bool>{false, false, false}));

    // Octal 351 is 0xE9, which comes out as the two UTF-8 bytes C3 A9. The title under LANGUAGE 1
    // must not replace this one.
    EXPECT_EQ(got.text.GetItem(0x80, 0), "Caf\xC3\xA9 Songs") << "an octal escape is a Latin-1 byte";
    EXPECT_EQ(got.text.GetItem(0x81, 0), "The \"Quoted\" Band");
    // The first two bytes, 0 and 12, are the genre's code; 80, 111, 112 spell the text and a zero
    // ends it.
    EXPECT_EQ(got.text.GetItem(0x87, 0), "Pop") << "a binary genre's text";
    EXPECT_EQ(got.text.GetItem(0x80, 1), "Ouverture");
    EXPECT_EQ(got.text.GetItem(0x81, 1), "Zo\xC3\xAB");
    EXPECT_EQ(got.text.GetItem(0x80, 2), "Second");
    // Item 0x8E holds the track's ISRC, which this sheet gives as a statement outside any CD_TEXT
    // block.
    EXPECT_EQ(got.text.GetItem(0x8E, 3), "DEA123456789");
    EXPECT_EQ(got.text.GetItem(0x80, 3), "");

    DiscModel want;
    want.Silence(5 * 588);
    // The sheet starts this file at 00:00:02, so its first two sectors are skipped.
    want.File(1, 2 * 588, 20 * 588);
    want.Silence(75 * 588);
    want.File(2, 0, 10 * 588 + 100);
    // The 100 frames need 488 more to fill their sector; without them track 3 would begin too
    // early in the model.
    want.Silence(588 - 100);
    // After the 8 bytes of junk the sheet skips 1,176 frames, which are two sectors, and takes 3
    // of the file's 8.
    want.File(3, 2 * 588, 3 * 588); // little-endian because the track says SWAP
    ASSERT_EQ(want.Sectors(), 114u);
    ExpectSectors(got, want, 0, 114);
}

TEST(DiscSheets, CuePregapAndPostgapMoveLaterTracks)
{
    const std::string folder = FreshImageFolder("sheet-cue-gaps");
    std::string bin;
    for (std::uint32_t s = 0; s < 45; ++s) {
        std::string sector(kSectorBytes, '\0');
        FillImageSector(s, reinterpret_cast<std::uint8_t*>(sector.data()));
        bin += sector;
    }
    WriteText(folder + "/FILE01.BIN", bin);
    // A binary CD-Text file: the titles of the disc and track 1, track 2's
    // repeating track 1's; the sheet's own TITLE of track 3 beside it.
    std::string packs;
    // The literal spells 11 bytes; the length of 12 takes in the zero that ends it. That fills the
    // text of one pack exactly: "Disc", "One", a tab for track 2, and zeros.
    const std::string titles = std::string("Disc\0One\0\t\0", 12);
    // A pack is 18 bytes: 4 of header, 12 of text and 2 of checksum, left at zero here.
    packs += std::string("\x80\x00\x00\x00", 4) + titles + std::string(2, '\0');
    packs += std::string("\x8F\x00\x00\x00", 4) + std::string(14, '\0');
    // The length in front is 0x26, or 38: two packs of 18 bytes and the 2 bytes that follow the
    // length itself.
    WriteText(folder + "/titles.cdt", std::string("\x00\x26\x00\x00", 4) + packs);
    WriteText(folder + "/gaps.cue", "CDTEXTFILE \"titles.cdt\"\r\n"
                                    "FILE \"FILE01.BIN\" BINARY\r\n"
                                    "  TRACK 01 AUDIO\r\n"
                                    "    INDEX 01 00:00:00\r\n"
                                    "  TRACK 02 AUDIO\r\n"
                                    "    PREGAP 00:01:00\r\n"
                                    "    INDEX 01 00:00:10\r\n"
                                    "    POSTGAP 00:00:05\r\n"
                                    "  TRACK 03 AUDIO\r\n"
                                    "    TITLE \"Th\xE9me\"\r\n"
                                    "    INDEX 00 00:00:28\r\n"
                                    "    INDEX 01 00:00:30\r\n");
    const Listed got = ReadImage(folder, "gaps.cue");
    ASSERT_EQ(got.error, "");
    // Track 2: 75 sectors of pregap after track 1's 10; track 3 after
    // track 2's 20 sectors (18 before its INDEX 00) and 5 of postgap.
    EXPECT_EQ(got.lbas, (std::vector<std::uint32_t>{0, 85, 85 + 18 + 5 + 2, 85 + 18 + 5 + 2 + 15}));
    EXPECT_EQ(got.text.GetItem(0x80, 0), "Disc");
    EXPECT_EQ(got.text.GetItem(0x80, 1), "One");
    EXPECT_EQ(got.text.GetItem(0x80, 2), "One") << "a tab repeats the text before";
    // The binary file has no title for this track, so the sheet's own is used. A lone 0xE9 is not
    // valid UTF-8, so it is read as Latin-1.
    EXPECT_EQ(got.text.GetItem(0x80, 3), "Th\xC3\xA9me") << "a Latin-1 sheet";

    DiscModel want;
    want.bytes.assign(bin.begin(), bin.begin() + 10 * kSectorBytes);
    want.Silence(75 * 588);
    // The pregap goes in before file sector 10 and the postgap before sector 28, track 3's INDEX
    // 00. With both the model has 10 + 75 + 18 + 5 + 17 = 125 sectors.
    want.bytes.insert(want.bytes.end(), bin.begin() + 10 * kSectorBytes, bin.begin() + 28 * kSectorBytes);
    want.Silence(5 * 588);
    want.bytes.insert(want.bytes.end(), bin.begin() + 28 * kSectorBytes, bin.end());
    ExpectSectors(got, want, 0, want.Sectors());
}

TEST(DiscSheets, DataSectorsOfAnotherSizeKeepLaterAudioInPlace)
{
    // A data track of 2,048-byte sectors, then audio, in one file (.cue),
    // and the same layout from a ".toc" with a DATAFILE.
    const std::string folder = FreshImageFolder("sheet-mixed");
    const std::string audio = RawAudio(4, 6 * 588, false);
    // The audio begins at byte 4 * 2,048 = 8,192. Counting the data track in audio sectors would
    // look for it at 9,408 and read shifted samples.
    WriteText(folder + "/mixed.bin", std::string(4 * 2048, '\x11') + audio);
    WriteText(folder + "/data.iso", std::string(4 * 2048, '\x11'));
    // The same samples in the other byte order, since the ".toc" reads raw audio as big-endian, so
    // one model serves both sheets.
    WriteText(folder + "/audio.raw", RawAudio(4, 6 * 588, true));
    WriteText(folder + "/mixed.cue", "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:04\n");
    WriteText(folder + "/mixed.toc", "CD_ROM\nTRACK MODE1\nDATAFILE \"data.iso\"\n"
                                     "TRACK AUDIO\nFILE \"audio.raw\" 0\n");
    DiscModel want;
    want.File(4, 0, 6 * 588);
    for (const char* name : {"mixed.cue", "mixed.toc"}) {
        const Listed got = ReadImage(folder, name);
        ASSERT_EQ(got.error, "") << name;
        // The data track counts as 4 sectors whatever their size, so the audio starts at 4 and the
        // lead-out is 4 + 6.
        EXPECT_EQ(got.lbas, (std::vector<std::uint32_t>{0, 4, 10})) << name;
        EXPECT_EQ(got.data, (std::vector<bool>{true, false})) << name;
        ASSERT_EQ(got.sectors.size(), 10u * kSectorBytes);
        // The model holds the audio only, so it is compared from the disc's sector 4 on.
        EXPECT_TRUE(std::equal(want.bytes.begin(), want.bytes.end(), got.sectors.begin() + 4 * kSectorBytes)) << name;
        EXPECT_EQ(got.sectors[0], 0x11) << name;
        // The 2,048 bytes of data are followed by 304 zeros, which make up the 2,352 bytes of a
        // sector.
        EXPECT_EQ(got.sectors[2048], 0) << "a data sector smaller than an audio one ends in zeros, " << name;
    }
}

TEST(DiscSheets, ASheetThatCannotBeReadNamesItsFileAndLine)
{
    const std::string folder = FreshImageFolder("sheet-errors");
    // Both files are 4 sectors long, so past.toc, which asks for 4 sectors from the second on,
    // runs one beyond the end.
    WriteText(folder + "/a.raw", RawAudio(1, 588 * 4, true));
    WriteText(folder + "/a.bin", RawAudio(1, 588 * 4, false));
    const struct {
        const char* name;
        const char* text;
        const char* where; // in the message
    } kCases[] = {
        {"missing.toc", "CD_DA\nTRACK AUDIO\nFILE \"gone.raw\" 0\n", "line 3"},
        {"statement.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 0\nVOLUME 11\n", "line 4"},
        {"quote.toc", "CD_DA\nCD_TEXT { LANGUAGE 0 { TITLE \"open\n} }\n", "line 2"},
        {"past.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 00:00:01 00:00:04\n", "line 3"},
        {"empty.toc", "CD_DA\nTRACK AUDIO\nTRACK AUDIO\nFILE \"a.raw\" 0\n", "line 2"},
        {"notracks.toc", "CD_DA\n// nothing\n", "line 1"},
        {"cut.toc", "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN 1", "line 3"},
        {"time.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx\n", "line 3"},
        {"back.cue",
         "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:02\n TRACK 02 AUDIO\n  INDEX 01 00:00:01\n",
         "line 5"},
        {"noindex.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n",
         "line 3"},
        {"type.cue", "FILE \"a.bin\" MP3\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "line 1"},
        {"wave.cue", "FILE \"a.bin\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "line 1"},
    };
    for (const auto& c : kCases) {
        const std::string path = folder + "/" + c.name;
        WriteText(path, c.text);
        DiscSheet sheet;
        std::string error;
        // Called without the engine, so the sheet itself can be checked after a failure as well as
        // the message.
        EXPECT_FALSE(ReadDiscSheet(path, sheet, error)) << c.name;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        // Several cases fail after a track has been started or completed, as back.cue does on its
        // second. Nothing of it may be left for a caller to use.
        EXPECT_TRUE(sheet.tracks.empty() && sheet.segments.empty()) << c.name;
    }
    // A FIFO in a sheet's place is refused without waiting for a writer.
    const std::string fifo = folder + "/fifo.cue";
    // Opening a FIFO to read normally blocks until something opens it to write, so a reader that
    // did so would hang the test here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    DiscSheet sheet;
    std::string error;
    EXPECT_FALSE(ReadDiscSheet(fifo, sheet, error));
    EXPECT_NE(error.find(fifo), std::string::npos) << error;

    // The engine lists a broken image by its name and says why it cannot open it.
    const Listed got = ReadImage(folder, "statement.toc");
    EXPECT_NE(got.error.find("line 4"), std::string::npos) << got.error;
}
