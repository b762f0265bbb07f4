// The marker collection: order, stale places, kinds, and markers across edits.
#include "engine_fixture.h"

using namespace enginetest;

namespace {

class AnchorsTest : public EngineTest {};

// Builds a marker of the given class. A label does not offer IRegionAnchor, so `len` is ignored
// for it.
CComPtr<IBaseAnchor> Marker(REFCLSID type, LONGLONG pos, LONGLONG len = 0, const char* name = "")
{
    CComPtr<IBaseAnchor> a;
    EXPECT_EQ(S_OK, CoCreateInstance(type, a));
    a->SetPosition(pos);
    a->SetName(CComBSTR(name));
    if (auto r = a.As<IRegionAnchor>()) r->SetLength(len);
    return a;
}

struct Seen {
    LONGLONG pos, len;
    std::string name;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Follows the places from the head until GetNext yields 0 and records what each marker reports, in
// collection order. A place that GetAt refuses ends the walk early, so the result comes out short
// and the comparison fails.
std::vector<Seen> Walk(IUnknown* audio)
{
    std::vector<Seen> out;
    auto coll = CComPtr<IUnknown>(audio).As<IAnchorCollection>();
    ANCHORPOS pos = 0;
    coll->GetHeadPosition(&pos);
    while (pos != 0) {
        CComPtr<IBaseAnchor> a;
        if (FAILED(coll->GetAt(pos, &a))) break;
        // A length of -1 stays in place for markers without one, which tells a label apart from a
        // region of length 0.
        Seen s{0, -1, {}};
        a->GetPosition(&s.pos);
        if (auto r = a.As<IRegionAnchor>()) r->GetLength(&s.len);
        CComBSTR name;
        a->GetName(&name);
        s.name = name.ToUtf8();
        out.push_back(s);
        coll->GetNext(&pos);
    }
    return out;
}

TEST_F(AnchorsTest, CollectionKeepsPositionOrderCountsKindsAndRejectsStalePlaces)
{
    auto audio = AudioWith(Signal(100, 2, 1));
    auto coll = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
    auto b = Marker(CLSID_LabelAnchor, 50, 0, "b");
    coll->Add(b, 0);
    coll->Add(Marker(CLSID_RegionAnchor, 10, 5, "a"), 0);
    coll->Add(Marker(CLSID_LoopAnchor, 50, 7, "c"), 0);
    EXPECT_EQ(E_INVALIDARG, coll->Add(b, 0)) << "a marker is in a collection once";
    // The marker at 10 was added second yet comes first. The two at 50 keep the order in which
    // they were added.
    EXPECT_EQ((std::vector<Seen>{{10, 5, "a"}, {50, -1, "b"}, {50, 7, "c"}}), Walk(audio));

    LONG n = -1;
    // Counting goes by class and not by interface: the loop marker also offers IRegionAnchor but
    // is not counted as a region. GUID_NULL counts all kinds.
    coll->GetCount(CLSID_RegionAnchor, &n);
    EXPECT_EQ(1, n);
    coll->GetCount(CLSID_LoopAnchor, &n);
    EXPECT_EQ(1, n);
    coll->GetCount(GUID_NULL, &n);
    EXPECT_EQ(3, n);

    ANCHORPOS head = 0, second = 0;
    coll->GetHeadPosition(&head);
    // GetNext moves the place it is given, so the head is copied first and remains available for
    // the checks after RemoveAll.
    second = head;
    coll->GetNext(&second);
    EXPECT_EQ(S_OK, coll->RemoveAt(second));
    CComPtr<IBaseAnchor> gone;
    EXPECT_EQ(E_INVALIDARG, coll->GetAt(second, &gone)) << "a removed marker's place is stale";
    EXPECT_EQ(E_INVALIDARG, coll->RemoveAt(second));
    ANCHORPOS walk = second;
    EXPECT_EQ(E_INVALIDARG, coll->GetNext(&walk));
    EXPECT_EQ(0, walk) << "a stale place ends a walk";
    coll->RemoveAll();
    EXPECT_EQ(E_INVALIDARG, coll->GetAt(head, &gone));
    coll->Add(Marker(CLSID_LabelAnchor, 1), 0);
    ANCHORPOS fresh = 0;
    coll->GetHeadPosition(&fresh);
    EXPECT_NE(head, fresh) << "places are never reused";
}

TEST_F(AnchorsTest, MarkersFollowDeletesAndInserts)
{
    struct Case {
        const char* name;
        std::function<void(IAudioData*)> edit;
        std::vector<Seen> expected;
    };
    CComPtr<ISilenceSource> silence;
    CoCreateInstance(CLSID_SilenceSource, silence);
    silence->Init(100, 44100, 2);
    IUnknown* fill = silence;
    // In the first case 100 frames go: l200 lies inside the cut and vanishes, r120 (120 to 270)
    // shrinks to 50, and r200 (200 to 280) keeps its last 30 frames and now starts at 150. In the
    // second, r120 spans frame 200 and grows from 150 to 250, while l200 and r200 start there and
    // move to 300. r140 ends at 150 and is untouched by both. In the third, everything but l100
    // lies within 120 to 400.
    const std::vector<Case> cases = {
        {"delete before moves back; inside removes; regions shrink",
         [](IAudioData* a) { a->Delete(150, 250); },
         {{100, -1, "l100"}, {140, 10, "r140"}, {150, 30, "r200"}, {120, 50, "r120"}, {200, -1, "l300"}}},
        {"insert at a label moves it; a region spanning the point grows",
         [&](IAudioData* a) { a->InsertRange(200, fill, 0, 100); },
         {{100, -1, "l100"}, {120, 250, "r120"}, {140, 10, "r140"}, {300, -1, "l200"}, {300, 80, "r200"}, {400, -1, "l300"}}},
        {"region wholly deleted goes away",
         [](IAudioData* a) { a->Delete(120, 400); },
         {{100, -1, "l100"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = AudioWith(Signal(1000, 2, 2));
        auto coll = CComPtr<IAudioData>(audio).As<IAnchorCollection>();
        coll->Add(Marker(CLSID_LabelAnchor, 100, 0, "l100"), 0);
        coll->Add(Marker(CLSID_LabelAnchor, 200, 0, "l200"), 0);
        coll->Add(Marker(CLSID_LabelAnchor, 300, 0, "l300"), 0);
        coll->Add(Marker(CLSID_RegionAnchor, 120, 150, "r120"), 0);
        coll->Add(Marker(CLSID_RegionAnchor, 140, 10, "r140"), 0);
        coll->Add(Marker(CLSID_LoopAnchor, 200, 80, "r200"), 0);
        c.edit(audio);
        auto got = Walk(audio);
        // Both lists are sorted by position and name, so the order among markers at the same
        // position, such as l200 and r200 at 300, does not matter here.
        std::sort(got.begin(), got.end(), [](const Seen& x, const Seen& y) { return std::tie(x.pos, x.name) < std::tie(y.pos, y.name); });
        auto want = c.expected;
        std::sort(want.begin(), want.end(), [](const Seen& x, const Seen& y) { return std::tie(x.pos, x.name) < std::tie(y.pos, y.name); });
        EXPECT_EQ(want, got);
    }
}

TEST_F(AnchorsTest, CloneMakesAnIndependentMarkerOfTheSameKind)
{
    auto loop = Marker(CLSID_LoopAnchor, 10, 20, "loop");
    loop.As<ILoopAnchor>()->SetLoopCount(3);
    CComPtr<IBaseAnchor> copy;
    ASSERT_EQ(S_OK, loop->Clone(&copy));
    // Moving the original after cloning shows that the copy holds its own position, still 10.
    loop->SetPosition(99);
    CLSID type{};
    copy->GetTypeId(&type);
    EXPECT_EQ(CLSID_LoopAnchor, type);
    LONGLONG pos = 0, len = 0;
    LONG count = 0;
    copy->GetPosition(&pos);
    copy.As<IRegionAnchor>()->GetLength(&len);
    copy.As<ILoopAnchor>()->GetLoopCount(&count);
    EXPECT_EQ(10, pos);
    EXPECT_EQ(20, len);
    EXPECT_EQ(3, count);
    EXPECT_FALSE(Marker(CLSID_LabelAnchor, 0).As<IRegionAnchor>()) << "a label has no length";
    EXPECT_EQ(E_INVALIDARG, loop->SetPosition(-1));
    EXPECT_EQ(E_INVALIDARG, loop.As<IRegionAnchor>()->SetLength(-1));
}

} // namespace
