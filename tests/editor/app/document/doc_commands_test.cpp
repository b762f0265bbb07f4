// The document's commands: normalize and noise analysis through the task
// machinery, interpolation with a stand-in click filter, the loop
// cross-fade, track detection and marking, and writing regions to files.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <set>

#include "appdoc/DocCommandServices.h"
#include "appdoc/SaveServices.h"
#include "appdoc/TrackSplitting.h"
#include "com/class_factory.h"
#include "com/com.h"
#include "common/EngineEffects.h"
#include "testsupport/transform_stub.h"
#include "doc_fixture.h"
#include "win32/profile.h"
#include "win32/safearray.h"

namespace doctest {
namespace {

// The click filter's interpolation as a straight line from the frame before
// the gap to the frame after it (the gap's ends when the block has none).
class CLineInterpolator final : public CComObject<CLineInterpolator, CAudioTransformStub, IInterpolator> {
public:
    HRESULT Process(SAFEARRAY*, SAFEARRAY** output) override
    {
        *output = nullptr;
        return S_OK;
    }
    HRESULT Flush(SAFEARRAY** r) override
    {
        *r = nullptr;
        return S_OK;
    }
    HRESULT Reset() override { return S_OK; }
    // Only the channel count matters here. It turns the block's sample count into frames, so it
    // has to be set before Interpolate; until then the block is taken as mono.
    HRESULT SetFormat(LONG, SHORT channels) override
    {
        m_nChannels = channels;
        return S_OK;
    }
    // Works in place on interleaved samples. The gap is [start, end) in frames relative to the
    // block, and bit c of the mask selects channel c, so mask 1 changes only the first channel.
    HRESULT Interpolate(SAFEARRAY* block, LONG start, LONG end, DWORD mask) override
    {
        const LONG frames = LONG(SafeArrayGetTotalCount(block)) / m_nChannels;
        // Checked before the array is locked, so this early return leaves no lock behind.
        if (start < 0 || end <= start || end > frames)
            return E_INVALIDARG;
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        auto* f = static_cast<float*>(data);
        for (int c = 0; c < m_nChannels; ++c) {
            if (!(mask >> c & 1u))
                continue;
            // Both anchors are read before the loop overwrites the gap, which matters at a block
            // edge, where an anchor is itself a frame of the gap.
            const float a = start > 0 ? f[(start - 1) * m_nChannels + c] : f[start * m_nChannels + c];
            const float b = end < frames ? f[end * m_nChannels + c] : f[(end - 1) * m_nChannels + c];
            // A gap of n frames is crossed in n + 1 steps, so its first frame is already one step
            // away from a and its last still one step short of b. A gap of 100 frames has 101
            // steps.
            for (LONG i = start; i < end; ++i)
                f[i * m_nChannels + c] = a + (b - a) * float(i - start + 1) / float(end - start + 1);
        }
        SafeArrayUnaccessData(block);
        ++calls;
        lastStart = start;
        lastEnd = end;
        lastFrames = frames;
        return S_OK;
    }
    // Static because the class factory makes the instances and the test holds no pointer to them.
    // The values stay from the latest call until another replaces them.
    static inline int calls = 0;
    static inline LONG lastStart = 0, lastEnd = 0, lastFrames = 0;

private:
    int m_nChannels = 1;
};

class DocCommandsTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        // Written after the base set-up, so that nothing done there can override it; the noise
        // tests then run with no dialog to answer.
        WriteProfileInt("General", "ShowNoiseAnalysisDialog", 0);
    }
    void TearDown() override
    {
        // The registration is global to the process. The interpolation test starts by expecting no
        // click filter, so one left behind by another test would break it.
        CoRevokeClassFactory(CLSID_ClickFilter);
        DocTest::TearDown();
    }
    static void RegisterLine()
    {
        ASSERT_EQ(S_OK, CoRegisterClassFactory(CLSID_ClickFilter, CComClassFactory<CLineInterpolator>::Create()));
    }
    // Waiting only lets the work stop; it is PollTask that reports completion to the document, so
    // tests call this before reading results or starting the next task.
    static void Complete(CAudioDoc& doc)
    {
        // A fatal failure leaves only this helper, and the calling test goes on.
        ASSERT_NE(nullptr, doc.GetTask());
        WaitForTaskToStop(*doc.GetTask());
        EXPECT_EQ(CAudioDoc::TaskPoll::Completed, doc.PollTask());
    }
    // The names come back oldest first, as the Normalize and Reversing check below relies on.
    static std::vector<std::string> UndoNames(CAudioDoc& doc)
    {
        CStringList names;
        doc.GetUndoNames(names);
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back(n.utf8_string());
        return out;
    }
};

