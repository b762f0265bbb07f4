// The CD-Text record, the ".cdp" file and the disc-info hand-over file, and
// the small rules of the project dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <tinyxml.h>

#include "cd_test_env.h"
#include "cdproject/CDProjectFile.h"
#include "cdproject/CDProjectRules.h"
#include "cdproject/DiscInfoFile.h"
#include "cover/plakora_doc.h"

namespace {

// Checks that CD project data survives being written and read back, and pins how damaged input,
// play times and dialog texts are handled. GoldenProject builds in memory the disc that the files
// loaded through Golden describe, so the writers' output is compared with those files as whole
// strings. Read wraps the buffer-based reader for tests that hold their XML in a string. The
// project file and the disc-info file are built from the same CD-Text record and track list, and
// the disc-info file is also fed to the cover designer's importer.
std::string Golden(const char* name) { return ReadText(std::string(SV_CD_TEST_DIR) + "/golden/" + name); }

// The project the golden files were written for by hand.
CCDProjectContents GoldenProject()
{
    // A change to these values needs the same change in golden/project.cdp and golden/New.xml,
    // because the tests compare the built text with both files.
    CCDProjectContents p;
    p.cdText.m_strTitle = "Winter Songs";
    p.cdText.m_strPerformer = "Ana Kovač & Friends";
    p.cdText.m_strComposer = "Ferenc";
    p.cdText.m_strGenre = "Folk";
    p.cdText.m_strMcn = "0123456789012";
    CCDTrack one;
    one.m_strSource = "/music/one.wav";
    // Lengths, pauses and indexes count samples at 44100 a second: 441000 is 10 s, 88200 is 2 s,
    // and the index at 22050 lies half a second in.
    one.m_nLength = 441000;
    one.m_nPause = 88200;
    one.m_cdText.m_strTitle = "Первый снег";
    one.m_cdText.m_strPerformer = "Ana";
    one.m_cdText.m_strUpcIsrc = "XX1230000001";
    one.m_indexes[0] = 0;
    one.m_indexes[1] = 22050;
    CCDTrack two;
    // The ampersand, quotes and angle brackets cannot all stand raw in an attribute, so this path
    // makes the writer escape them and the reader undo it. Pause, indexes and CD-Text keep their
    // defaults, which covers a sparse track.
    two.m_strSource = "/music/Ana & \"Co\"/two <live>.wav";
    two.m_nLength = 8159850;
    p.tracks = {one, two};
    return p;
}

// Starts from empty contents, so after a failed read the result looks like an empty project; pass
// ok where the two must be told apart.
CCDProjectContents Read(const std::string& text, bool* ok = nullptr)
{
    CCDProjectContents c;
    const bool read = ReadCDProjectXml(text.data(), text.size(), c);
    if (ok)
        *ok = read;
    return c;
}

// Copies just the entries in use from the front of m_indexes, so a test can compare them with a
// list shorter than the array.
std::vector<std::int32_t> Indexes(const CCDTrack& t)
{
    return std::vector<std::int32_t>(t.m_indexes.begin(), t.m_indexes.begin() + t.GetIndexCount());
}

} // namespace

