// The CD engine over images made in code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>

#include "cd_image_maker.h"
#include "cdengine/cd_engine.h"
#include "cdengine/image_recorder.h"
#include "testsupport/killed_child.h"
#include "testsupport/test_home.h"

using namespace sv::cd;

namespace {

// Runs the CD engine against image files made in a fresh folder, so the results can be worked out
// from the fixture's own numbers. Reading tests make an image, start an engine on its folder, open
// a device and compare its table of contents, CD-Text and sectors. Writing tests open the image
// recorder in the same folder and go through lead-in, buffer, commit and end in that order, then
// look at the files left behind. State passes between the steps only through the folder, which is
// why a disc just written is read back by a second engine.
std::unique_ptr<IEngine> ImageEngine(const std::string& folder)
{
    EngineOptions options;
    options.imageFolder = folder;
    options.scanHardware = false;
    auto engine = CreateEngine(options);
    // A function that returns a value cannot use ASSERT_TRUE, which does a plain return, so a
    // failed start is recorded and the caller still gets the engine.
    EXPECT_TRUE(engine->Initialize(false));
    return engine;
}

int FindDevice(IEngine& engine, const std::string& name)
{
    // Opens each device to learn its name and passes over those that will not open, so a broken
    // image does not stop the search. The result is -1 when no name matches, and callers check
    // either the index or the opened device.
    for (int i = 0; i < engine.GetDeviceCount(); ++i)
        if (auto d = engine.OpenDevice(i); d && d->GetName() == name)
            return i;
    return -1;
}

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    // directory_iterator gives entries in no fixed order, so they are sorted to compare equal with
    // a literal list.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(CDEngineImages, TwelveTracksWithADataTrackLast)
{
    const std::string folder = FreshImageFolder("twelve");
    std::vector<ImageTrack> tracks;
    // Track n lasts 9 + n sectors, so a track put in the wrong place shows in its position. Track
    // 4 alone has a pregap, track 5 has no title and track 12 is data.
    for (int i = 0; i < 12; ++i)
        tracks.push_back({std::uint32_t(10 + i), i == 3 ? 5u : 0u, i == 11, i == 4 ? "" : "Song " + std::to_string(i + 1),
                          "Singer"});
    ASSERT_TRUE(MakeImage(folder, "album", tracks, "The Album", "The Band"));
    auto engine = ImageEngine(folder);
    ASSERT_EQ(engine->GetDeviceCount(), 2) << "the image, then the recorder";
    auto drive = engine->OpenDevice(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetName(), "album.cue");
    EXPECT_FALSE(drive->IsWriter());

    TocBlock toc;
    // Filled with a value that is not zero, so the check for a cleared byte past the lead-out
    // cannot pass on memory ReadTOC left alone.
    toc.fill(0xEE);
    ASSERT_TRUE(drive->ReadTOC(toc));
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 12);
    ASSERT_EQ(GetTocTrackCount(toc), 12u);
    std::uint32_t lba = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        // An entry points at INDEX 01, so the pregap is added before the comparison and the length
        // after it. Track 4 starts at 10 + 11 + 12 + 5 = 38. After the loop lba is the lead-out,
        // 186 sectors of tracks and 5 of pregap, or 191.
        lba += tracks[i].pregap;
        const TOCTRACK e = GetTocEntry(toc, i);
        EXPECT_EQ(e.trackNumber, i + 1);
        EXPECT_EQ(e.GetLba(), lba) << i;
        EXPECT_EQ(e.IsData(), i == 11) << i;
        lba += tracks[i].sectors;
    }
    // The lead-out sits in the entry after the last track, so index 12 is valid with 12 tracks.
    EXPECT_EQ(GetTocEntry(toc, 12).trackNumber, 0xAA);
    EXPECT_EQ(GetTocEntry(toc, 12).GetLba(), lba) << "lead-out after the last track";
    // Entries of 8 bytes follow a 4-byte header. Twelve tracks and the lead-out use 13 of them, so
    // byte 108 is the first one after them.
    EXPECT_EQ(toc[4 + 8 * 13], 0) << "the block is cleared past the lead-out";

    CCDText text;
    ASSERT_TRUE(drive->GetCDText(text));
    // The first argument picks the kind of text, 0x80 for titles and 0x81 for performers; the
    // second is the track, with 0 for the disc.
    EXPECT_EQ(text.GetItem(0x80, 0), "The Album");
    EXPECT_EQ(text.GetItem(0x81, 0), "The Band");
    EXPECT_EQ(text.GetItem(0x80, 1), "Song 1");
    // Track 5 was given no title, and it must come back empty without shifting the titles of the
    // tracks after it.
    EXPECT_EQ(text.GetItem(0x80, 5), "");
    EXPECT_EQ(text.GetItem(0x81, 12), "Singer");

    // Track 2's sectors are the file's sectors 10 and on.
    std::vector<std::uint8_t> got(3 * kSectorBytes), want(3 * kSectorBytes);
    ASSERT_TRUE(drive->ReadSectors(10, 3, got.data()));
    for (std::uint32_t s = 0; s < 3; ++s)
        FillImageSector(10 + s, want.data() + s * kSectorBytes);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(drive->ReadSectors(lba + 5, 1, got.data())) << "past the end of the disc";
}