TEST_F(DocCommandsTest, NormalizeAndReverseRunAsTasksOfTheDocument)
{
    std::vector<float> s = Ramp(3000, 2);
    for (auto& v : s)
        v *= 0.25f;
    CAudioDoc doc;
    Fill(doc, s, 8000, 2);
    // The peak is taken over both channels of the first 2000 frames only, the range to be
    // normalized. One gain, 0.5 / peak, then applies to both channels.
    float peak = 0.0f;
    for (std::size_t i = 0; i < 2 * 2000; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    // The first argument is a channel mask, 3 for both, and 0.5 is the level the peak has to
    // reach.
    ASSERT_TRUE(doc.StartNormalize(3, CSection(0, 2000), 0.5f, false));
    // Both refusals are checked before Complete, while the document still holds its first task.
    EXPECT_FALSE(doc.StartNormalize(3, CSection(0, 2000), 0.5f, false)) << "one task at a time";
    EXPECT_FALSE(doc.Interpolate(CSection(10, 20), 3)) << "nothing else changes the audio meanwhile";
    Complete(doc);
    const std::vector<float> result = ReadAll(doc.m_pAudio);
    float after = 0.0f;
    for (std::size_t i = 0; i < 2 * 2000; ++i)
        after = std::max(after, std::fabs(result[i]));
    EXPECT_NEAR(0.5, after, 1e-6);
    // Sample 100 is frame 50 of the first channel; it must be scaled by the exact gain and not
    // merely stay under the peak.
    EXPECT_FLOAT_EQ(s[100] * (0.5f / peak), result[100]);
    EXPECT_EQ(s[2 * 2500], result[2 * 2500]) << "outside the range";
    // Only one channel and ten frames, but still a task and an undo step of its own.
    ASSERT_TRUE(doc.Reverse(CSection(0, 10), 1));
    Complete(doc);
    EXPECT_EQ((std::vector<std::string>{"Normalize", "Reversing"}), UndoNames(doc));
}

TEST_F(DocCommandsTest, NoiseAnalysisLeavesItsProfileInTheDocument)
{
    CAudioDoc doc;
    Fill(doc, Ramp(20000, 2), 8000, 2);
    ASSERT_TRUE(doc.AnalyzeNoise(CSection(0, 20000), 3, false));
    Complete(doc);
    ASSERT_FALSE(doc.m_noiseProfile.IsNull());
    EXPECT_EQ(1025u, doc.m_noiseProfile.GetCount());
    EXPECT_TRUE(UndoNames(doc).empty()) << "the audio is not touched";
    // An empty section leaves the profile the document has.
    SAFEARRAY* before = doc.m_noiseProfile.GetArray();
    // An empty section is no error: the task starts and completes, but stores nothing.
    ASSERT_TRUE(doc.AnalyzeNoise(CSection(500, 500), 3, false));
    Complete(doc);
    EXPECT_EQ(before, doc.m_noiseProfile.GetArray());
}

TEST_F(DocCommandsTest, InterpolationRewritesItsWindowAsOneStep)
{
    CAudioDoc doc;
    const std::vector<float> original = Ramp(4000, 2);
    Fill(doc, original, 44100, 2);
    // The label lies inside the gap and the region spans the whole window. Both must come through
    // the replacement of the audio unmoved.
    AddLabel(doc.m_pAudio, "Click", 1050);
    AddRegion(doc.m_pAudio, "Take", 500, 2000);
    const auto markers = MarkersOf(doc.m_pAudio);
    EXPECT_FALSE(CAudioDoc::CanInterpolate());
    // Refused as a whole: the next check finds the audio as it was.
    EXPECT_FALSE(doc.Interpolate(CSection(1000, 1100), 3)) << "without the click filter";
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));

    RegisterLine();
    EXPECT_TRUE(CAudioDoc::CanInterpolate());
    // The window adds 4.5 gap lengths on either side, so the 100 frames at 1000 get 450 before and
    // after: [550, 1550). The filter counts from the window's start and sees the gap at 450 to
    // 550.
    ASSERT_TRUE(doc.Interpolate(CSection(1000, 1100), 1));
    EXPECT_EQ(450, CLineInterpolator::lastStart);
    EXPECT_EQ(550, CLineInterpolator::lastEnd);
    EXPECT_EQ(1000, CLineInterpolator::lastFrames) << "the window [550, 1550)";
    EXPECT_EQ((std::vector<std::string>{"Interpolate"}), UndoNames(doc));
    EXPECT_EQ(markers, MarkersOf(doc.m_pAudio));
    const std::vector<float> result = ReadAll(doc.m_pAudio);
    ASSERT_EQ(original.size(), result.size());
    // Exact equality, not nearness: the frames around the gap pass through the filter as well but
    // must return bit for bit. In the gap only channel 0 may differ.
    for (std::size_t f = 0; f < 4000; ++f) {
        const bool gap = f >= 1000 && f < 1100;
        if (!gap) {
            ASSERT_EQ(original[2 * f], result[2 * f]) << f;
        }
        ASSERT_EQ(original[2 * f + 1], result[2 * f + 1]) << "channel 1 is not selected, frame " << f;
    }
    // The anchors are the last frame before the gap and the first after it. Frame 1049 is the
    // fiftieth of the gap, so it lies 50 of 101 steps along the line.
    const float a = original[2 * 999], b = original[2 * 1100];
    EXPECT_NEAR(a + (b - a) * 50.0f / 101.0f, result[2 * 1049], 1e-6);

    // At either end the window is cut to the audio; the length stays.
    struct Case {
        std::int64_t s, e;
        LONG start, end, frames;
    };
    // A gap of 40 frames wants 180 on each side; at frame 0 only those after it exist, giving 220.
    // Ten frames at the end want 45 and get them only in front, giving 55. The 100 at the end give
    // 450 + 100 = 550.
    for (const Case& c : {Case{0, 40, 0, 40, 220}, Case{3990, 4000, 45, 55, 55}, Case{3900, 4000, 450, 550, 550}}) {
        SCOPED_TRACE(c.s);
        ASSERT_TRUE(doc.Interpolate(CSection(c.s, c.e), 3));
        EXPECT_EQ(c.start, CLineInterpolator::lastStart);
        EXPECT_EQ(c.end, CLineInterpolator::lastEnd);
        EXPECT_EQ(c.frames, CLineInterpolator::lastFrames);
        EXPECT_EQ(4000, doc.GetLength());
    }
    // An empty section, one that runs past the end and one that starts before 0 are refused, not
    // cut to fit.
    for (const CSection& bad : {CSection(10, 10), CSection(3990, 4010), CSection(-5, 5)})
        EXPECT_FALSE(doc.Interpolate(bad, 3));
    // Four steps are the first interpolation and the three at the ends. Had a refused call
    // recorded a step, going back four would not reach the original.
    EXPECT_TRUE(doc.UndoRedo(-4));
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
}

