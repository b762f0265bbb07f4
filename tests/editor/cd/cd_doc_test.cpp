// The CD project document: tracks from files and from audio in memory,
// reordering, removing, the total length, saving with audio held in memory,
// and the modified flag.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <filesystem>

#include "appdoc/DocumentServices.h"
#include "appdoc/SaveServices.h"
#include "cd_prompts_fixture.h"
#include "cd_test_env.h"
#include "com/com.h"
#include "cdproject/CDProjectDoc.h"
#include "cdproject/CDProjectFile.h"
#include "framework/msgbox.h"

namespace {

// A source that reports a rate of 0.
class CZeroRateSource final : public CComObject<CZeroRateSource, IAudioSource> {
public:
    // Only the rate is wrong in this source: it has 2 channels and 1000 frames, so a refusal can
    // only come from the rate.
    HRESULT Read(AUDIOREADER, SAFEARRAY*) override { return S_FALSE; }
    HRESULT Seek(AUDIOREADER, LONGLONG) override { return S_OK; }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        *rate = 0;
        *channels = 2;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = 1000;
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        *reader = 1;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override { return S_OK; }
};

class CDDocTest : public CDTestBase {
protected:
    void SetUp() override
    {
        // Export jobs run to their end without the progress dialog.
        StartPrompts("doc");
        ASSERT_TRUE(doc.OnNewDocument());
    }
    void TearDown() override
    {
        // A test's runner captures its local variables by reference, so it must not stay installed
        // after that test ends.
        SetSaveDialogRunner({});
        EndPrompts();
    }
    // Tracks named by their lengths, for the reorder and remove tables.
    void AddNamed(int count)
    {
        // Each track's length equals its original position, which lets Order show where every
        // track went. Index -1 appends.
        for (int i = 0; i < count; ++i) {
            CCDTrack t;
            t.m_nLength = i;
            doc.InsertTrack(t, -1);
        }
    }
    std::vector<int> Order() const
    {
        std::vector<int> out;
        for (const CCDTrack& t : doc.m_tracks)
            out.push_back(t.m_nLength);
        return out;
    }

    CCDProjectDoc doc;
};

} // namespace

// Lengths are counted in frames at 44100 Hz whatever the file's rate: 48000 frames at 48000 Hz
// become 44100, and 1 frame at 32000 Hz becomes 1.378, cut to 1. Without a title tag the file name
// serves, minus its last extension only, so "song.final.wav" gives "song.final".
TEST_F(CDDocTest, TracksFromFilesTakeCDLengthNameAndTags)
{
    struct Case {
        const char* file;
        int rate;
        long frames;
        const char* tagTitle;
        const char* tagArtist;
        std::int32_t length;
        const char* title;
        const char* performer;
    } cases[] = {
        {"a48.wav", 48000, 48000, "", "", 44100, "a48", ""},
        {"a22.wav", 22050, 22050, "", "", 44100, "a22", ""},
        {"song.final.wav", 44100, 1000, "", "", 1000, "song.final", ""},
        {"tagged.wav", 44100, 4410, "Real Title", "Ana", 4410, "Real Title", "Ana"},
        {"artist only.wav", 32000, 1, "", "Bo", 1, "artist only", "Bo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        ASSERT_TRUE(WriteWav(path, c.rate, 2, c.frames, c.tagTitle, c.tagArtist));
        ASSERT_TRUE(doc.AddTrackFromFile(path));
        // This reference is good only until the next track is added, since growing the list may
        // move its elements.
        const CCDTrack& t = doc.m_tracks.back();
        EXPECT_EQ(t.m_nLength, c.length);
        EXPECT_EQ(t.m_nPause, 0);
        EXPECT_EQ(t.m_strSource, path);
        // A file track holds just the path; the audio pointer is set only for tracks made from
        // audio in memory.
        EXPECT_FALSE(t.m_pAudio);
        EXPECT_EQ(t.m_indexes[0], -1);
        EXPECT_EQ(t.m_cdText.m_strTitle, c.title);
        EXPECT_EQ(t.m_cdText.m_strPerformer, c.performer);
    }
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetTotalLength(), 44100 + 44100 + 1000 + 4410 + 1);
}

TEST_F(CDDocTest, FilesThatCannotBeOpenedAddNothing)
{
    WriteText(folder + "/text.wav", "not audio at all");
    // Covers a missing file, a file whose content is not audio, and a directory. None may leave a
    // half-made track or set the modified flag.
    for (const std::string& path : {folder + "/missing.wav", folder + "/text.wav", folder})
        EXPECT_FALSE(doc.AddTrackFromFile(path)) << path;
    EXPECT_TRUE(doc.m_tracks.empty());
    EXPECT_FALSE(doc.IsModified());
}

