// Edit steps: FireStoreUndo with the object as it was, and snapshots that
// share blocks with the document.
#include "block_store.h"
#include "com/connection_point.h"
#include "engine_fixture.h"
#include "temp_folder.h"

using namespace enginetest;

namespace {

class UndoEventsTest : public EngineTest {};

// The document's side: on every step it clones the object it is given, as the
// editor's undo list does, and remembers what it saw.
class CUndoRecorder final : public CComObject<CUndoRecorder, IAudioDataEvents> {
public:
    // Cloning has to happen inside this call, because the edit that follows changes the document.
    // The name is recorded first and the later entries only once the earlier calls succeed, so
    // index i means the same step in all three vectors only while no step fails.
    HRESULT FireStoreUndo(BSTR name, IUnknown* data) override
    {
        names.push_back(BstrToUtf8(name));
        auto before = CComPtr<IUnknown>(data).As<IAudioData>();
        if (!before) return E_NOINTERFACE;
        lengthsSeen.push_back(LengthOf(before));
        CComPtr<IAudioData> copy;
        if (FAILED(CoCreateInstance(CLSID_AudioData, copy))) return E_FAIL;
        HRESULT hr = before->CloneTo(copy);
        // Stored even when CloneTo failed, so that snapshots stays level with lengthsSeen; the
        // failure itself travels back through hr.
        snapshots.push_back(copy);
        return hr;
    }
    std::vector<std::string> names;
    std::vector<LONGLONG> lengthsSeen;
    std::vector<CComPtr<IAudioData>> snapshots;
};

// Finds the event connection point of the audio object and hands it the sink. The cookie is what a
// later Unadvise would need; the tests here ignore it and leave the sink connected until the test
// ends.
DWORD Connect(IAudioData* audio, IUnknown* sink)
{
    auto container = CComPtr<IAudioData>(audio).As<IConnectionPointContainer>();
    EXPECT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID_IAudioDataEvents, &point));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(sink, &cookie));
    return cookie;
}

TEST_F(UndoEventsTest, UndoStepFiresBeforeTheChangeWithTheObjectAsItWas)
{
    // 4000 frames of 2 interleaved channels, so m holds 8000 floats.
    const auto m = Signal(4000, 2, 11);
    auto audio = AudioWith(m);
    auto recorder = CUndoRecorder::Create();
    Connect(audio, static_cast<IAudioDataEvents*>(recorder.Get()));

    ASSERT_EQ(S_OK, audio->BeginEdit(1, CComBSTR("Cut")));
    ASSERT_EQ(1u, recorder->names.size()) << "fired before BeginEdit returns";
    audio->Delete(0, 1000);
    audio->EndEdit();

    // With a first argument of 0 the step is still a valid edit and needs its own EndEdit, but no
    // undo event is raised. It removes another 1000 frames, which the next recorded length must
    // reflect.
    ASSERT_EQ(S_OK, audio->BeginEdit(0, nullptr));
    audio->Delete(0, 1000);
    audio->EndEdit();
    EXPECT_EQ(1u, recorder->names.size()) << "a step without undo fires nothing";

    ASSERT_EQ(S_OK, audio->BeginEdit(1, CComBSTR("Paste")));
    // A nested BeginEdit succeeds without an event and deepens the nesting, so two ends are needed
    // to balance it and the third one is refused.
    ASSERT_EQ(S_OK, audio->BeginEdit(1, CComBSTR("nested")));
    audio->EndEdit();
    audio->EndEdit();
    EXPECT_EQ(E_UNEXPECTED, audio->EndEdit()) << "more ends than begins";

    EXPECT_EQ((std::vector<std::string>{"Cut", "Paste"}), recorder->names) << "only the outermost step counts";
    // 4000 frames before "Cut"; then 4000 - 1000 - 1000 = 2000 before "Paste", since the step
    // without undo also shortened the audio.
    EXPECT_EQ((std::vector<LONGLONG>{4000, 2000}), recorder->lengthsSeen);
    EXPECT_EQ(m, ReadAll(recorder->snapshots[0])) << "the snapshot keeps the state before the step";
    // Both deletions took frames from the front: 2000 frames x 2 channels = 4000 floats to skip in
    // m.
    EXPECT_EQ(std::vector<float>(m.begin() + 4000, m.end()), ReadAll(recorder->snapshots[1]));
}