TEST_F(DocCommandsTest, LoopCrossFades)
{
    struct Length {
        std::int64_t s, e, n;
        int percent;
        std::int64_t h;
    };
    // The length is a percentage of the loop, limited by the audio before its start and after its
    // end. 10% of 50000 is 5000, but only 1000 frames precede the start. 50% of 400 is 200, but
    // only 20 follow the end. A loop ending with the audio, or a reversed one, gives 0.
    for (const Length& c : {Length{44100, 88200, 200000, 10, 4410}, Length{1000, 51000, 200000, 10, 1000},
                            Length{1000, 5000, 5000, 10, 0}, Length{100, 500, 520, 50, 20}, Length{5, 4, 100, 10, 0}})
        EXPECT_EQ(c.h, CrossfadeLength(c.s, c.e, c.n, c.percent)) << c.s << ".." << c.e;

    // h = 4, one channel: the fades at x = 0, 1/4, 1/2, 3/4.
    const float a[] = {1, 1, 1, 1}, b[] = {2, 2, 2, 2};
    for (bool equalPower : {false, true}) {
        // Made anew for each curve, because the function overwrites c and d with the result.
        float c[] = {10, 10, 10, 10}, d[] = {20, 20, 20, 20};
        CrossfadeBlocks(a, b, c, d, 4, 1, equalPower);
        for (int i = 0; i < 4; ++i) {
            // x starts at 0 and stops one step short of 1. At i = 1 the linear curve gives c = 1 *
            // 0.25 + 10 * 0.75 = 7.75 and d = 20 * 0.25 + 2 * 0.75 = 6.5.
            const double x = i / 4.0;
            // With square roots the squares of the two gains add up to 1, which is what keeps the
            // power even; the linear gains add up to 1 themselves.
            const double fx = equalPower ? std::sqrt(x) : x, f1 = equalPower ? std::sqrt(1 - x) : 1 - x;
            EXPECT_NEAR(1 * fx + 10 * f1, c[i], 1e-5) << i;
            EXPECT_NEAR(20 * fx + 2 * f1, d[i], 1e-5) << i;
        }
    }

    CAudioDoc doc;
    const std::vector<float> original = Ramp(1000, 1);
    Fill(doc, original, 8000, 1);
    // Markers in, at the edges of and across the rewritten stretch [560, 640).
    AddLabel(doc.m_pAudio, "Inside", 590);
    AddLabel(doc.m_pAudio, "Edge", 560);
    AddRegion(doc.m_pAudio, "Across", 600, 100);
    const auto markers = MarkersOf(doc.m_pAudio);
    // 10% of the 400 frames is 40, so the 40 frames on each side of the loop's end at 600 are
    // rewritten.
    ASSERT_TRUE(doc.CrossfadeLoop(10, false, CSection(200, 600)));
    EXPECT_EQ(markers, MarkersOf(doc.m_pAudio));
    const std::vector<float> result = ReadAll(doc.m_pAudio);
    ASSERT_EQ(original.size(), result.size());
    for (int i = 0; i < 40; ++i) {
        const float x = float(i) / 40.0f;
        // Up to the end, the sound fades into what precedes the loop's start, so the jump from 599
        // back to 200 continues smoothly.
        EXPECT_NEAR(original[std::size_t(160 + i)] * x + original[std::size_t(560 + i)] * (1 - x), result[std::size_t(560 + i)], 1e-6);
        // Past the end, the sound begins as the loop's opening frames and returns to its own
        // course, so playback that leaves the loop has no break either.
        EXPECT_NEAR(original[std::size_t(600 + i)] * x + original[std::size_t(200 + i)] * (1 - x), result[std::size_t(600 + i)], 1e-6);
    }
    // The nearest frames on either side of [560, 640) must be untouched.
    EXPECT_EQ(original[559], result[559]);
    EXPECT_EQ(original[640], result[640]);
    EXPECT_FALSE(doc.CrossfadeLoop(10, true, CSection(500, 1000))) << "a loop at the end gets no fade";
}

