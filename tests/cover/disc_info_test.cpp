// Disc information from the editor's hand-over file, and placeholders in texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "doc_test_support.h"
#include "testsupport/test_home.h"

namespace fs = std::filesystem;

namespace {

// Written as the editor writes it: declaration, root, fields, track list.
const char* const kHandOver =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<discinfo>\n"
    "    <field name=\"disctitle\">\xD0\x97\xD0\xB8\xD0\xBC\xD0\xBD\xD0\xB8\xD0\xB9 \xE6\x97\x85</field>\n"
    "    <field name=\"discartist\">Bj\xC3\xB6rk &amp; Friends</field>\n"
    "    <tracklist>\n"
    "        <track>\n"
    "            <title>Caf\xC3\xA9</title>\n"
    "            <artist>Bj\xC3\xB6rk</artist>\n"
    "            <playtime>3m 05s:030</playtime>\n"
    "        </track>\n"
    "        <track>\n"
    "            <title />\n"
    "            <artist></artist>\n"
    "            <playtime>0m 00s:000</playtime>\n"
    "        </track>\n"
    "    </tracklist>\n"
    "</discinfo>\n";

// Gives each test a folder named after it, so that equal file names in different tests do not
// meet, and one recorder that answers in place of the dialogs.
class DiscInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(SvTestHome()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root);
    }

    // Writes the text byte for byte, so broken UTF-8 and line ends reach the parser unchanged. An
    // existing file of that name is replaced, which the loops below use.
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = (root / name).string();
        WriteFileBytes(path, Bytes(text.begin(), text.end()));
        return path;
    }

    fs::path root;
    // The hooks point back to this recorder, so it must outlive the documents. Documents of one
    // test share its counters and answers.
    DocRecorder recorder;
};

TEST_F(DiscInfoTest, HandOverFileFillsFieldsAndTracksOfANewCover)
{
    CPlakoraDoc doc(recorder.Hooks());
    std::string path = Write("New.xml", kHandOver);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(recorder.newCoverShown, 1);  // no canvases yet: the package is chosen first
    // The recorder answers the package question with an untouched CNewCoverChoice, which gives the
    // four canvases of that package.
    EXPECT_EQ(doc.m_canvases.size(), 4u);
    EXPECT_EQ(*doc.m_fields.Lookup("disctitle"),
              "\xD0\x97\xD0\xB8\xD0\xBC\xD0\xBD\xD0\xB8\xD0\xB9 \xE6\x97\x85");
    EXPECT_EQ(*doc.m_fields.Lookup("discartist"), "Bj\xC3\xB6rk & Friends");
    ASSERT_EQ(doc.m_tracks.size(), 2u);
    EXPECT_EQ(doc.m_tracks[0]->m_strTitle, "Caf\xC3\xA9");
    EXPECT_EQ(doc.m_tracks[0]->m_strArtist, "Bj\xC3\xB6rk");
    EXPECT_EQ(doc.m_tracks[0]->m_strPlayTime, "3m 05s:030");
    // The self-closing title element must give an empty string and still count as a track.
    EXPECT_EQ(doc.m_tracks[1]->m_strTitle, "");
    EXPECT_EQ(doc.m_tracks[1]->m_strPlayTime, "0m 00s:000");

    // The hand-over file is not the cover: Save asks for a name.
    EXPECT_EQ(doc.GetPathName(), "");
    // Taking over the fields and tracks is part of opening, so it does not count as a change by
    // the user.
    EXPECT_FALSE(doc.IsModified());
    recorder.savePath = (root / "album.cover").string();
    // The path is empty at this point, so the save has to ask; savePath must be set before the
    // call.
    ASSERT_TRUE(doc.DoFileSave());
    EXPECT_EQ(recorder.savePathAsked, 1);
    EXPECT_EQ(ReadFileBytes(path), Bytes(kHandOver, kHandOver + std::strlen(kHandOver)));

    // A name that would make the cover look like disc information gets ".cover".
    CPlakoraDoc second(recorder.Hooks());
    ASSERT_TRUE(second.OnOpenDocument(path));
    recorder.savePath = (root / "album.xml").string();
    ASSERT_TRUE(second.DoFileSave());
    // Had the name been kept, the next open would take the cover for disc information, because the
    // choice is made by the extension alone.
    EXPECT_EQ(second.GetPathName(), (root / "album.xml.cover").string());
    EXPECT_FALSE(fs::exists(root / "album.xml"));

    // Non-ASCII text survives the cover file too.
    CPlakoraDoc reopened(recorder.Hooks());
    ASSERT_TRUE(reopened.OnOpenDocument((root / "album.cover").string()));
    EXPECT_EQ(reopened.m_fields, doc.m_fields);
    EXPECT_EQ(reopened.m_tracks[0]->m_strTitle, "Caf\xC3\xA9");
}

