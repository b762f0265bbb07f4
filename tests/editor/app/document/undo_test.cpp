// The undo and redo history: names in order, round trips to identical
// samples and markers, a new step ending the redo list, the modified flag,
// and format changes undone with the storage following.
#include "com/com.h"
#include "doc_fixture.h"

namespace doctest {
namespace {

class UndoTest : public DocTest {
protected:
    // An edit as the view makes it: one step with undo on the audio object.
    static void Edit(CAudioDoc& doc, const char* name, const std::function<void(IAudioData*)>& change)
    {
        CComBSTR n(name);
        ASSERT_EQ(S_OK, doc.m_pAudio->BeginEdit(1, n));
        change(doc.m_pAudio);
        ASSERT_EQ(S_OK, doc.m_pAudio->EndEdit());
    }
    static CStringList Undos(const CAudioDoc& doc)
    {
        CStringList names;
        doc.GetUndoNames(names);
        return names;
    }
    static CStringList Redos(const CAudioDoc& doc)
    {
        CStringList names;
        doc.GetRedoNames(names);
        return names;
    }
};

TEST_F(UndoTest, CutPasteUndoRedoRoundTrips)
{
    CAudioDoc doc;
    CHintRecorder view;
    doc.AddView(&view);
    const auto original = Ramp(20000, 2);
    Fill(doc, original, 44100, 2);
    AddLabel(doc.m_pAudio, "mark", 15000);
    EXPECT_FALSE(doc.IsModified());
    const auto clip = SourceWith(Ramp(500, 2, 7000), 44100, 2);

    Edit(doc, "Cut", [](IAudioData* a) { a->Delete(1000, 6000); });
    EXPECT_TRUE(doc.IsModified());
    const auto afterCut = ReadAll(doc.m_pAudio);
    const auto markersAfterCut = MarkersOf(doc.m_pAudio);
    Edit(doc, "Paste", [&](IAudioData* a) { a->InsertRange(2000, clip, 0, 500); });
    const auto afterPaste = ReadAll(doc.m_pAudio);
    const auto markersAfterPaste = MarkersOf(doc.m_pAudio);
    EXPECT_EQ((CStringList{"Cut", "Paste"}), Undos(doc));
    EXPECT_TRUE(Redos(doc).empty());

    doc.SetModifiedFlag(FALSE);
    view.hints.clear();
    ASSERT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(afterCut, ReadAll(doc.m_pAudio));
    EXPECT_EQ(markersAfterCut, MarkersOf(doc.m_pAudio));
    EXPECT_EQ((CStringList{"Cut"}), Undos(doc));
    EXPECT_EQ((CStringList{"Paste"}), Redos(doc));
    EXPECT_FALSE(doc.IsModified()) << "undo leaves the modified flag alone";
    EXPECT_EQ(std::vector<LPARAM>{HINT_TASK_FINISHED}, view.Numbers());

    ASSERT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
    EXPECT_EQ((std::vector<Marker>{{"mark", 15000, -1}}), MarkersOf(doc.m_pAudio));
    EXPECT_EQ((CStringList{"Paste", "Cut"}), Redos(doc));

    ASSERT_TRUE(doc.UndoRedo(2));
    EXPECT_EQ(afterPaste, ReadAll(doc.m_pAudio));
    EXPECT_EQ(markersAfterPaste, MarkersOf(doc.m_pAudio));
    EXPECT_EQ((CStringList{"Cut", "Paste"}), Undos(doc));
    EXPECT_TRUE(Redos(doc).empty());

    // Counts beyond the list are cut to its size instead of running off it.
    ASSERT_TRUE(doc.UndoRedo(-5));
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
    EXPECT_EQ(2u, doc.GetRedoCount());
    doc.RemoveView(&view);
}

TEST_F(UndoTest, NewStepAfterUndoEndsTheRedoList)
{
    CAudioDoc doc;
    Fill(doc, Ramp(5000, 1), 8000, 1);
    Edit(doc, "Delete", [](IAudioData* a) { a->Delete(0, 100); });
    Edit(doc, "Reverse", [](IAudioData* a) { a->Delete(0, 100); });
    ASSERT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(1u, doc.GetRedoCount());
    Edit(doc, "Mute", [](IAudioData* a) { a->Delete(0, 10); });
    EXPECT_EQ((CStringList{"Delete", "Mute"}), Undos(doc));
    EXPECT_TRUE(Redos(doc).empty());
}

TEST_F(UndoTest, UndoingAFormatChangeRestoresFormatAndTheStorageFollows)
{
    CAudioDoc doc;
    Fill(doc, Ramp(3000, 2), 44100, 2);
    const auto stereo = ReadAll(doc.m_pAudio);
    Edit(doc, "Convert", [](IAudioData* a) {
        a->SetFormat(22050, 1, 16);
        CComPtr<IAudioSource> mono = SourceWith(Ramp(1500, 1), 22050, 1);
        a->Append(mono, 0, 1500);
    });
    ASSERT_EQ(1, doc.GetChannelCount());
    ASSERT_TRUE(doc.UndoRedo(-1));
    EXPECT_EQ(44100, doc.GetSampleRate());
    EXPECT_EQ(2, doc.GetChannelCount());
    EXPECT_EQ(stereo, ReadAll(doc.m_pAudio));

    // What is written into the storage now is taken as stereo at 44100.
    auto sink = doc.m_pTempStorage.As<IAudioSink>();
    sink->Begin();
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 4);
    sink->Write(block);
    SafeArrayDestroy(block);
    sink->End();
    CComPtr<IAudioSource> written;
    ASSERT_EQ(S_OK, doc.m_pTempStorage->GetSource(&written));
    LONG rate = 0;
    SHORT channels = 0;
    written->GetFormat(&rate, &channels);
    EXPECT_EQ(44100, rate);
    EXPECT_EQ(2, channels);
}

} // namespace
} // namespace doctest

