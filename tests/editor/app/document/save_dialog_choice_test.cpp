// The save dialog's proposal and the reading of its answer: the name never
// carries a folder, the selected entry is always inside the list, and the
// name and the file type written agree.
#include <gtest/gtest.h>

#include "appdoc/SaveDialogChoice.h"

namespace {

const wxString kFilter = "Wave Files (*.wav)|*.wav;*.wave|MPEG Layer 3 Audio Files (*.mp3)|*.mp3|"
                         "FLAC Files (*.flac)|*.flac||";

TEST(SaveDialogChoice, FilterStringEntries)
{
    const auto entries = ParseSaveFilter(kFilter);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].strText, "Wave Files (*.wav)");
    EXPECT_EQ(entries[0].extensions, (std::vector<wxString>{"wav", "wave"}));
    EXPECT_EQ(FindSaveFilterEntry(entries, "WAVE"), 0);
    EXPECT_EQ(FindSaveFilterEntry(entries, "mp3"), 1);
    EXPECT_EQ(FindSaveFilterEntry(entries, "ogg"), -1);
    EXPECT_EQ(FindSaveFilterEntry(entries, ""), -1);
    EXPECT_TRUE(ParseSaveFilter("|").empty());
}

TEST(SaveDialogChoice, Proposal)
{
    struct Case {
        const char* what;
        wxString path, title;
        int stored;
        wxString folder, name;
        int index;
    };
    const Case cases[] = {
        // The document's own format wins over the type chosen last time.
        {"wav from disk", "/music/song.wav", "song.wav", 1, "/music", "song.wav", 0},
        {"flac from disk", "/music/a.b.flac", "a.b.flac", 0, "/music", "a.b.flac", 2},
        {"upper-case extension", "/music/SONG.MP3", "SONG.MP3", 0, "/music", "SONG.MP3", 1},
        // A format no entry writes: the stored type, held inside the list.
        {"ogg, stored mp3", "/music/x.ogg", "x.ogg", 1, "/music", "x.mp3", 1},
        {"stored index past the end", "/music/x.ogg", "x.ogg", 99, "/music", "x.flac", 2},
        {"negative stored index", "/music/x.ogg", "x.ogg", -4, "/music", "x.wav", 0},
        // A new document starts in the last folder saved to.
        {"untitled", "", "Untitled", 1, "/last", "Untitled.mp3", 1},
    };
    for (const Case& c : cases) {
        const CSaveProposal p = ProposeSave(c.path, c.title, kFilter, c.stored, "/last");
        EXPECT_EQ(p.strFolder, c.folder) << c.what;
        EXPECT_EQ(p.strName, c.name) << c.what;
        EXPECT_EQ(p.nFilterIndex, c.index) << c.what;
        EXPECT_FALSE(p.strName.Contains("/")) << c.what;
    }
    // No export filter at all: the index stays 0 and the name bare.
    const CSaveProposal none = ProposeSave("/m/a.wav", "a.wav", "|", 7, "");
    EXPECT_EQ(none.nFilterIndex, 0);
    EXPECT_EQ(none.strName, "a");
}

TEST(SaveDialogChoice, AnswerNameAndTypeAgree)
{
    struct Case {
        wxString path;
        int chosen;
        wxString written;
        int index;
    };
    const Case cases[] = {
        {"/m/song.wav", 0, "/m/song.wav", 0},
        {"/m/song", 1, "/m/song.mp3", 1},
        // A typed extension of another type chooses that type.
        {"/m/song.mp3", 0, "/m/song.mp3", 1},
        {"/m/song.FLAC", 1, "/m/song.FLAC", 2},
        // An extension no type writes stays (the save reports it).
        {"/m/take.xyz", 2, "/m/take.xyz", 2},
        {"/m/take.", 0, "/m/take.wav", 0},
        {"/m/x", 42, "/m/x.flac", 2},
    };
    for (const Case& c : cases) {
        const CSaveTarget t = ResolveSaveTarget(c.path, kFilter, c.chosen);
        EXPECT_EQ(t.strPath, c.written) << c.path;
        EXPECT_EQ(t.nFilterIndex, c.index) << c.path;
    }
}

TEST(SaveDialogChoice, NameFollowsTheChosenType)
{
    EXPECT_EQ(NameForSaveFilter("music.mp3", kFilter, 0), "music.wav");
    EXPECT_EQ(NameForSaveFilter("music", kFilter, 2), "music.flac");
    EXPECT_EQ(NameForSaveFilter("take.v2", kFilter, 1), "take.v2");
    EXPECT_EQ(NameForSaveFilter("", kFilter, 1), "");
    EXPECT_EQ(NameForSaveFilter("a.wav", kFilter, 9), "a.wav");
}

} // namespace