TEST_F(DiscInfoTest, ImportIntoACoverAddsTracksAndReplacesFields)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    doc.m_fields.SetAt("disctitle", "Old");
    doc.m_fields.SetAt("label", "Kept");
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("First", "", ""));
    // Fields are matched by name: disctitle is in the file and is overwritten, label is not and
    // stays. Tracks go behind the existing one, so 1 + 2 gives 3. The upper-case extension is
    // accepted as well.
    ASSERT_TRUE(doc.ImportDiscInfo(Write("info.XML", kHandOver)));
    EXPECT_EQ(recorder.newCoverShown, 1);  // only the OnNewDocument above
    EXPECT_EQ(*doc.m_fields.Lookup("label"), "Kept");
    EXPECT_NE(*doc.m_fields.Lookup("disctitle"), "Old");
    ASSERT_EQ(doc.m_tracks.size(), 3u);
    EXPECT_EQ(doc.m_tracks[0]->m_strTitle, "First");
    EXPECT_EQ(doc.m_tracks[1]->m_strTitle, "Caf\xC3\xA9");
}

TEST_F(DiscInfoTest, PartsOfTheFileAreReadAsFarAsTheyExist)
{
    struct Case {
        const char* what;
        const char* xml;
        std::size_t fields;
        std::size_t tracks;
    };
    // Each of these counts as a successful read, even when nothing is found. A field without a
    // name is dropped, while one without content is kept as an empty string. In the last case the
    // note stands before the first track and is skipped; the track and the song after it make 2.
    const Case cases[] = {
        {"no discinfo", "<other><field name=\"disctitle\">x</field></other>", 0, 0},
        {"field without a name", "<discinfo><field>x</field><field name=\"extra\"/></discinfo>", 1, 0},
        {"empty track list", "<discinfo><tracklist/></discinfo>", 0, 0},
        {"later siblings of the first track count whatever their name",
         "<discinfo><tracklist><note/><track/><song><title>S</title></song></tracklist></discinfo>", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlakoraDoc doc(recorder.Hooks());
        ASSERT_TRUE(doc.ImportDiscInfo(Write("case.xml", c.xml)));
        EXPECT_EQ(doc.m_fields.GetCount(), c.fields);
        EXPECT_EQ(doc.m_tracks.size(), c.tracks);
    }
    // These checks pick their cases by position, so the table above must keep its order.
    CPlakoraDoc doc(recorder.Hooks());
    doc.ImportDiscInfo(Write("song.xml", cases[3].xml));
    EXPECT_EQ(doc.m_tracks[1]->m_strTitle, "S");
    CPlakoraDoc named(recorder.Hooks());
    named.ImportDiscInfo(Write("named.xml", cases[1].xml));
    ASSERT_NE(named.m_fields.Lookup("extra"), nullptr);
    EXPECT_EQ(*named.m_fields.Lookup("extra"), "");
}

TEST_F(DiscInfoTest, UnreadableFileFailsBeforeAnythingChanges)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.OnNewDocument();
    doc.m_fields.SetAt("disctitle", "Mine");
    doc.SetPathName((root / "mine.cover").string());
    // The saved bytes serve as a snapshot of the document: if they are equal after a refused file,
    // no stored field, track or canvas has changed.
    Bytes before = SaveToBytes(doc);
    // A closing tag that does not match, an empty file and text without a root element.
    for (const char* text : {"<discinfo><field name=\"disctitle\">x</discinfo>", "", "plain text"}) {
        SCOPED_TRACE(text);
        // Cleared for each text, so the count of 1 below means one message per refusal.
        recorder.errors.clear();
        EXPECT_FALSE(doc.OnOpenDocument(Write("bad.xml", text)));
        EXPECT_EQ(recorder.errors.size(), 1u);
        EXPECT_EQ(SaveToBytes(doc), before);
        EXPECT_EQ(doc.GetPathName(), (root / "mine.cover").string());
    }
    EXPECT_FALSE(doc.OnOpenDocument((root / "missing.xml").string()));
    // The one showing comes from OnNewDocument, so a failed read must end before the package is
    // asked for.
    EXPECT_EQ(recorder.newCoverShown, 1);
}