namespace doctest {
namespace {

// Storage that can no longer make the snapshot of a step: the edit is
// refused with a message, nothing changes, and the history and modified flag
// stay; a step that changed nothing goes away again with its redo list back.
TEST_F(UndoTest, EditWhoseSnapshotCannotBeMadeIsRefusedAndEmptyStepsVanish)
{
    CAudioDoc doc;
    const auto original = Ramp(4000, 2);
    Fill(doc, original, 44100, 2);
    Edit(doc, "Cut", [](IAudioData* a) { a->Delete(0, 1000); });
    ASSERT_TRUE(doc.UndoRedo(-1));
    doc.SetModifiedFlag(FALSE);

    bool full = true;
    SetDocumentObjectFactory([&full](REFCLSID clsid, REFIID iid, void** out) -> HRESULT {
        if (full && clsid == CLSID_AudioData)
            return E_OUTOFMEMORY;
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
    });
    m_boxes.clear();
    EXPECT_FALSE(doc.BeginUndoableEdit("Delete"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].Contains("undo")) << m_boxes[0];
    EXPECT_EQ(original, ReadAll(doc.m_pAudio));
    EXPECT_TRUE(Undos(doc).empty());
    EXPECT_EQ((CStringList{"Cut"}), Redos(doc)) << "a refused edit keeps the redo list";
    EXPECT_FALSE(doc.IsModified());

    // With room again, a step that changed nothing leaves no trace.
    full = false;
    ASSERT_TRUE(doc.BeginUndoableEdit("Insert Audio File"));
    EXPECT_TRUE(doc.IsModified());
    doc.EndUndoableEdit(false);
    EXPECT_TRUE(Undos(doc).empty());
    EXPECT_EQ((CStringList{"Cut"}), Redos(doc));
    EXPECT_FALSE(doc.IsModified());
    // One that changed something stays, and ends the redo list.
    ASSERT_TRUE(doc.BeginUndoableEdit("Delete"));
    doc.m_pAudio->Delete(0, 10);
    doc.EndUndoableEdit(true);
    EXPECT_EQ((CStringList{"Delete"}), Undos(doc));
    EXPECT_TRUE(Redos(doc).empty());
    EXPECT_TRUE(doc.IsModified());
}

} // namespace
} // namespace doctest
