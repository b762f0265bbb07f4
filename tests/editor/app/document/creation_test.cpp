// Making a document: engine objects that cannot be made, the fallback of the
// temporary folder, and the small queries every view uses.
#include "com/com.h"
#include "doc_fixture.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace doctest {
namespace {

class CreationTest : public DocTest {};

TEST_F(CreationTest, MissingEngineObjectsAreReportedAndNoDocumentIsMade)
{
    struct Case {
        const char* name;
        int storageFailures; // attempts at the storage that fail
        bool audioFails;
        bool made;
        std::vector<UINT> messages;
    };
    // Without the audio object there is no retry. A failed storage is reported and tried once
    // more, and only a second failure, with its own message, gives the document up.
    const Case cases[] = {
        {"audio object", 0, true, false, {353}},
        {"storage once", 1, false, true, {141}},
        {"storage twice", 2, false, false, {141, 3101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        // Written again in each round because a fallback in the round before has replaced it.
        WriteProfileString("Directories", "Temporary", "/nonexistent/folder");
        int storageCalls = 0;
        // The lambda refers to this round's counter and case, so it is installed anew before every
        // creation.
        SetDocumentObjectFactory([&](REFCLSID clsid, REFIID iid, void** out) -> HRESULT {
            if (clsid == CLSID_AudioData && c.audioFails)
                return REGDB_E_CLASSNOTREG;
            // The counter moves only for storage requests, as the class is tested first. With one
            // failure allowed, request 0 fails and request 1 reaches the real class.
            if (clsid == CLSID_TempStorage && storageCalls++ < c.storageFailures)
                return E_FAIL;
            return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
        });
        std::unique_ptr<CAudioDoc> doc(CAudioDoc::CreateOrNull());
        EXPECT_EQ(c.made, doc != nullptr);
        // Fatal, because the loop below indexes the boxes by the expected count.
        ASSERT_EQ(c.messages.size(), m_boxes.size());
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(LoadFrameworkString(c.messages[i]), m_boxes[i]);
        // This holds for the second failure as well: the setting has changed even though no
        // document came of it.
        if (c.storageFailures > 0) {
            // The system's temporary folder is the choice from now on.
            EXPECT_EQ(GetTempFolder(), GetProfileString("Directories", "Temporary", ""));
        }
        if (doc) {
            EXPECT_TRUE(doc->m_pAudio && doc->m_pTempStorage);
        }
    }
}

TEST_F(CreationTest, TimeStringFollowsRateMeterAndTempo)
{
    struct Case {
        const char* name;
        LONG rate;
        float tempo;
        short meter;
        std::int64_t expectRate, expectPerBeat;
    };
    // Samples per beat are rate * 60 / tempo: 2646000 / 120 = 22050, and 2646000 / 97 = 27278.35,
    // stored as 27278. A tempo of zero or less gives 1, so the value stays a usable divisor.
    const Case cases[] = {
        {"ordinary", 44100, 120.0f, 3, 44100, 22050},
        {"fractional", 44100, 97.0f, 4, 44100, 27278},
        {"no tempo", 44100, 0.0f, 4, 44100, 1},
        {"negative tempo", 44100, -5.0f, 4, 44100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioDoc doc;
        doc.m_pAudio->SetFormat(c.rate, 2, 16);
        doc.m_fTempo = c.tempo;
        doc.m_nMeterBeats = c.meter;
        CTimeString ts;
        doc.InitTimeString(ts);
        EXPECT_EQ(c.expectRate, ts.GetSampleRate());
        EXPECT_EQ(c.expectPerBeat, ts.GetSamplesPerBeat());
        EXPECT_EQ(c.meter, ts.GetBeatsPerBar());
    }
}

TEST_F(CreationTest, WizardDocumentKeepsItsTitle)
{
    CAudioDoc doc;
    doc.SetTitle("take.wav");
    EXPECT_EQ("take.wav", doc.GetTitle());
    // Set between two identical calls, so the flag alone explains why the second title is
    // replaced.
    doc.m_bWizard = true;
    doc.SetTitle("take.wav");
    EXPECT_EQ("Cleaning Wizard", doc.GetTitle());
    // The flag by itself does not create any settings.
    EXPECT_EQ(nullptr, doc.m_pWizardSettings);
}

TEST_F(CreationTest, TaskRecordAndFillingFromASource)
{
    CAudioDoc doc;
    CHintRecorder view;
    // Attached before the filling so that the recorder sees its hint; exactly one is expected, and
    // no undo step.
    doc.AddView(&view);
    Fill(doc, Ramp(1234, 2), 48000, 2);
    EXPECT_EQ(1234, doc.GetLength());
    EXPECT_EQ(48000, doc.GetSampleRate());
    EXPECT_EQ(0u, doc.GetUndoCount());
    EXPECT_EQ(std::vector<LPARAM>{HINT_AUDIO_ATTACHED}, view.Numbers());
    const CTaskDocument record = doc.GetTaskDocument();
    // The record shares the document's objects and does not copy them.
    EXPECT_EQ(doc.m_pAudio.Get(), record.pAudio.Get());
    EXPECT_EQ(doc.m_pTempStorage.Get(), record.pTempStorage.Get());
    // The recorder was declared after the document and is destroyed first, so it must be detached
    // before the scope ends.
    doc.RemoveView(&view);
}

} // namespace
} // namespace doctest