TEST_F(UndoEventsTest, SnapshotsShareBlocksAndHistoryFreesThem)
{
    auto store = sv::engine::DefaultStore();
    ASSERT_TRUE(store);
    // The test compares against this starting figure rather than 0, as the default store may
    // already hold blocks.
    const std::uint64_t before = store->DiskBytes();
    auto audio = AudioWith(Signal(20000, 2, 12));
    const std::uint64_t withDoc = store->DiskBytes();
    ASSERT_GT(withDoc, before);

    auto recorder = CUndoRecorder::Create();
    Connect(audio, static_cast<IAudioDataEvents*>(recorder.Get()));
    // Each pass adds one snapshot, so at the end five snapshots and the document all refer to the
    // blocks written for the first state.
    for (int i = 0; i < 5; ++i) {
        audio->BeginEdit(1, CComBSTR("Delete"));
        audio->Delete(100, 200);
        audio->EndEdit();
    }
    EXPECT_EQ(withDoc, store->DiskBytes()) << "snapshots and deletions copy no samples";

    // Undo back to the first state: restoring is a clone as well.
    ASSERT_EQ(S_OK, recorder->snapshots.front()->CloneTo(audio));
    EXPECT_EQ(20000, LengthOf(audio));
    // Snapshots and document both hold references to the blocks. The starting figure returns only
    // after both have let go, so the check has to come after the clear and the Close.
    recorder->snapshots.clear();
    audio->Close();
    EXPECT_EQ(before, store->DiskBytes()) << "the last reference gives the disk space back";
}

TEST_F(UndoEventsTest, CloneCarriesFormatMarkersAndSamplerButNotLaterChanges)
{
    auto audio = AudioWith(Signal(3000, 2, 13), 2, 24);
    auto markers = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    CComPtr<IRegionAnchor> region;
    CoCreateInstance(CLSID_RegionAnchor, region);
    region->SetPosition(100);
    region->SetLength(50);
    region->SetName(CComBSTR("verse"));
    markers->Add(region, 0);
    CComPtr<IAudioData>(audio).As<ISamplerInfo>()->SetSamplerInfo(64, 0x80000000u);

    // Created with another rate, channel count and bit depth than the source, so the 24 bits found
    // below can only have come from CloneTo.
    auto copy = NewAudio(8000, 1, 8);
    ASSERT_EQ(S_OK, audio->CloneTo(copy));
    // Renamed after the clone: were the region shared, the copy would now read "changed later"
    // instead of "verse".
    region->SetName(CComBSTR("changed later"));

    SHORT bits = 0;
    copy->GetBitsPerSample(&bits);
    EXPECT_EQ(24, bits);
    EXPECT_EQ(ReadAll(audio), ReadAll(copy));
    auto copyMarkers = CComPtr<IAudioData>(copy).As<IAnchorCollection>();
    ANCHORPOS pos = 0;
    copyMarkers->GetHeadPosition(&pos);
    CComPtr<IBaseAnchor> first;
    ASSERT_EQ(S_OK, copyMarkers->GetAt(pos, &first));
    // The region is cast to IBaseAnchor first, so that two pointers of the same interface type are
    // compared.
    EXPECT_NE(static_cast<IBaseAnchor*>(region.Get()), first.Get()) << "markers are copied, not shared";
    CComBSTR name;
    first->GetName(&name);
    EXPECT_EQ("verse", name.ToUtf8());
    LONG note = 0;
    DWORD fraction = 0;
    CComPtr<IAudioData>(copy).As<ISamplerInfo>()->GetSamplerInfo(&note, &fraction);
    EXPECT_EQ(64, note);
    // The value has its top bit set, so it also shows that the fraction survives as an unsigned
    // number.
    EXPECT_EQ(0x80000000u, fraction);
}

} // namespace
