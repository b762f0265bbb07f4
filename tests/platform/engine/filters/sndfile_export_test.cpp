// The AIFF, FLAC and Ogg Vorbis writers: a document opened from one of these
// formats saves back to it through the filter the editor chooses, with its
// samples (exactly for the lossless ones), its tags, and in AIFF its markers;
// the encoder settings come from the profile; a failed export leaves nothing.
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <utility>

#include "filters_fixture.h"
#include "win32/profile.h"

namespace filtertest {
namespace {

// Writes generated audio through the AIFF, FLAC and Ogg Vorbis export filters and reads the files
// back with libsndfile and with the import filters. The rows of kFormats drive the shared test,
// and their flags choose between an exact and an approximate comparison and say whether the writer
// must take markers. A successful save runs through finding the writer, Open and RunJob, with tags
// and markers handed over before RunJob. The test of encoder settings changes a profile section
// that other exports may read, and clears it at its end.
struct FormatCase {
    const char* ext;
    int sndfileFormat; // what libsndfile reports for the written file
    bool lossless;
    bool lossy;
    bool markers;
};

// The lossy flag is checked against the filter's own answer, while lossless chooses the test
// signal and the comparison.
const FormatCase kFormats[] = {
    {"aiff", SF_FORMAT_AIFF, true, false, true},
    {"flac", SF_FORMAT_FLAC, true, false, false},
    {"ogg", SF_FORMAT_OGG, false, true, false},
};

// A missing tag gives null, which becomes an empty string so that the comparison fails with a
// readable message. The text is copied because libsndfile's pointer is not to be used after
// sf_close.
std::string Text(SNDFILE* f, int kind)
{
    const char* s = sf_get_string(f, kind);
    return s ? s : "";
}

TEST_F(FiltersTest, OtherFormatsSaveBackWithSamplesAndTags)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.ext);
        auto writer = FindExportFilterFor(c.ext);
        ASSERT_TRUE(writer) << "no export filter for ." << c.ext;
        VARIANT_BOOL lossy = VARIANT_FALSE;
        writer->IsLossy(&lossy);
        EXPECT_EQ(c.lossy, lossy == VARIANT_TRUE);
        EXPECT_EQ(c.markers, bool(writer.As<IAnchorCollection>())) << "markers only where the format holds them";

        const std::vector<float> tone = ToneSignal(30000, 2, 44100);
        // The lossless formats get steps made for 16 bits, which must return exactly. The lossy
        // one gets a tone, which is judged by the size of the error.
        auto audio = AudioWith(c.lossless ? StepSignal(30000, 2, 16, 7) : tone, 44100, 2, 16);
        const std::string path = FixturePath(std::string("saved.") + c.ext);
        writer->SetBitsPerSample(16);
        CComBSTR p(path);
        ASSERT_EQ(S_OK, writer->Open(p, audio.As<IAudioSource>()));
        CComBSTR title("Nachtstück"), artist("Ana Ïsland"), album("Room Tone"), year("1999"), genre("Ambient");
        ASSERT_TRUE(writer.As<IMetaDataWriter>());
        // The tags are given after Open and before RunJob, so the writer has to take them while
        // the file is still to be written.
        writer.As<IMetaDataWriter>()->SetMetaData(title, artist, album, year, genre);
        ASSERT_EQ(S_OK, RunJob(writer));