TEST(CDTextInfo, WritesNonEmptyFieldsInOrderAndReadsThemBack)
{
    struct Case {
        const char* name;
        CCDTextInfo record;
        const char* attributes; // as printed
    };
    CCDTextInfo all;
    all.m_strTitle = "T";
    all.m_strPerformer = "P";
    all.m_strSongwriter = "S";
    all.m_strComposer = "C";
    all.m_strArranger = "A";
    all.m_strMessage = "M";
    all.m_strUpcIsrc = "U";
    all.m_strDiscId = "D";
    all.m_strGenre = "G";
    all.m_strMcn = "N";
    CCDTextInfo accented;
    accented.m_strTitle = "Café – Зима";
    CCDTextInfo blank;
    // A single space is not empty, so it must still be written; an attribute is left out just for
    // a zero-length field.
    blank.m_strMessage = " ";
    const Case cases[] = {
        {"all empty", CCDTextInfo{}, "<cdtext />"},
        {"every field", all,
         "<cdtext title=\"T\" performer=\"P\" songwriter=\"S\" composer=\"C\" arranger=\"A\" message=\"M\" "
         "upc-isrc=\"U\" discid=\"D\" genre=\"G\" mcn=\"N\" />"},
        {"non-ASCII", accented, "<cdtext title=\"Café – Зима\" />"},
        {"one blank", blank, "<cdtext message=\" \" />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns the returned element, hence the delete at the end of the loop. The
        // checks in between are EXPECT, which don't leave the loop early and so don't skip it.
        TiXmlElement* element = c.record.WriteXml();
        TiXmlPrinter printer;
        // Stream printing drops indents and line breaks, so the element can be compared with a
        // one-line string.
        printer.SetStreamPrinting();
        element->Accept(&printer);
        EXPECT_EQ(printer.Str(), c.attributes);
        // Starting from a full record shows that a missing attribute clears its field; a fresh
        // record would pass even if the reader skipped it.
        CCDTextInfo back = all; // every field held text before
        EXPECT_TRUE(back.ReadXml(element));
        CCDTextInfo expected = c.record;
        if (expected.m_strComposer.empty())
            expected.m_strComposer = all.m_strComposer; // no attribute: left as it was
        EXPECT_TRUE(back == expected);
        delete element;
    }
}

TEST(CDTextInfo, OnlyPerformerClearsTheRestButOlderFilesKeepTheComposer)
{
    TiXmlElement element("cdtext");
    element.SetAttribute("performer", "Ana");
    CCDTextInfo record;
    record.m_strTitle = "old title";
    record.m_strGenre = "Rock Music";
    record.m_strComposer = "Ferenc";
    record.ReadXml(&element);
    CCDTextInfo expected;
    expected.m_strPerformer = "Ana";
    expected.m_strComposer = "Ferenc"; // no attribute: left as it was
    EXPECT_EQ(record, expected);
    record.ReadXml(nullptr); // no element: nothing changes
    EXPECT_EQ(record, expected);
}

TEST(CDProjectFile, WritesTheHandWrittenFileByteForByteAndReadsItBack)
{
    const CCDProjectContents p = GoldenProject();
    // Indentation, attribute order and line ends all count here, as the two strings must match
    // exactly.
    EXPECT_EQ(BuildCDProjectXml(p.cdText, p.tracks), Golden("project.cdp"));
    bool ok = false;
    const CCDProjectContents back = Read(Golden("project.cdp"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.cdText, p.cdText);
    ASSERT_EQ(back.tracks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.tracks[i].m_strSource, p.tracks[i].m_strSource);
        EXPECT_EQ(back.tracks[i].m_nLength, p.tracks[i].m_nLength);
        EXPECT_EQ(back.tracks[i].m_nPause, p.tracks[i].m_nPause);
        EXPECT_EQ(back.tracks[i].m_indexes, p.tracks[i].m_indexes);
        EXPECT_EQ(back.tracks[i].m_cdText, p.tracks[i].m_cdText);
        // Reading stores the source path but attaches no audio to the track.
        EXPECT_FALSE(back.tracks[i].m_pAudio);
    }
}

TEST(CDProjectFile, EmptyProjectAnd98IndexesRoundTrip)
{
    const std::string empty = BuildCDProjectXml({}, {});
    EXPECT_EQ(empty, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<cdproject>\n    <cdtext />\n    <tracklist />\n"
                     "</cdproject>\n");
    bool ok = false;
    EXPECT_TRUE(Read(empty, &ok).tracks.empty());
    EXPECT_TRUE(ok);

    CCDTrack full;
    // The last index is 97 * 1000 = 97000, inside this length. With a shorter track the reader
    // would drop the indexes past the end and the round trip would fail.
    full.m_nLength = 100000;
    for (int i = 0; i < kMaxTrackIndexes; ++i)
        full.m_indexes[size_t(i)] = i * 1000;
    const std::string text = BuildCDProjectXml({}, {full});
    size_t count = 0;
    // The space after the name keeps the search from also counting the enclosing indexlist tag.
    for (size_t at = text.find("<index "); at != std::string::npos; at = text.find("<index ", at + 1))
        ++count;
    EXPECT_EQ(count, 98u);
    EXPECT_EQ(Read(text).tracks.at(0).m_indexes, full.m_indexes);
}

TEST(CDProjectFile, DamagedAndOddFilesReadByTheRulesOrFail)
{
    auto project = [](const std::string& tracks) {
        return "<?xml version=\"1.0\"?><cdproject><cdtext title=\"D\"/><tracklist>" + tracks +
               "</tracklist></cdproject>";
    };
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "<index position=\"" + std::to_string(i) + "\"/>";
    // Thousands of open tags check that deep nesting ends in a refused read and not in a crash of
    // the parser.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    struct Case {
        const char* name;
        std::string text;
        bool opens;
        // An element in the tracklist counts as a track even when it is named junk, so a track
        // followed by it gives 2. Comments are not counted.
        size_t tracks;
        // Numbers are read from the front: leading blanks are skipped and text after the digits is
        // ignored, so " 12abc" is 12 and "abc" is 0. Negative values become 0, and values above
        // INT32_MAX become INT32_MAX.
        std::int32_t length, pause; // of the first track
        // An index is kept if it is greater than the last kept one and not past the track length.
        // With length 30, the list 10, 5, 10, 20, 31 gives 10 and 20. An index equal to the length
        // stays, as 0 does in a track of length 0. The length may come after the index list in the
        // file, so it can't be checked while the list is being read.
        std::vector<std::int32_t> indexes;
    } cases[] = {
        {"not XML", "this is no project", false, 0, 0, 0, {}},
        {"unclosed", "<cdproject><tracklist>", false, 0, 0, 0, {}},
        {"no root", "<?xml version=\"1.0\"?><project/>", false, 0, 0, 0, {}},
        {"nested too deep", "<cdproject>" + deep, false, 0, 0, 0, {}},
        {"empty root", "<cdproject/>", true, 0, 0, 0, {}},
        {"foreign element after a track", project("<track><source length=\"5\"/></track><junk/>"), true, 2, 5, 0, {}},
        {"comments between tracks", project("<!-- a --><track/><!-- b --><track/>"), true, 2, 0, 0, {}},
        {"100 indexes keep 98", project("<track><indexlist>" + hundred + "</indexlist><source length=\"500\"/></track>"),
         true, 1, 500, 0, [] { std::vector<std::int32_t> v; for (int i = 0; i < 98; ++i) v.push_back(i); return v; }()},
        {"negative numbers read as 0",
         project("<track><indexlist><index position=\"-4\"/></indexlist><source length=\"-9\" pauselength=\"-1\"/>"
                 "</track>"),
         true, 1, 0, 0, {0}},
        {"overlong numbers saturate",
         project("<track><source length=\"99999999999999999999\" pauselength=\" 3000000000x\"/></track>"), true, 1,
         INT32_MAX, INT32_MAX, {}},
        {"leading number only", project("<track><source length=\" 12abc\" pauselength=\"abc\"/></track>"), true, 1, 12,
         0, {}},
        {"indexes out of order or past the end dropped",
         project("<track><indexlist><index position=\"10\"/><index position=\"5\"/><index position=\"10\"/>"
                 "<index position=\"20\"/><index position=\"31\"/></indexlist><source length=\"30\"/></track>"),
         true, 1, 30, 0, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCDProjectContents contents;
        // No case has a composer attribute, so this text must outlive a successful read too.
        contents.cdText.m_strComposer = "unchanged";
        // A marker track: a failed read must leave it in place, while a successful one must
        // replace the list and not append to it.
        CCDTrack before;
        before.m_nLength = 77;
        contents.tracks = {before};
        const bool opened = ReadCDProjectXml(c.text.data(), c.text.size(), contents);
        EXPECT_EQ(opened, c.opens);
        if (!opened) {
            // A failed read leaves what the caller had.
            ASSERT_EQ(contents.tracks.size(), 1u);
            EXPECT_EQ(contents.tracks[0].m_nLength, 77);
            continue;
        }
        EXPECT_EQ(contents.cdText.m_strComposer, "unchanged");
        ASSERT_EQ(contents.tracks.size(), c.tracks);
        if (c.tracks == 0)
            continue;
        EXPECT_EQ(contents.tracks[0].m_nLength, c.length);
        EXPECT_EQ(contents.tracks[0].m_nPause, c.pause);
        EXPECT_EQ(Indexes(contents.tracks[0]), c.indexes);
        EXPECT_TRUE(contents.tracks[0].m_strSource.empty());
    }
}

TEST(CDProjectFile, MalformedTextIsKeptAsWellFormedUtf8AndWritesBackTheSame)
{
    // A stray lead byte just before the closing quote, a lone continuation
    // byte and an overlong form.
    const std::string text = "<cdproject><cdtext title=\"A\xD0\" performer=\"\x80x\xC0\xAF\"/><tracklist>"
                             "<track><source filepath=\"/m/\xFF.wav\" length=\"3\"/></track></tracklist></cdproject>";
    bool ok = false;
    const CCDProjectContents read = Read(text, &ok);
    ASSERT_TRUE(ok);
    // The bad byte becomes one U+FFFD (EF BF BD) and the closing quote after it survives. Taking
    // D0 as the start of a two-byte character would swallow that quote and run into the next
    // attribute.
    EXPECT_EQ(read.cdText.m_strTitle, "A\xEF\xBF\xBD");
    // Each bad byte is replaced on its own, so the overlong pair C0 AF gives two replacement
    // characters.
    EXPECT_EQ(read.cdText.m_strPerformer, "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
    ASSERT_EQ(read.tracks.size(), 1u);
    EXPECT_EQ(read.tracks[0].m_strSource, "/m/\xEF\xBF\xBD.wav");
    EXPECT_EQ(read.tracks[0].m_nLength, 3);
    const std::string written = BuildCDProjectXml(read.cdText, read.tracks);
    // The replacements are valid UTF-8, so a second pass has nothing left to change.
    const CCDProjectContents again = Read(written);
    EXPECT_EQ(again.cdText, read.cdText);
    EXPECT_EQ(again.tracks.at(0).m_strSource, read.tracks[0].m_strSource);
}

TEST(CDProjectFile, AFailedRenameKeepsTheOldFileAndLeavesNoPartialOne)
{
    const std::string folder = TestFolder("rename");
    const std::string path = folder + "/disc.cdp";
    WriteText(path, "old contents");
    std::string error;
    // Stands in for a rename across file systems, which fails with -1 and EXDEV.
    auto previous = SetFileRenamer([](const char*, const char*) {
        errno = EXDEV;
        return -1;
    });
    EXPECT_FALSE(ReplaceFileContents(path, "new contents", error));
    // The hook must be restored before the second replacement below, which needs a working rename.
    SetFileRenamer(previous);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(path), "old contents");
    // One entry means that disc.cdp is alone and no temporary file stayed behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // And with the rename working, the new text replaces the old.
    EXPECT_TRUE(ReplaceFileContents(path, "new contents", error));
    EXPECT_EQ(ReadText(path), "new contents");
}

TEST(DiscInfoFile, PlayTimesInMinutesSecondsAndMilliseconds)
{
    // Milliseconds are cut, not rounded: 8159850 samples are 185 s and 1350 samples, or 30.6 ms,
    // shown as 030. Minutes run on past 59 because there is no hour part.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0m 00s:000"}, {44100 * 61, "1m 01s:000"}, {8159850, "3m 05s:030"}, {44099, "0m 00s:999"},
        {44100LL * 3600, "60m 00s:000"},
    };
    for (const auto& [samples, text] : cases)
        EXPECT_EQ(FormatPlayTime(samples), text) << samples;
}