// The cases build on one list. "song" comes first, "take.one" goes in front of it at 0, the
// unnamed one lands between them at 1, and index 99 is past the end, so "last" is appended at 3.
TEST_F(CDDocTest, TracksFromAudioInMemory)
{
    struct Case {
        const char* name;
        LONG rate;
        LONGLONG frames;
        int index;
        std::int32_t length;
        const char* title;
        int position; // where it lands among the tracks
    } cases[] = {
        {"song.wav", 48000, 48000, -1, 44100, "song", 0},
        {"take.one.flac", 22050, 22050, 0, 44100, "take.one", 0},
        {"", 44100, 10, 1, 10, "", 1},
        {"last", 44100, 7, 99, 7, "last", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = MakeAudio(c.rate, 2, c.frames);
        ASSERT_TRUE(doc.InsertAudioTrack(c.name, c.index, audio));
        const CCDTrack& t = doc.m_tracks.at(size_t(c.position));
        EXPECT_EQ(t.m_nLength, c.length);
        EXPECT_EQ(t.m_cdText.m_strTitle, c.title);
        EXPECT_TRUE(t.m_pAudio);
        EXPECT_TRUE(t.m_strSource.empty());
    }
    // A rate of 0 is refused rather than divided by.
    auto silent = CZeroRateSource::Create();
    // The count is taken after the four good cases, so the two refused inserts must leave it at 4.
    const size_t before = doc.m_tracks.size();
    EXPECT_FALSE(doc.InsertAudioTrack("zero", -1, silent));
    EXPECT_FALSE(doc.InsertAudioTrack("none", -1, nullptr));
    EXPECT_EQ(doc.m_tracks.size(), before);
}

// The target is the index the track has afterwards: moving 0 to 2 gives 1, 2, 0, 3, 4. A target
// past the end means the last place, while a source outside the list moves nothing.
TEST_F(CDDocTest, ReorderEndsTheTrackWhereItWasDropped)
{
    struct Case {
        int from, to;
        std::vector<int> order;
    } cases[] = {
        {0, 2, {1, 2, 0, 3, 4}}, {3, 1, {0, 3, 1, 2, 4}}, {2, 2, {0, 1, 2, 3, 4}}, {4, 0, {4, 0, 1, 2, 3}},
        {0, 4, {1, 2, 3, 4, 0}}, {5, 1, {0, 1, 2, 3, 4}}, {-1, 1, {0, 1, 2, 3, 4}}, {1, 9, {0, 2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        doc.m_tracks.clear();
        AddNamed(5);
        // Adding tracks sets the flag, so it is cleared before the move. Afterwards it must be set
        // only if the order really changed.
        doc.SetModifiedFlag(FALSE);
        doc.MoveTrack(c.from, c.to);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(bool(doc.IsModified()), c.order != std::vector<int>({0, 1, 2, 3, 4}));
    }
}

TEST_F(CDDocTest, RemoveTracksAndTotalLength)
{
    AddNamed(5);
    doc.m_tracks[1].m_nPause = 1000; // pauses are not counted
    EXPECT_EQ(doc.GetTotalLength(), 0 + 1 + 2 + 3 + 4);
    // Both indexes refer to the list before the removal. Taking out 1 first and then 3 from the
    // shortened list would drop the track of length 4 and leave 0, 2, 3.
    doc.RemoveTracks({1, 3});
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 4}));
    doc.SetModifiedFlag(FALSE);
    // An empty selection is not an edit, so the flag stays clear.
    doc.RemoveTracks({});
    EXPECT_FALSE(doc.IsModified());
    // An index outside the list is ignored; the last check below still finds the track of length
    // 4.
    doc.RemoveTrack(7);
    EXPECT_EQ(doc.GetTrack(3), nullptr);
    EXPECT_EQ(doc.GetTrack(-1), nullptr);
    EXPECT_EQ(doc.GetTrack(2)->m_nLength, 4);
}