TEST(CDEngineImages, TocBlocksAreBoundedAndTocImagesRead)
{
    TocBlock toc{};
    toc[2] = 5;
    toc[3] = 2;
    EXPECT_EQ(GetTocTrackCount(toc), 0u) << "last below first";
    toc[2] = 1;
    toc[3] = 255;
    EXPECT_EQ(GetTocTrackCount(toc), kTocEntries - 1) << "never past the block, room for the lead-out";

    const std::string folder = FreshImageFolder("tocimage");
    ASSERT_TRUE(MakeImage(folder, "disc", {{20, 0, false, "", ""}, {30, 0, false, "", ""}}, {}, {}, true));
    auto engine = ImageEngine(folder);
    auto drive = engine->OpenDevice(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetName(), "disc.toc");
    // The block still holds the 1 and 255 set above, so the count of 2 shows that ReadTOC wrote
    // the header anew.
    ASSERT_TRUE(drive->ReadTOC(toc));
    EXPECT_EQ(GetTocTrackCount(toc), 2u);
    EXPECT_EQ(GetTocEntry(toc, 1).GetLba(), 20u);
    // The lead-out is the sum of both tracks, 20 + 30 sectors.
    EXPECT_EQ(GetTocEntry(toc, 2).GetLba(), 50u);
    CCDText text;
    EXPECT_FALSE(drive->GetCDText(text)) << "no CD-Text";

    // A damaged sheet is not a drive that reads.
    std::ofstream(folder + "/broken.cue") << "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx\n";
    engine = ImageEngine(folder);
    // The damaged sheet is still listed. The devices are broken.cue, disc.toc and the recorder, so
    // the damaged one is device 0.
    ASSERT_EQ(engine->GetDeviceCount(), 3);
    auto broken = engine->OpenDevice(0);
    // Either outcome is accepted: the open fails and leaves a reason, or it succeeds and the table
    // of contents cannot be read.
    if (broken)
        EXPECT_FALSE(broken->ReadTOC(toc));
    else
        EXPECT_FALSE(engine->GetLastOpenError().empty());
    EXPECT_EQ(engine->OpenDevice(7), nullptr);
}