TEST(DiscInfoFile, MatchesTheHandWrittenFileAndTheCoverDesignerReadsIt)
{
    CCDProjectContents p = GoldenProject();
    p.tracks[0].m_nLength = 441000;
    p.tracks[1].m_cdText = {};
    EXPECT_EQ(BuildDiscInfoXml(p.cdText, p.tracks), Golden("New.xml"));
    // No disc title or performer: no field at all.
    EXPECT_EQ(BuildDiscInfoXml({}, {}), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<discinfo>\n    <tracklist />\n"
                                        "</discinfo>\n");

    const std::string path = TestFolder("discinfo") + "/New.xml";
    std::string error;
    ASSERT_TRUE(WriteDiscInfoFile(p.cdText, p.tracks, path, error)) << error;
    CPlakoraDocHooks hooks;
    hooks.newCover = [](CPlakoraDoc&) { return CNewCoverChoice{}; };
    // An import problem reported through the hook fails the test with its message.
    hooks.reportError = [](const std::string& message) { ADD_FAILURE() << message; };
    CPlakoraDoc cover(hooks);
    ASSERT_TRUE(cover.ImportDiscInfo(path));
    EXPECT_EQ(*cover.m_fields.Lookup("disctitle"), "Winter Songs");
    EXPECT_EQ(*cover.m_fields.Lookup("discartist"), "Ana Kovač & Friends");
    ASSERT_EQ(cover.m_tracks.size(), 2u);
    EXPECT_EQ(cover.m_tracks[0]->m_strTitle, "Первый снег");
    EXPECT_EQ(cover.m_tracks[0]->m_strArtist, "Ana");
    EXPECT_EQ(cover.m_tracks[0]->m_strPlayTime, "0m 10s:000");
    // A track without CD-Text still gets its own entry, with an empty title, so track positions
    // stay aligned.
    EXPECT_EQ(cover.m_tracks[1]->m_strTitle, "");
    EXPECT_EQ(cover.m_tracks[1]->m_strPlayTime, "3m 05s:030");
}