TEST_F(DiscInfoTest, FilesThatWouldOverrunOrExhaustTheParserAreRefused)
{
    // This file is well formed, so only its depth can be the ground for refusal: a parser that
    // calls itself for each level could run out of stack.
    std::string deep = "<discinfo>";
    for (int i = 0; i < 40000; ++i) deep += "<x>";
    for (int i = 0; i < 40000; ++i) deep += "</x>";
    deep += "</discinfo>";
    // Ends after the first byte of a two-byte character, with its elements still open. A decoder
    // that trusts the lead byte would read past the end.
    const std::string cut = "<discinfo><field name=\"disctitle\">Caf\xC3";
    // Larger than any disc's information: refused without being read whole.
    const std::string huge = "<discinfo><field name=\"disctitle\">" + std::string(5u << 20, 'a') + "</field></discinfo>";
    const struct {
        const char* name;
        const std::string* text;
    } cases[] = {{"40,000 levels", &deep}, {"cut-off UTF-8", &cut}, {"5 MiB", &huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPlakoraDoc doc(recorder.Hooks());
        recorder.errors.clear();
        EXPECT_FALSE(doc.OnOpenDocument(Write("hostile.xml", *c.text)));
        EXPECT_EQ(recorder.errors.size(), 1u);
        EXPECT_TRUE(doc.m_tracks.empty());
    }
}

TEST_F(DiscInfoTest, OnlyTheXmlExtensionMeansDiscInformation)
{
    struct Case {
        const char* path;
        bool discInfo;
    };
    // The extension of the last path component decides, in upper or lower case. A folder named
    // covers.xml does not count, and a file named just .xml has no extension.
    const Case cases[] = {
        {"/tmp/Sonavelle/New.xml", true}, {"/tmp/NEW.XML", true}, {"a.Xml", true},
        {"/music/best.xml.cover", false}, {"/covers.xml/album.cover", false}, {"/tmp/xml", false},
        {"/tmp/.xml", false}, {"album.cover", false}, {"notes.xmlx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPlakoraDoc::IsDiscInfoPath(c.path), c.discInfo) << c.path;
}

TEST_F(DiscInfoTest, PlaceholdersExpandFromFieldsAndTrackLists)
{
    CPlakoraDoc doc(recorder.Hooks());
    doc.m_fields.SetAt("disctitle", "Blue");
    doc.m_fields.SetAt("evil", "<disctitle>");
    struct Case {
        const char* text;
        const char* expanded;
    };
    // What cannot be resolved stays as written: an unknown name, a bracket that is not closed, an
    // empty pair. The track lists also stay, because no track exists and no list has been stored
    // yet.
    const Case withoutTracks[] = {
        {"<disctitle> - <discartist>", "Blue - <discartist>"},
        {"a < b and c", "a < b and c"},
        {"x <disctitle", "x <disctitle"},
        {"<>", "<>"},
        {"<evil>", "<disctitle>"},  // values are not expanded again
        {"<tracktitles>", "<tracktitles>"},
        {"", ""},
    };
    for (const Case& c : withoutTracks)
        EXPECT_EQ(doc.ExpandPlaceholders(c.text), c.expanded) << c.text;

    doc.m_fields.SetAt("discartist", "Miles");
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("So What", "A", "9m 22s:000"));
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("Freddie", "B", "9m 46s:000"));
    doc.m_tracks.push_back(std::make_unique<CTrackInfo>("Blue", "C", "5m 37s:000"));
    // Each list has one line per track, with a line end after the last one too. Expanding them
    // also stores them as fields, which the end of this test needs.
    const Case withTracks[] = {
        {"<disctitle> - <discartist>", "Blue - Miles"},
        {"<tracknumbers>", "1.\n2.\n3.\n"},
        {"<tracktitles>", "So What\nFreddie\nBlue\n"},
        {"<trackartists>|<trackplaytimes>", "A\nB\nC\n|9m 22s:000\n9m 46s:000\n5m 37s:000\n"},
    };
    for (const Case& c : withTracks)
        EXPECT_EQ(doc.ExpandPlaceholders(c.text), c.expanded) << c.text;

    // Without tracks the lists last built stay, and they are saved as fields.
    doc.m_tracks.clear();
    // The title list now comes from the field stored by the loop above. Building a list directly
    // gives an empty string without tracks, and the stored fields remain.
    EXPECT_EQ(doc.ExpandPlaceholders("<tracktitles>"), "So What\nFreddie\nBlue\n");
    EXPECT_EQ(doc.BuildTrackList(1), "");
    EXPECT_NE(doc.m_fields.Lookup("trackplaytimes"), nullptr);
}

} // namespace