        int rate = 0, channels = 0, format = 0;
        const std::vector<float> back = ReadWithSndfile(path, &rate, &channels, &format);
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(channels, 2);
        // The mask leaves only the container and drops the sample type.
        EXPECT_EQ(format & SF_FORMAT_TYPEMASK, c.sndfileFormat);
        if (c.lossless) {
            EXPECT_EQ(back, ReadSource(audio)) << "a lossless file holds the document's samples";
        } else {
            // The tone has 60000 values, so at least 30000 must come back; that also keeps the
            // loop below within the list.
            ASSERT_GE(back.size(), tone.size() / 2);
            double err = 0, energy = 0;
            // Values 4000 to 19999 are frames 2000 to 9999, away from the start and the end. They
            // are compared at equal places, so a shift in time counts as an error too.
            for (std::size_t i = 4000; i < 20000; ++i) {
                err += (back[i] - tone[i]) * (back[i] - tone[i]);
                energy += tone[i] * tone[i];
            }
            // The squared error must stay under one hundredth of the signal's energy, which is 20
            // dB below it.
            EXPECT_LT(err, energy * 0.01) << "the lossy file sounds like the document";
        }
        SF_INFO info{};
        // libsndfile asks for a cleared format field when it opens a file for reading.
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_TRUE(f);
        EXPECT_EQ(Text(f, SF_STR_TITLE), "Nachtstück");
        EXPECT_EQ(Text(f, SF_STR_ARTIST), "Ana Ïsland");
        if (c.sndfileFormat != SF_FORMAT_AIFF) { // AIFF has no chunk for these
            EXPECT_EQ(Text(f, SF_STR_ALBUM), "Room Tone");
            EXPECT_EQ(Text(f, SF_STR_DATE), "1999");
            EXPECT_EQ(Text(f, SF_STR_GENRE), "Ambient");
        }
        sf_close(f);

        // The file the editor opens again is the same format, through its filter.
        Imported reopened = ImportFile(path);
        EXPECT_EQ(S_OK, reopened.hr);
    }
}

TEST_F(FiltersTest, AiffKeepsLabelsAndRegionStartsAsCuePoints)
{
    auto audio = AudioWith(StepSignal(20000, 1, 16, 3), 22050, 1, 16);
    auto anchors = audio.As<IAnchorCollection>();
    AddMarker(audio, CLSID_LabelAnchor, "Intro", 100);
    // The region is 500 frames long, but an AIFF marker is a single point, so only its start at
    // 5000 is expected back.
    AddMarker(audio, CLSID_RegionAnchor, "Verse", 5000, 500);
    AddMarker(audio, CLSID_LabelAnchor, "Bridge", 7000);
    auto writer = FindExportFilterFor("aif");
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer.As<IAnchorCollection>());
    // Here the markers are handed over before Open, while the tags in the test above come after
    // it; the writer has to accept both.
    CopyMarkers(anchors, writer);
    const std::string path = FixturePath("cues.aif");
    CComBSTR p(path);
    ASSERT_EQ(S_OK, writer->Open(p, audio.As<IAudioSource>()));
    ASSERT_EQ(S_OK, RunJob(writer));

    // Opened again, the file gives the labels back where they were.
    Imported back = ImportFile(path);
    ASSERT_EQ(S_OK, back.hr);
    auto markers = back.audio.As<IAnchorCollection>();
    ASSERT_TRUE(markers);
    // The position comes first in the pair, so that sorting puts the markers in order of time.
    std::vector<std::pair<LONGLONG, std::string>> found;
    ANCHORPOS at = 0;
    markers->GetHeadPosition(&at);
    // A position of 0 means that there is no marker, so an empty list ends at once, and GetNext
    // ends the loop after the last.
    while (at) {
        CComPtr<IBaseAnchor> a;
        markers->GetAt(at, &a);
        LONGLONG where = -1;
        a->GetPosition(&where);
        CComBSTR name;
        a->GetName(&name);
        found.emplace_back(where, name.ToUtf8());
        markers->GetNext(&at);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::pair<LONGLONG, std::string>>{{100, "Intro"}, {5000, "Verse"}, {7000, "Bridge"}}));

    // The names are Pascal strings whose count leaves the pad byte out, as
    // another reader (libsndfile's own) takes them.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t mark = bytes.find("MARK");
    ASSERT_NE(mark, std::string::npos);
    std::vector<std::pair<int, std::string>> names; // count byte, letters
    // Skips the chunk id (4), its size (4) and the number of markers (2) to reach the first entry.
    std::size_t entry = mark + 10;
    for (int m = 0; m < 3; ++m) {
        // The count byte follows a 2-byte number and a 4-byte position. It is read as unsigned
        // because char may be signed.
        const int count = static_cast<unsigned char>(bytes.at(entry + 6));
        names.emplace_back(count, bytes.substr(entry + 7, std::size_t(count)));
        // The count byte and the letters together must be even, so an even count needs a pad byte:
        // "Intro" takes 7 + 5 = 12 bytes and "Bridge" 7 + 6 + 1 = 14.
        entry += 7 + std::size_t(count) + (count % 2 == 0 ? 1 : 0);
    }
    EXPECT_EQ(names, (std::vector<std::pair<int, std::string>>{{5, "Intro"}, {5, "Verse"}, {6, "Bridge"}}));
    // After the loop, entry stands just past the last marker, so the byte before it is the pad.
    EXPECT_EQ(bytes.at(entry - 1), '\0') << "Bridge's pad byte";
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    // The structure holds a long fixed array of cue points, so it is kept on the heap.
    auto cues = std::make_unique<SF_CUES>();
    ASSERT_TRUE(sf_command(file, SFC_GET_CUE, cues.get(), sizeof(SF_CUES)));
    sf_close(file);
    // Must hold before the third cue is looked at below.
    ASSERT_EQ(cues->cue_count, 3u);
    EXPECT_STREQ(cues->cue_points[2].name, "Bridge");
    // libsndfile reports an AIFF marker's place as the cue's sample offset.
    EXPECT_EQ(cues->cue_points[2].sample_offset, 7000u);
}