TEST(CDDialogRules, GenreEntryForARecord)
{
    // The text is matched against the start of each name, ignoring case, and the first hit in list
    // order wins: "R" gives RAP though Rock Music also fits. "Blues" starts no name, so it falls
    // back to "Not used", which is a real entry and keeps the result usable as a subscript.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Not used"}, {"Rock", "Rock Music"}, {"rock music", "Rock Music"}, {"Blues", "Not used"},
        {"R", "RAP"}, {"Reserved", "Reserved"}, {"Rhythm & Blues", "Rhythm & Blues"},
    };
    EXPECT_EQ(CDGenreNames().size(), 29u);
    for (const auto& [genre, shown] : cases)
        EXPECT_STREQ(CDGenreNames()[size_t(FindCDGenre(genre))], shown) << genre;
}

TEST(CDDialogRules, PauseTextsInSecondsAndBack)
{
    // Two decimals lose detail: 1000 samples show as "0.02", and typing that back gives 882.
    const std::pair<std::int32_t, const char*> shown[] = {{88200, "2.00"}, {1000, "0.02"}, {0, "0.00"}, {66150, "1.50"}};
    for (const auto& [samples, text] : shown)
        EXPECT_EQ(FormatPauseSeconds(samples), text);
    // Fractions of a sample are cut: 0.0000226 s is 0.997 samples and gives 0, while 0.0000227 s
    // is 1.001 and gives 1. The 0.7 case guards against that cut landing on 30869, since 0.7 has
    // no exact binary form.
    const std::pair<const char*, std::int32_t> typed[] = {
        {"1.5", 66150}, {"2.00", 88200}, {"0.02", 882}, {"0.7", 30870}, {"abc", 0},
        {"  3", 132300}, {"1.5s", 66150}, {"-2", 0}, {".5", 22050}, {"99999999999", INT32_MAX},
        {"0.0000226", 0}, {"0.0000227", 1},
    };
    for (const auto& [text, samples] : typed)
        EXPECT_EQ(ParsePauseSeconds(text), samples) << text;
}

TEST(CDDialogRules, AudioDropRow)
{
    const std::vector<RowSpan> rows = {{20, 40}, {40, 60}, {60, 80}};
    // A row includes its top and excludes its bottom, so 40 belongs to row 1 and 80 to none.
    // Positions at or above 0 pick the first row, yet 5, in the gap before it, gives -1.
    const std::pair<int, int> cases[] = {{30, 0}, {40, 1}, {79, 2}, {80, -1}, {500, -1}, {5, -1}, {0, 0}, {-12, 0}};
    for (const auto& [y, row] : cases)
        EXPECT_EQ(AudioDropRow(y, rows), row) << y;
    EXPECT_EQ(AudioDropRow(10, {}), -1);
    // Just the last extension is removed, so earlier dots stay in the title.
    EXPECT_EQ(TitleFromName("song.final.wav"), "song.final");
    EXPECT_EQ(TitleFromName("song"), "song");
    EXPECT_EQ(TitleFromName(""), "");
}