// Audio held only in memory cannot be named in the project file, so saving first has to turn it
// into a file. The three saves here are cancelled, accepted, and then repeated with nothing left
// to ask.
TEST_F(CDDocTest, SavingAskesForAudioInMemoryOnceAndThenNamesTheSavedFile)
{
    const std::string project = folder + "/disc.cdp";
    const std::string audioPath = folder + "/dropped.wav";
    ASSERT_TRUE(doc.InsertAudioTrack("dropped.wav", -1, MakeAudio(44100, 2, 44100)));

    // Cancel in the question: no project file, the track keeps its audio.
    boxAnswer = IDCANCEL;
    EXPECT_FALSE(doc.OnSaveDocument(wxString::FromUTF8(project)));
    EXPECT_FALSE(std::filesystem::exists(project));
    EXPECT_TRUE(doc.m_tracks[0].m_pAudio);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find("The track dropped contains unsaved audio data"), wxNOT_FOUND);

    // OK and a path in the save dialog: the audio file is written and the
    // track becomes a file track of it.
    boxAnswer = IDOK;
    int dialogs = 0;
    // Stands in for the save dialog: returning true accepts the path put into the request.
    SetSaveDialogRunner([&](CSaveDialogRequest& request) {
        ++dialogs;
        request.strPath = wxString::FromUTF8(audioPath);
        return true;
    });
    ASSERT_TRUE(doc.OnSaveDocument(wxString::FromUTF8(project)));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(audioPath));
    EXPECT_FALSE(doc.m_tracks[0].m_pAudio);
    EXPECT_EQ(doc.m_tracks[0].m_strSource, audioPath);
    EXPECT_FALSE(doc.IsModified());

    // The next save asks nothing and the file names the saved audio.
    EXPECT_TRUE(doc.OnSaveDocument(wxString::FromUTF8(project)));
    EXPECT_EQ(dialogs, 1);
    // One question for the cancelled save and one for the accepted save; the third added none.
    EXPECT_EQ(boxes.size(), 2u);
    // Reading with a second document checks what was written to disk, not what the first one still
    // holds in memory.
    CCDProjectDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(wxString::FromUTF8(project)));
    ASSERT_EQ(reopened.m_tracks.size(), 1u);
    EXPECT_EQ(reopened.m_tracks[0].m_strSource, audioPath);
    EXPECT_EQ(reopened.m_tracks[0].m_nLength, 44100);
    EXPECT_EQ(reopened.m_tracks[0].m_cdText.m_strTitle, "dropped");
}

TEST_F(CDDocTest, AFailedWriteKeepsTheOldProjectAndSaysWhy)
{
    const std::string project = folder + "/disc.cdp";
    WriteText(project, "<cdproject><tracklist/></cdproject>");
    AddNamed(2);
    doc.SetModifiedFlag(TRUE);
    // Makes the final rename fail as on a full disk. The old project must survive, so the new
    // content may not be written over it directly. The previous renamer is kept and put back right
    // after the save, because other saves go through the same hook.
    auto previous = SetFileRenamer([](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(doc.OnSaveDocument(wxString::FromUTF8(project)));
    SetFileRenamer(previous);
    EXPECT_EQ(ReadText(project), "<cdproject><tracklist/></cdproject>");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Find("disc.cdp"), wxNOT_FOUND);
    // The changes are not on disk, so the document has to stay modified or closing it could lose
    // them.
    EXPECT_TRUE(doc.IsModified());
    // Through Save the reason is the only message, and the path stays unset.
    previous = SetFileRenamer([](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    });
    // DoSave wraps the same write. It must not add a second message of its own, so the count goes
    // from 1 to 2.
    EXPECT_FALSE(doc.DoSave(wxString::FromUTF8(project)));
    SetFileRenamer(previous);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_TRUE(doc.IsModified());
    // An unreadable project fails to open, says so once and leaves the
    // document alone: damaged text, a FIFO (never waited on), /dev/zero and
    // a sparse 8 GB file (never read whole).
    WriteText(project, "<cdproject><tracklist>");
    ASSERT_EQ(0, ::mkfifo((folder + "/fifo.cdp").c_str(), 0600));
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.cdp");
    std::ofstream(folder + "/sparse.cdp").close();
    // Setting the size leaves a hole instead of data, so the 8 GB file takes almost no disk space.
    std::filesystem::resize_file(folder + "/sparse.cdp", std::uintmax_t{8} << 30);
    const struct {
        std::string path;
        const char* why;
    } unreadable[] = {{project, "not a CD project"},
                      {folder + "/fifo.cdp", "not a regular file"},
                      {folder + "/zero.cdp", "not a regular file"},
                      {folder + "/sparse.cdp", "too large"}};
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.path);
        // Cleared for each case, so exactly one message per failed open can be asserted.
        boxes.clear();
        EXPECT_FALSE(doc.OnOpenDocument(wxString::FromUTF8(u.path)));
        // The two tracks added at the start must survive each failed open, so the document may not
        // be emptied before the file has proved readable.
        EXPECT_EQ(doc.m_tracks.size(), 2u);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].Find(wxString::FromUTF8(u.path)), wxNOT_FOUND) << boxes[0];
        EXPECT_NE(boxes[0].Find("could not be opened"), wxNOT_FOUND) << boxes[0];
        EXPECT_NE(boxes[0].Find(u.why), wxNOT_FOUND) << boxes[0];
    }
}