TEST_F(FiltersTest, EncoderSettingsComeFromTheProfile)
{
    // A louder setting makes a smaller (FLAC) or larger (Vorbis) file.
    auto sizeWith = [](const char* ext, const char* entry, int value) -> long long {
        // Written before the filter is made, so the value is in place whether the filter reads it
        // at creation or in Open.
        WriteProfileInt("Export Settings", entry, value);
        auto writer = FindExportFilterFor(ext);
        auto audio = AudioWith(ToneSignal(88200, 2, 44100), 44100, 2, 16);
        // Entry and value are part of the name, so no run measures a file left by another.
        const std::string path = FixturePath(std::string("setting-") + entry + std::to_string(value) + "." + ext);
        CComBSTR p(path);
        // Any failed step gives -1, which the checks on the results tell apart from a real size.
        if (!writer || writer->Open(p, audio.As<IAudioSource>()) != S_OK || RunJob(writer) != S_OK)
            return -1;
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    };
    const long long fastFlac = sizeWith("flac", "FlacCompressionLevel", 0);
    const long long smallFlac = sizeWith("flac", "FlacCompressionLevel", 8);
    ASSERT_GT(fastFlac, 0);
    ASSERT_GT(smallFlac, 0);
    EXPECT_LT(smallFlac, fastFlac);
    const long long lowVorbis = sizeWith("ogg", "VorbisQuality", 0);
    const long long highVorbis = sizeWith("ogg", "VorbisQuality", 10);
    ASSERT_GT(lowVorbis, 0);
    // A failed high setting would give -1 and so fail here, since the low size is known to be
    // above 0.
    EXPECT_LT(lowVorbis, highVorbis);
    // A null entry deletes the whole section, so later exports do not inherit these settings.
    WriteProfileString("Export Settings", nullptr, nullptr);
}

TEST_F(FiltersTest, FormatThatCannotTakeTheAudioWritesNothing)
{
    // FLAC takes no more than 8 channels.
    auto audio = AudioWith(std::vector<float>(9 * 100, 0.0f), 44100, 9, 16);
    auto writer = FindExportFilterFor("flac");
    ASSERT_TRUE(writer);
    const std::string path = FixturePath("nine.flac");
    CComBSTR p(path);
    // The refusal must already come from Open; RunJob is not called at all.
    EXPECT_FALSE(SUCCEEDED(writer->Open(p, audio.As<IAudioSource>())));
    // The name is searched for inside each entry, so a temporary file that carries it would be
    // found as well.
    for (const std::string& name : FolderEntries(FixtureFolder()))
        EXPECT_EQ(name.find("nine.flac"), std::string::npos) << "a file was left: " << name;
}

} // namespace
} // namespace filtertest
