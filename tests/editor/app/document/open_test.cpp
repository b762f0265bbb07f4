// Opening files into a document: the formats the filters read, files that
// are refused or fail while decoding (a message, and nothing of the file in
// the document), cancelling, and what the file brings besides samples.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "doc_fixture.h"
#include "fake_filter.h"

namespace doctest {
namespace {

class OpenTest : public DocTest {};

TEST_F(OpenTest, EveryFormatOpensWholeWithAnEmptyHistory)
{
    struct Case {
        const char* file;
        int format;
        int rate;
        int channels;
        // Decides the check below: exact samples for a lossless format, only a minimum length for
        // a lossy one.
        bool lossless;
    };
    const Case cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, true},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, true},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, false},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::size_t frames = 30000;
        const auto samples = Ramp(frames, c.channels);
        // Reported without ending the test, so a libsndfile built without one codec still lets the
        // other formats be checked.
        if (!WriteFile(Path(c.file), c.format, c.rate, c.channels, samples)) {
            ADD_FAILURE() << "libsndfile cannot write " << c.file;
            continue;
        }
        CAudioDoc doc;
        CHintRecorder view;
        doc.AddView(&view);
        ASSERT_TRUE(doc.OnOpenDocument(Path(c.file)));
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(c.rate, doc.GetSampleRate());
        EXPECT_EQ(c.channels, doc.GetChannelCount());
        if (c.lossless) {
            EXPECT_EQ(static_cast<std::int64_t>(frames), doc.GetLength());
            // Comparing floats exactly works because Ramp computes each value just as the engine
            // reads a 16-bit step.
            EXPECT_EQ(samples, ReadAll(doc.m_pAudio));
        } else {
            // Lossy codecs may add priming frames; the audio is all there.
            EXPECT_GE(doc.GetLength(), static_cast<std::int64_t>(frames) * 9 / 10);
        }
        EXPECT_EQ(0u, doc.GetUndoCount());
        EXPECT_FALSE(doc.IsModified());
        // Exactly one hint is expected: opening must not send further updates on the way.
        EXPECT_EQ(std::vector<LPARAM>{HINT_AUDIO_ATTACHED}, view.Numbers());
        // The view is declared after the document and so destroyed before it; without this call
        // the document would be left with a dangling pointer.
        doc.RemoveView(&view);
    }
}