TEST(CDEngineRecorder, ADiscWrittenReadsBackWithItsLayout)
{
    const std::string folder = FreshImageFolder("recorder");
    auto engine = ImageEngine(folder);
    const int index = FindDevice(*engine, kImageRecorderName);
    ASSERT_GE(index, 0);
    auto writer = engine->OpenDevice(index);
    ASSERT_TRUE(writer->IsWriter());
    ASSERT_TRUE(writer->IsMediumReady());
    // 360,000 sectors at 75 a second are 80 minutes.
    EXPECT_EQ(writer->GetFreeBlocks(), 360000u);
    EXPECT_EQ(writer->GetWriteSpeeds().front(), 7056);

    // Track 1: a 150-sector pause and 20 sectors; track 2: a 75-sector
    // pause, 30 sectors with index 2 at its 10th sector.
    CDSession session;
    // The numbers are positions in the stream of written sectors: where the pause starts, where
    // index 1 is, any further indexes, and the end. Track 2 starts at 170, where track 1 ends, and
    // its index 2 is 245 + 10 = 255.
    session.tracks.push_back({0, 150, {}, 170});
    session.tracks.push_back({170, 245, {255}, 275});
    ASSERT_TRUE(writer->WriteLeadIn(session));
    std::uint32_t written = 0;
    while (written < 275) {
        // 275 is not a multiple of 10, so the last round asks for 5 sectors and a short final
        // commit is covered too.
        const std::uint32_t n = std::min<std::uint32_t>(10, 275 - written);
        std::uint8_t *a = nullptr, *b = nullptr;
        std::uint32_t c1 = 0, c2 = 0;
        // The space may come in two pieces, whose counts must add up to the sectors asked for.
        ASSERT_TRUE(writer->GetWriteBuffer(n, &a, &c1, &b, &c2));
        ASSERT_EQ(c1 + c2, n);
        for (std::uint32_t i = 0; i < n; ++i)
            FillImageSector(written + i, a + i * kSectorBytes);
        // The sectors count as written only at the commit, so the buffer is filled before it.
        ASSERT_TRUE(writer->CommitWriteBuffer(n));
        written += n;
    }
    ASSERT_TRUE(writer->EndWrite()) << writer->GetLastErrorText();
    EXPECT_EQ(writer->GetFreeBlocks(), 0u) << "a written disc";
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"Image Recorder.bin", "Image Recorder.cue"}))
        << "no temporary files left";

    engine = ImageEngine(folder);
    auto reader = engine->OpenDevice(0);
    ASSERT_NE(reader, nullptr);
    TocBlock toc;
    ASSERT_TRUE(reader->ReadTOC(toc));
    ASSERT_EQ(GetTocTrackCount(toc), 2u);
    // The first 150 sectors of pause lie before LBA 0, as on a pressed disc.
    EXPECT_EQ(GetTocEntry(toc, 0).GetLba(), 0u);
    // Positions on the disc are stream positions less the first 150 sectors: 245 - 150 = 95 here,
    // and 275 - 150 = 125 for the lead-out.
    EXPECT_EQ(GetTocEntry(toc, 1).GetLba(), 95u);
    EXPECT_EQ(GetTocEntry(toc, 2).GetLba(), 125u);
    const std::string cue = [&] {
        std::ifstream in(ImageRecorderCuePath(folder));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The sheet's times have the same 150 taken off. Track 2's pause at 170 becomes sector 20,
    // index 1 at 245 becomes 95, or 00:01:20, and index 2 at 255 becomes 105, or 00:01:30.
    EXPECT_NE(cue.find("INDEX 00 00:00:20\n    INDEX 01 00:01:20\n    INDEX 02 00:01:30"), std::string::npos) << cue;
    std::vector<std::uint8_t> got(kSectorBytes), want(kSectorBytes);
    // The first and last sector of each track's audio, where a layout wrong by one sector would
    // show. LBA 19 is stream sector 169, the last one before track 2's pause.
    for (std::uint32_t lba : {0u, 19u, 95u, 124u}) {
        ASSERT_TRUE(reader->ReadSectors(lba, 1, got.data()));
        FillImageSector(lba + 150, want.data());
        EXPECT_EQ(got, want) << lba;
    }
}

TEST(CDEngineRecorder, ScriptedMediaAndErasing)
{
    const std::string folder = FreshImageFolder("media");
    auto engine = ImageEngine(folder);
    auto writer = engine->OpenDevice(FindDevice(*engine, kImageRecorderName));
    ASSERT_NE(writer, nullptr);
    CDSession session;
    session.tracks.push_back({0, 0, {}, 20});

    ImageRecorderMedium medium;
    medium.kind = ImageRecorderMedium::Kind::None;
    // The medium's description lies in the folder, and the writer opened before it was written
    // must follow each change without being opened again.
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    EXPECT_FALSE(writer->IsMediumReady());
    EXPECT_EQ(writer->GetFreeBlocks(), 0u);
    EXPECT_FALSE(writer->WriteLeadIn(session));
    EXPECT_FALSE(writer->Erase(true));

    // A write that fails after 10 sectors leaves nothing behind.
    medium.kind = ImageRecorderMedium::Kind::CDR;
    medium.capacitySectors = 15;
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    EXPECT_EQ(writer->GetFreeBlocks(), 15u);
    EXPECT_FALSE(writer->WriteLeadIn(session)) << "20 sectors do not fit on 15";
    medium.capacitySectors = 1000;
    // The failure point lies inside the 20-sector session: the first commit of 10 is accepted and
    // the second, which would pass it, is refused.
    medium.failAfterSectors = 10;
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    ASSERT_TRUE(writer->WriteLeadIn(session));
    std::uint8_t *a = nullptr, *b = nullptr;
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_TRUE(writer->GetWriteBuffer(10, &a, &c1, &b, &c2));
    EXPECT_TRUE(writer->CommitWriteBuffer(10));
    // Getting the buffer still works; the error only comes out when the sectors are committed.
    ASSERT_TRUE(writer->GetWriteBuffer(10, &a, &c1, &b, &c2));
    EXPECT_FALSE(writer->CommitWriteBuffer(10));
    EXPECT_NE(writer->GetLastError(), 0);
    writer->FixMedium();
    // Once the failed disc is closed, only the medium's description may remain, with no partial
    // image beside it.
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"Image Recorder.medium"}));
    EXPECT_FALSE(writer->Erase(false)) << "a CD-R cannot be erased";

    // A rewritable disc with an image is written; erasing blanks it.
    medium = {};
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    std::ofstream(ImageRecorderCuePath(folder)) << "x";
    std::ofstream(ImageRecorderBinPath(folder)) << "x";
    // One byte in each file is enough: the recorder takes the disc as written because the image is
    // there, whatever it holds.
    EXPECT_EQ(writer->GetFreeBlocks(), 0u);
    EXPECT_TRUE(writer->Erase(true));
    EXPECT_EQ(writer->GetProgress(), 100.0);
    // The default medium has the full 360,000 sectors again once the image is gone.
    EXPECT_EQ(writer->GetFreeBlocks(), 360000u);
    medium.refuseErase = true;
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    EXPECT_FALSE(writer->Erase(true));
}