TEST(TrackFinder, FindsTracksInBlockLevels)
{
    // Levels as text: '#' loud, '.' quiet; minimum pause 3 blocks, minimum
    // track 4 blocks. The first quiet block after a track is not counted as
    // pause, so a track ends one block after its last loud one.
    struct Case {
        const char* name;
        const char* levels;
        std::vector<CSection> tracks;
    };
    // In the case of four quiet blocks the first is not counted and the remaining three meet the
    // minimum, so the tracks split; with three quiet blocks only two count and they join. A piece
    // of two loud blocks is too short to stand alone, so it stays open and runs into the next,
    // from 2 to 16.
    for (const Case& c : {
             Case{"two tracks", "..######.....#####..", {CSection(2, 9), CSection(13, 19)}},
             Case{"a short pause joins", "..#####..#####..", {CSection(2, 15)}},
             Case{"a short piece joins the next", "..##.....######....", {CSection(2, 16)}},
             Case{"silence only", "........", {}},
             Case{"too short overall", "..##..", {}},
             Case{"loud from the start to the end", "########", {CSection(0, 8)}},
             Case{"the first quiet block is not counted", "#####....#####", {CSection(0, 6), CSection(9, 14)}},
             Case{"a pause one block short joins", "#####...#####", {CSection(0, 13)}},
         }) {
        SCOPED_TRACE(c.name);
        // A finder gathers state block by block, so each case needs a fresh one.
        CTrackFinder finder(3, 4, 0.01f);
        for (const char* p = c.levels; *p; ++p)
            finder.Feed(*p == '#' ? 0.5f : 0.001f);
        std::vector<CSection> found;
        // A track still open after the last block is closed only here, as in the case that is loud
        // to the end.
        finder.Finish(found);
        EXPECT_EQ(c.tracks, found);
    }
    // The threshold itself counts as loud.
    CTrackFinder edge(0, 1, 0.01f);
    edge.Feed(0.01f);
    std::vector<CSection> found;
    edge.Finish(found);
    EXPECT_EQ(1u, found.size());
    // A block is a hundredth of the rate, but not as short as 8 frames: at 800 Hz it has 10.
    EXPECT_EQ(441, TrackBlockFrames(44100));
    EXPECT_EQ(10, TrackBlockFrames(800));
}