TEST_F(OpenTest, RefusedAndDamagedFilesLeaveNothingOpen)
{
    const auto good = Ramp(40000, 2);
    ASSERT_TRUE(WriteFile(Path("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, good));
    std::ifstream in(Path("whole.flac"), std::ios::binary);
    std::vector<char> flac((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto write = [&](const std::string& name, const std::vector<char>& bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const std::string text = "not audio at all, whatever the name says";
    write("text.wav", {text.begin(), text.end()});
    write("empty.wav", {});
    // The first 200 bytes keep the start of a genuine FLAC file, so unlike text.wav this one
    // begins like real audio and then breaks off.
    write("cut.flac", {flac.begin(), flac.begin() + 200});
    ASSERT_TRUE(WriteFile(Path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, Ramp(1000, 3)));
    // Names from outside that are no files: opening them must not wait
    // for a writer or read without end.
    std::filesystem::remove(Path("fifo.wav"));
    // mkfifo fails on an existing name, as does create_symlink below, so leftovers of an earlier
    // run are removed first. Opening a FIFO for reading normally blocks until a writer appears,
    // which would hang the test.
    ASSERT_EQ(0, ::mkfifo(Path("fifo.wav").c_str(), 0600));
    std::filesystem::remove(Path("zero.wav"));
    // The link leads to a device that yields zero bytes without end, so a reader looking for the
    // end of the file would never finish.
    std::filesystem::create_symlink("/dev/zero", Path("zero.wav"));
    {
        // The block closes the new, empty file before it is resized by name.
        std::ofstream sparse(Path("sparse.wav"), std::ios::binary);
    }
    // Grows the file to 8 GiB without writing any data. The shift is done in uintmax_t because the
    // result does not fit a 32-bit int.
    std::filesystem::resize_file(Path("sparse.wav"), std::uintmax_t{8} << 30);

    struct Case {
        const char* file;
        const char* says; // part of the one message shown
    };
    // The texts are only as long as needed: for cut.flac it is enough that the message names the
    // file, while the FIFO and the device link must be refused for not being regular files.
    const Case cases[] = {
        {"text.wav", "text.wav could not be opened"},
        {"empty.wav", "empty.wav could not be opened"},
        {"three.wav", "three.wav could not be opened"},
        {"cut.flac", "cut.flac"},
        {"missing.wav", "Failed to open document"},
        {"fifo.wav", "Not a regular file"},
        {"zero.wav", "Not a regular file"},
        {"sparse.wav", "sparse.wav could not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The recorder belongs to the whole test, so it is emptied to let the count of 1 below
        // hold for this file alone.
        m_boxes.clear();
        CAudioDoc doc;
        EXPECT_FALSE(doc.OnOpenDocument(Path(c.file)));
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_NE(wxString::npos, m_boxes[0].find(c.says)) << m_boxes[0];
        EXPECT_EQ(0, doc.GetLength());
        EXPECT_TRUE(MarkersOf(doc.m_pAudio).empty());
        EXPECT_EQ(0u, doc.GetUndoCount());
        CComPtr<IAudioSource> leftover;
        // An empty document is not enough: samples decoded before the failure must be gone from
        // the temporary storage as well.
        EXPECT_NE(S_OK, doc.m_pTempStorage->GetSource(&leftover)) << "decoded audio left in the storage";
    }
}

TEST_F(OpenTest, HeaderThatOverstatesTheLengthOpensWhatIsThere)
{
    // An interrupted recording: the data chunk claims more than follows.
    const auto samples = Ramp(3000, 2);
    ASSERT_TRUE(WriteFile(Path("full.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, samples));
    std::ifstream in(Path("full.wav"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view tag = "data";
    const auto data = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) - bytes.begin();
    // Keeps the 8 bytes of chunk tag and size, then 2000 frames of 4 bytes (two channels of 16
    // bits). The size field still claims 3000 frames, or 12000 bytes, while only 8000 follow.
    bytes.resize(static_cast<std::size_t>(data) + 8 + 2000 * 4);
    std::ofstream(Path("interrupted.wav"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    CAudioDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Path("interrupted.wav")));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(2000, doc.GetLength());
    const auto read = ReadAll(doc.m_pAudio);
    // Compares only as many values as were read; the length check above is what pins the number of
    // frames.
    EXPECT_TRUE(std::equal(read.begin(), read.end(), samples.begin()));
}

TEST_F(OpenTest, CancelledOpenLeavesNoHalfDocument)
{
    // The runner aborts right after Start, so the file is made long, 400000 frames, to leave
    // decoding little chance of finishing first.
    ASSERT_TRUE(WriteFile(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Ramp(400000, 2)));
    CancelModalTasks();
    CAudioDoc doc;
    CHintRecorder view;
    doc.AddView(&view);
    EXPECT_FALSE(doc.OnOpenDocument(Path("long.wav")));
    EXPECT_TRUE(m_boxes.empty()) << "a cancel is the user's choice, not an error";
    EXPECT_EQ(0, doc.GetLength());
    // Views must not hear of the attempt at all, not even by the hint that audio was attached.
    EXPECT_TRUE(view.hints.empty());
    CComPtr<IAudioSource> leftover;
    EXPECT_NE(S_OK, doc.m_pTempStorage->GetSource(&leftover));
    doc.RemoveView(&view);
}

TEST_F(OpenTest, FailedDecodingShowsTheJobsReason)
{
    FakeFile file;
    file.samples = Ramp(100, 2);
    file.jobResult = E_OUTOFMEMORY;
    file.failureText = "There is not enough memory. (song.wav)";
    // Each call makes a new filter from the description. The lambda refers to the local file,
    // which is why TearDown clears the finder.
    SetDocumentImportFilterFinder([&](const std::string&) { return CComPtr<IImportFilter>(CFakeImportFilter::Create(file)); });
    // The content does not matter, since the fake supplies the audio, but a file has to exist: a
    // missing one is refused with another message.
    std::ofstream(Path("song.wav")) << "x";
    CAudioDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path("song.wav")));
    ASSERT_EQ(1u, m_boxes.size());
    // The text must be the job's description word for word, with nothing added around it.
    EXPECT_EQ("There is not enough memory. (song.wav)", m_boxes[0]);
    EXPECT_EQ(0, doc.GetLength());
}

TEST_F(OpenTest, TagsTempoAndMarkersComeWithTheFile)
{
    struct Case {
        LONG beats;
        float fileTempo;
        float expected;
    };
    // 4 seconds of audio: 8 beats make 120 bpm whatever the file says; with
    // no beat count the file's tempo stays.
    for (const Case c : {Case{8, 93.0f, 120.0f}, Case{0, 93.0f, 93.0f}}) {
        SCOPED_TRACE(c.beats);
        FakeFile file;
        // The low rate keeps the sums simple: 4000 frames last 4 seconds, and 8 beats in 4 seconds
        // are 2 per second, or 120 per minute.
        file.rate = 1000;
        file.channels = 1;
        file.samples = Ramp(4000, 1);
        file.hasTempo = true;
        // Key and meter differ from the defaults in FakeFile (0 and 4/4), so the checks below
        // cannot pass on untouched defaults.
        file.key = 5;
        file.meterBeats = 3;
        file.meterUnit = 8;
        file.beats = c.beats;
        file.tempo = c.fileTempo;
        file.title = "Title";
        file.artist = "Artist";
        file.album = "Album";
        file.year = "1999";
        file.genre = "Jazz";
        file.labels = {{"verse", 100}, {"chorus", 2500}};
        SetDocumentImportFilterFinder([&](const std::string&) { return CComPtr<IImportFilter>(CFakeImportFilter::Create(file)); });
        std::ofstream(Path("tempo.wav")) << "x";
        CAudioDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Path("tempo.wav")));
        EXPECT_FLOAT_EQ(c.expected, doc.m_fTempo);
        EXPECT_EQ(5, doc.m_nKey);
        EXPECT_EQ(3, doc.m_nMeterBeats);
        EXPECT_EQ(8, doc.m_nMeterUnit);
        EXPECT_EQ(c.beats, doc.m_nBeats);
        EXPECT_EQ("Title", doc.m_strTagTitle);
        EXPECT_EQ("Artist", doc.m_strTagArtist);
        EXPECT_EQ("Album", doc.m_strTagAlbum);
        EXPECT_EQ("1999", doc.m_strTagYear);
        EXPECT_EQ("Jazz", doc.m_strTagGenre);
        // File and document share one rate here, so the positions arrive unscaled; the -1 shows
        // that both are still labels.
        EXPECT_EQ((std::vector<Marker>{{"verse", 100, -1}, {"chorus", 2500, -1}}), MarkersOf(doc.m_pAudio));
        EXPECT_EQ(0u, doc.GetUndoCount());
    }
}

TEST_F(OpenTest, AFileSlowToProbeShowsProgressAndCanBeCancelled)
{
    // The probe of this file takes until the progress display lets it go;
    // the display either waits for it or is cancelled.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        FakeFile file;
        file.samples = Ramp(100, 2);
        // Set by the progress display and awaited by the finder. This works only if the two run on
        // different threads; on a single one the finder would spin forever.
        std::atomic<bool> released{false};
        SetDocumentImportFilterFinder([&](const std::string&) {
            while (!released.load())
                std::this_thread::yield();
            return CComPtr<IImportFilter>(CFakeImportFilter::Create(file));
        });
        int shown = 0;
        // Replaces the fixture's runner for this round. It tells the two tasks apart by Start:
        // true means the decoding job, false means the probe, which is already running.
        auto previous = SetModalTaskRunner([&](IAudioTask& task) -> INT_PTR {
            if (task.Start()) {  // the decoding job, after the probe
                WaitForTaskToStop(task);
                return IDOK;
            }
            ++shown;  // the probe, already under way
            if (cancel)
                task.Abort();
            // Comes after the abort, so the probe cannot finish before the cancel has been asked
            // for.
            released = true;
            // The finder uses released and file, both local to this round, so the probe must have
            // stopped before they go away.
            WaitForTaskToStop(task);
            return cancel ? IDCANCEL : IDOK;
        });
        std::ofstream(Path("slow.wav")) << "x";
        CAudioDoc doc;
        EXPECT_EQ(!cancel, doc.OnOpenDocument(Path("slow.wav")) != FALSE);
        // Puts the fixture's runner back while shown and cancel, which the lambda refers to, still
        // exist. TearDown later restores the runner from before the fixture.
        SetModalTaskRunner(previous);
        // Only the probe counts here, so the decoding job that follows an uncancelled probe does
        // not raise the number.
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(m_boxes.empty()) << "a cancelled open says nothing";
        EXPECT_EQ(cancel ? 0 : 100, doc.GetLength());
    }
}

} // namespace
} // namespace doctest