TEST(CDEngineBurn, AStdioPseudoDriveIsListedButRefusesAnAudioDisc)
{
    const std::string folder = FreshImageFolder("stdio");
    EngineOptions options;
    options.scanHardware = false;
    options.burnAddresses = {"stdio:" + folder + "/disc.img"};
    auto engine = CreateEngine(options);
    ASSERT_TRUE(engine->Initialize(false));
    // No image folder is set and hardware is not scanned, so the burn address is the only device
    // and the image recorder is not listed.
    ASSERT_EQ(engine->GetDeviceCount(), 1);
    auto drive = engine->OpenDevice(0);
    ASSERT_NE(drive, nullptr) << engine->GetLastOpenError();
    EXPECT_TRUE(drive->IsWriter());
    EXPECT_NE(drive->GetName().find("disc.img"), std::string::npos) << drive->GetName();
    CDSession session;
    session.tracks.push_back({0, 150, {}, 200});
    // The refusal has to come at the lead-in, before any buffer is asked for.
    EXPECT_FALSE(drive->WriteLeadIn(session));
    EXPECT_NE(drive->GetLastErrorText().find("cannot write an audio CD"), std::string::npos)
        << drive->GetLastErrorText();
    EXPECT_FALSE(drive->Erase(true));
}

TEST(CDEngineRecorder, ABurnKilledHalfWayLeavesNothingAfterTheNextBurnOrErase)
{
    const std::string folder = FreshImageFolder("killed-burn");
    CDSession session;
    session.tracks.push_back({0, 0, {}, 20});
    // A burn in a process killed while it wrote the image.
    auto killedBurn = [&](std::size_t filesBefore) {
        // The child reports ready only after WriteLeadIn succeeds, so it is killed with a burn
        // open and no chance to clean up. It makes its own engine, so the parent shares nothing
        // with it but the folder.
        EXPECT_TRUE(svtest::KillChildWhenReady([&](const std::function<void()>& ready) {
            auto engine = ImageEngine(folder);
            auto writer = engine->OpenDevice(FindDevice(*engine, kImageRecorderName));
            if (writer && writer->WriteLeadIn(session)) {
                ready();
                svtest::WaitToBeKilled();
            }
        }));
        // An open burn has added exactly one file at this point, which is what the later steps
        // must get rid of.
        EXPECT_EQ(filesBefore + 1, Files(folder).size()) << "the killed burn left its image";
    };

    killedBurn(0);
    auto engine = ImageEngine(folder);
    auto writer = engine->OpenDevice(FindDevice(*engine, kImageRecorderName));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->WriteLeadIn(session));
    std::uint8_t *a = nullptr, *b = nullptr;
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_TRUE(writer->GetWriteBuffer(20, &a, &c1, &b, &c2));
    ASSERT_TRUE(writer->CommitWriteBuffer(20));
    ASSERT_TRUE(writer->EndWrite()) << writer->GetLastErrorText();
    // The killed burn's file was there when this burn began, so an exact list of two files shows
    // that it was cleared.
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"Image Recorder.bin", "Image Recorder.cue"}));

    // Erasing a rewritable disc clears what another killed burn left.
    ImageRecorderMedium medium;
    ASSERT_TRUE(WriteImageRecorderMedium(folder, medium));
    // The finished disc is removed so that the child finds a blank one and its lead-in is
    // accepted. That leaves the medium's description as the one file counted before the kill.
    std::filesystem::remove(ImageRecorderCuePath(folder));
    std::filesystem::remove(ImageRecorderBinPath(folder));
    killedBurn(1);
    // These stand for a written disc, so that Erase has an image to remove as well as the
    // leftover.
    std::ofstream(ImageRecorderCuePath(folder)) << "x";
    std::ofstream(ImageRecorderBinPath(folder)) << "x";
    EXPECT_TRUE(writer->Erase(true));
    EXPECT_EQ(Files(folder), (std::vector<std::string>{"Image Recorder.medium"}));
}