// Two loud passages of `seconds` s with `gap` s of silence between them, after
// one second of silence and before another, at 4 kHz mono.
std::vector<float> TwoPassages(double seconds, double gap)
{
    constexpr int rate = 4000;
    const auto loud = std::size_t(seconds * rate), quiet = std::size_t(gap * rate);
    // Everything starts as silence and the loop fills in the two passages. For 40 s and a gap of 3
    // s that is 4000 + 160000 + 12000 + 160000 + 4000 samples.
    std::vector<float> s(rate + loud + quiet + loud + rate, 0.0f);
    for (std::size_t i = 0; i < loud; ++i) {
        s[rate + i] = 0.5f * float(std::sin(double(i) * 0.3));
        s[rate + loud + quiet + i] = 0.5f * float(std::sin(double(i) * 0.3));
    }
    return s;
}

TEST_F(DocCommandsTest, TracksAreFoundAndMarkedAsOneStep)
{
    CAudioDoc doc;
    Fill(doc, TwoPassages(40, 3), 4000, 1);
    AddLabel(doc.m_pAudio, "Old", 100);
    std::list<CSection> tracks;
    // The arguments are the minimum pause and minimum track in seconds, then the threshold. The 3
    // s gap exceeds 2 s and the 40 s passages exceed 30 s, so both passages count as tracks.
    doc.DetectTracks(tracks, 2.0f, 30.0f, 0.01f);
    ASSERT_EQ(2u, tracks.size());
    // Frame 4000 falls on a block boundary and is met exactly. The other edges may be one block
    // off, which is 40 frames at this rate.
    EXPECT_EQ(4000, tracks.front().m_nStart);
    EXPECT_NEAR(4000 + 160000, tracks.front().m_nEnd, 40);
    EXPECT_NEAR(4000 + 160000 + 12000, tracks.back().m_nStart, 40);
    // Takes the tracks out of the list and replaces the markers the document had, so the old label
    // is gone until the undo.
    doc.SetTrackRegions(tracks);
    EXPECT_TRUE(tracks.empty());
    const auto marked = MarkersOf(doc.m_pAudio);
    ASSERT_EQ(2u, marked.size());
    EXPECT_EQ("Track1", marked[0].name);
    EXPECT_EQ("Track2", marked[1].name);
    EXPECT_EQ((std::vector<std::string>{"Automatic Track Splitting"}), UndoNames(doc));
    EXPECT_TRUE(doc.HasRegions());
    EXPECT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ((std::vector<Marker>{{"Old", 100, -1}}), MarkersOf(doc.m_pAudio)) << "one undo restores the label";

    CAudioDoc joined;
    Fill(joined, TwoPassages(40, 1), 4000, 1);
    std::list<CSection> one;
    joined.DetectTracks(one, 2.0f, 30.0f, 0.01f);
    EXPECT_EQ(1u, one.size()) << "a pause of 1 s joins the passages";

    // From here on modal tasks end as cancelled. The same audio gave two tracks above, so an empty
    // list can only come from the cancelling.
    CancelModalTasks();
    std::list<CSection> none;
    doc.DetectTracks(none, 2.0f, 30.0f, 0.01f);
    EXPECT_TRUE(none.empty()) << "cancelled";
}

