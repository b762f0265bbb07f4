// Inserting a file into a document: one undo step, the region named after
// the file, markers placed relative to the insertion point, and audio of
// another format converted instead of being misread.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "doc_fixture.h"
#include "fake_filter.h"

namespace doctest {
namespace {

class InsertTest : public DocTest {};

TEST_F(InsertTest, InsertIsOneNamedStepWithARegionOverTheInsertedFrames)
{
    const auto inserted = Ramp(3000, 2, 500);
    ASSERT_TRUE(WriteFile(Path("Take 3.final.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, inserted));
    ASSERT_TRUE(WriteFile(Path("Take4"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, inserted));
    struct Case {
        const char* file;
        const char* region;
    };
    for (const Case c : {Case{"Take 3.final.wav", "Take 3.final"}, Case{"Take4", "Take4"}}) {
        SCOPED_TRACE(c.file);
        CAudioDoc doc;
        const auto original = Ramp(10000, 2);
        Fill(doc, original, 44100, 2);
        AddLabel(doc.m_pAudio, "later", 8000);
        ASSERT_TRUE(doc.InsertAudioFile(Path(c.file), 4000, TRUE));
        EXPECT_TRUE(m_boxes.empty());
        CStringList names;
        doc.GetUndoNames(names);
        EXPECT_EQ(CStringList{"Insert Audio File"}, names);
        EXPECT_EQ(13000, doc.GetLength());
        EXPECT_EQ((std::vector<Marker>{{c.region, 4000, 3000}, {"later", 11000, -1}}), MarkersOf(doc.m_pAudio));
        auto all = ReadAll(doc.m_pAudio);
        ASSERT_EQ(26000u, all.size());
        EXPECT_TRUE(std::equal(inserted.begin(), inserted.end(), all.begin() + 8000));
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + 8000, all.begin()));

        // Undo gives back the audio and markers as they were.
        ASSERT_TRUE(doc.UndoRedo(-1));
        EXPECT_EQ(original, ReadAll(doc.m_pAudio));
        EXPECT_EQ((std::vector<Marker>{{"later", 8000, -1}}), MarkersOf(doc.m_pAudio));
    }
}

TEST_F(InsertTest, OtherRateAndChannelsAreConvertedAndMarkersFollow)
{
    // A mono file at half the document's rate: converted to stereo at the
    // document's rate, twice as many frames, its label offset by the
    // insertion point and scaled to the new rate.
    FakeFile file;
    file.rate = 22050;
    file.channels = 1;
    file.samples = std::vector<float>(1000, 0.25f);
    file.labels = {{"hit", 300}};
    SetDocumentImportFilterFinder([&](const std::string&) { return CComPtr<IImportFilter>(CFakeImportFilter::Create(file)); });
    std::ofstream(Path("half.wav")) << "x";

    CAudioDoc doc;
    Fill(doc, Ramp(5000, 2), 44100, 2);
    ASSERT_TRUE(doc.InsertAudioFile(Path("half.wav"), 1000, FALSE));
    EXPECT_EQ(44100, doc.GetSampleRate());
    EXPECT_EQ(2, doc.GetChannelCount());
    EXPECT_EQ(5000 + 2000, doc.GetLength());
    EXPECT_EQ((std::vector<Marker>{{"hit", 1000 + 600, -1}}), MarkersOf(doc.m_pAudio));
    const auto all = ReadAll(doc.m_pAudio);
    // Away from the edges the converted constant is the constant, in both channels.
    EXPECT_NEAR(0.25f, all[2 * (1000 + 1000)], 0.01f);
    EXPECT_NEAR(0.25f, all[2 * (1000 + 1000) + 1], 0.01f);

    // The same file inserted into a 22050 Hz mono document goes in as it is.
    CAudioDoc same;
    Fill(same, Ramp(100, 1), 22050, 1);
    ASSERT_TRUE(same.InsertAudioFile(Path("half.wav"), 50, FALSE));
    EXPECT_EQ(1100, same.GetLength());
    EXPECT_EQ((std::vector<Marker>{{"hit", 350, -1}}), MarkersOf(same.m_pAudio));

    // An empty document takes the file's format; undo gives the old one back.
    CAudioDoc empty;
    empty.m_pAudio->SetFormat(48000, 2, 16);
    ASSERT_TRUE(empty.InsertAudioFile(Path("half.wav"), 0, FALSE));
    EXPECT_EQ(22050, empty.GetSampleRate());
    EXPECT_EQ(1, empty.GetChannelCount());
    EXPECT_EQ(1000, empty.GetLength());
    const auto taken = ReadAll(empty.m_pAudio);
    EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](float v) { return std::abs(v - 0.25f) < 1e-4f; }))
        << "kept as decoded (at the file's 16 bits), not resampled";
    ASSERT_TRUE(empty.UndoRedo(-1));
    EXPECT_EQ(48000, empty.GetSampleRate());
    EXPECT_EQ(0, empty.GetLength());
}

TEST_F(InsertTest, RealFileOfAnotherRateIsConverted)
{
    ASSERT_TRUE(WriteFile(Path("low.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1, Ramp(2205, 1)));
    CAudioDoc doc;
    Fill(doc, Ramp(100, 2), 44100, 2);
    ASSERT_TRUE(doc.InsertAudioFile(Path("low.wav"), 100, FALSE));
    EXPECT_EQ(100 + 2205 * 4, doc.GetLength());
    EXPECT_EQ(44100, doc.GetSampleRate());
}

TEST_F(InsertTest, RefusedOrCancelledInsertLeavesTheDocumentAsItWas)
{
    ASSERT_TRUE(WriteFile(Path("fine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Ramp(200000, 2)));
    std::ofstream(Path("junk.wav")) << "junk";
    const auto original = Ramp(1000, 2);
    CAudioDoc doc;
    Fill(doc, original, 44100, 2);

    EXPECT_FALSE(doc.InsertAudioFile(Path("junk.wav"), 10, TRUE));
    EXPECT_EQ(1u, m_boxes.size());
    CancelModalTasks();
    EXPECT_FALSE(doc.InsertAudioFile(Path("fine.wav"), 10, TRUE));
    EXPECT_EQ(1u, m_boxes.size());

    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
    EXPECT_TRUE(MarkersOf(doc.m_pAudio).empty());
    EXPECT_EQ(0u, doc.GetUndoCount());
}

} // namespace
} // namespace doctest