TEST(RegionFiles, NamesStayInsideTheFolder)
{
    struct Case {
        const char* name;
        int number;
        const char* safe;
    };
    // Separators and dot pieces are removed, so "../x" becomes "x". A name with nothing usable
    // left falls back to "Region" and its number, while text beyond ASCII is kept byte for byte.
    for (const Case& c : {Case{"Intro", 1, "Intro"}, Case{"../x", 2, "x"}, Case{"a/b", 3, "ab"},
                          Case{"\x01", 4, "Region4"}, Case{"..", 5, "Region5"}, Case{"a\\..\\..\\b", 6, "ab"},
                          Case{" . ", 7, "Region7"}, Case{"Caf\xc3\xa9 \xe2\x80\x93 Live", 8, "Caf\xc3\xa9 \xe2\x80\x93 Live"}}) {
        SCOPED_TRACE(c.number);
        const std::string safe = SafeRegionName(c.name, c.number);
        EXPECT_EQ(c.safe, safe);
        // An empty function for the last argument means that no name is checked for being taken.
        const std::string path = RegionFilePath("/music/out", "Song - ", safe, "wav", {});
        EXPECT_EQ("/music/out/Song - " + std::string(c.safe) + ".wav", path);
        EXPECT_EQ(std::filesystem::path(path).parent_path(), "/music/out");
    }
    // The plain name and _2 are taken, so the search goes on to _3. The folder's closing slash
    // must not be doubled.
    std::set<std::string> taken = {"/f/Song - Intro.wav", "/f/Song - Intro_2.wav"};
    EXPECT_EQ("/f/Song - Intro_3.wav",
              RegionFilePath("/f/", "Song - ", "Intro", "wav", [&](const std::string& p) { return taken.count(p) > 0; }));
    EXPECT_EQ("/f/ab.wav", RegionFilePath("/f", "a/", "b", "wav", {})) << "nor can a prefix leave the folder";
    EXPECT_EQ("/f/b.wav", RegionFilePath("/f", "../", "b", "wav", {}));
}

TEST_F(DocCommandsTest, RegionsAreWrittenToFilesOfTheirOwn)
{
    CAudioDoc doc;
    const std::vector<float> samples = Ramp(8000, 1);
    Fill(doc, samples, 8000, 1);
    // Two regions share a name, one tries to climb out of the folder, and the label has no length,
    // so three files are expected from four markers.
    AddRegion(doc.m_pAudio, "Intro", 1000, 500);
    AddLabel(doc.m_pAudio, "Mark", 2000);
    AddRegion(doc.m_pAudio, "Intro", 3000, 200);
    AddRegion(doc.m_pAudio, "../escape", 4000, 100);
    const std::string folder = Path("regions");
    std::filesystem::create_directories(folder);
    // A file of the first name is already there.
    std::ofstream(folder + "/Song - Intro.wav") << "keep";
    // The dialog's filter writes every file, with the dialog's settings.
    CComPtr<IExportFilter> filter = FindDocumentExportFilter("wav");
    ASSERT_TRUE(filter);
    // The depth is set on the filter alone and not passed to SaveRegions, so finding 24 in the
    // files proves that this very object wrote them.
    ASSERT_EQ(S_OK, filter->SetBitsPerSample(24));
    EXPECT_EQ(3, doc.SaveRegions(wxString::FromUTF8(folder), "Song - ", "wav", filter));
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.insert(e.path().filename().string());
    // The existing file counts as taken, so the two Intro regions move on to _2 and _3.
    EXPECT_EQ((std::set<std::string>{"Song - Intro.wav", "Song - Intro_2.wav", "Song - Intro_3.wav", "Song - escape.wav"}),
              files);
    CAudioDoc second;
    // The second Intro, the 200 frames from 3000, read back through the document's own opening
    // code.
    ASSERT_TRUE(second.OnOpenDocument(wxString::FromUTF8(folder + "/Song - Intro_3.wav")));
    const std::vector<float> read = ReadAll(second.m_pAudio);
    ASSERT_EQ(200u, read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        ASSERT_NEAR(samples[3000 + i], read[i], 1.0 / 32768) << i;
    // Every written file is opened, since a filter that kept its depth for the first file only
    // would pass a single check.
    for (const char* name : {"Song - Intro_2.wav", "Song - Intro_3.wav", "Song - escape.wav"}) {
        SHORT bits = 0;
        CAudioDoc each;
        ASSERT_TRUE(each.OnOpenDocument(wxString::FromUTF8(folder + "/" + name)));
        each.m_pAudio->GetBitsPerSample(&bits);
        EXPECT_EQ(24, bits) << name;
    }
    // Nothing outside the folder.
    EXPECT_FALSE(std::filesystem::exists(Path("escape.wav")));
    EXPECT_FALSE(std::filesystem::exists(Path("Song - escape.wav")));
}

TEST_F(DocCommandsTest, TrackWindowsGoThroughTheOpener)
{
    std::vector<wxString> titles;
    // The opener is global and this one refers to a local vector, so the previous one is kept and
    // put back before the vector goes.
    auto previous = SetAudioObjectOpener([&](IUnknown* audio, const wxString& title) {
        titles.push_back(title);
        return audio != nullptr;
    });
    CComPtr<IAudioData> data;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, data));
    EXPECT_TRUE(OpenAudioObjectWindow(data, "Track1"));
    SetAudioObjectOpener(previous);
    EXPECT_EQ(std::vector<wxString>{"Track1"}, titles);
    // The opener that was put back is none at all, so the call reports failure and the list of
    // titles does not grow.
    EXPECT_FALSE(OpenAudioObjectWindow(data, "Track2")) << "no opener, no window";
}

} // namespace
} // namespace doctest

namespace doctest {
namespace {

TEST_F(DocCommandsTest, ConversionCarriesTheMarkersToTheNewRate)
{
    CAudioDoc doc;
    Fill(doc, Ramp(44100, 2), 44100, 2);
    AddRegion(doc.m_pAudio, "Take", 4410, 22050);
    AddLabel(doc.m_pAudio, "Cue", 44099);
    // The conversion runs as a task, so the new rate and the moved markers are checked only after
    // Complete.
    ASSERT_TRUE(doc.StartConvertFormat(48000, 2, 24, 0));
    Complete(doc);
    EXPECT_EQ(48000, doc.GetSampleRate());
    // Positions and lengths scale by 48000 / 44100: 4410 becomes 4800 and 22050 becomes 24000. The
    // cue at 44099 lands at 47998.9 and is rounded to 47999, still inside the 48000 frames. The
    // label's -1 marks a missing length and is not scaled.
    EXPECT_EQ((std::vector<Marker>{{"Take", 4800, 24000}, {"Cue", 47999, -1}}), MarkersOf(doc.m_pAudio));
    EXPECT_EQ((std::vector<std::string>{"Converting sample format"}), UndoNames(doc)) << "one step";
    // A single undo must bring back rate and markers together; markers left at the new rate would
    // point to the wrong places.
    EXPECT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(44100, doc.GetSampleRate());
    EXPECT_EQ((std::vector<Marker>{{"Take", 4410, 22050}, {"Cue", 44099, -1}}), MarkersOf(doc.m_pAudio));
}

} // namespace
} // namespace doctest
