// Edits of document audio against a plain vector of samples.
#include <random>

#include "engine_fixture.h"

using namespace enginetest;

namespace {

class AudioEditTest : public EngineTest {};

using Model = std::vector<float>;
// Samples are interleaved, so frame f starts at index f * kCh. Positions and lengths in the tests
// count frames, while vector sizes count samples.
constexpr int kCh = 2;

// Copies the half-open frame range from `start` to `end`: Range(m, 1, 3) yields samples 2 to 5.
// Nothing is clamped, so both bounds must lie within the model.
Model Range(const Model& m, LONGLONG start, LONGLONG end)
{
    return Model(m.begin() + start * kCh, m.begin() + end * kCh);
}

// `pos` must not exceed the model's length, and `piece` must not be part of `m`, because the
// insertion may move the storage it is read from.
void ModelInsert(Model& m, LONGLONG pos, const Model& piece)
{
    m.insert(m.begin() + pos * kCh, piece.begin(), piece.end());
}

TEST_F(AudioEditTest, EachEditMatchesTheVectorModel)
{
    // Block edges fall at multiples of 1024 frames; positions straddle them.
    const Model base = Signal(5000, kCh, 1);
    const Model other = Signal(3000, kCh, 2);
    // Each case states an edit twice, once through the interface and once on the vector. Delete
    // takes a start and an end frame, whereas InsertRange and Append take a start and a count in
    // the source.
    struct Case {
        const char* name;
        std::function<void(IAudioData*, IAudioSource*)> edit;
        std::function<void(Model&)> model;
    };
    // Clamping is spelled out in the models. An insert at 1 << 30 lands at 5000, the end of the
    // audio, and asking for 50 frames from 2990 of a 3000-frame source gives only 10. Deleting
    // from 4990 to 99999 removes the last 10 frames.
    const std::vector<Case> cases = {
        {"delete inside one block", [](IAudioData* a, IAudioSource*) { a->Delete(10, 20); },
         [](Model& m) { m.erase(m.begin() + 10 * kCh, m.begin() + 20 * kCh); }},
        {"delete across blocks", [](IAudioData* a, IAudioSource*) { a->Delete(1000, 3100); },
         [](Model& m) { m.erase(m.begin() + 1000 * kCh, m.begin() + 3100 * kCh); }},
        {"delete clamps past the end", [](IAudioData* a, IAudioSource*) { a->Delete(4990, 99999); },
         [](Model& m) { m.resize(4990 * kCh); }},
        {"delete empty range", [](IAudioData* a, IAudioSource*) { a->Delete(300, 300); }, [](Model&) {}},
        {"insert range at a block edge",
         [](IAudioData* a, IAudioSource* s) { a->InsertRange(1024, s, 100, 2000); },
         [&](Model& m) { ModelInsert(m, 1024, Range(other, 100, 2100)); }},
        {"insert range at start", [](IAudioData* a, IAudioSource* s) { a->InsertRange(0, s, 0, 1); },
         [&](Model& m) { ModelInsert(m, 0, Range(other, 0, 1)); }},
        {"insert range past the end appends", [](IAudioData* a, IAudioSource* s) { a->InsertRange(1 << 30, s, 2990, 50); },
         [&](Model& m) { ModelInsert(m, 5000, Range(other, 2990, 3000)); }},
        {"insert whole source", [](IAudioData* a, IAudioSource* s) { a->Insert(2500, s); },
         [&](Model& m) { ModelInsert(m, 2500, other); }},
        {"append range", [](IAudioData* a, IAudioSource* s) { a->Append(s, 1500, 700); },
         [&](Model& m) { ModelInsert(m, 5000, Range(other, 1500, 2200)); }},
        {"clear", [](IAudioData* a, IAudioSource*) { a->Clear(); }, [](Model& m) { m.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = AudioWith(base);
        auto source = AudioWith(other);
        c.edit(audio, CComPtr<IAudioData>(source).As<IAudioSource>());
        Model expected = base;
        c.model(expected);
        EXPECT_EQ(expected, ReadAll(audio));
        EXPECT_EQ(static_cast<LONGLONG>(expected.size() / kCh), LengthOf(audio));
        EXPECT_EQ(other, ReadAll(source)) << "the source is left as it was";
    }
}

TEST_F(AudioEditTest, RandomEditSequencesMatchTheModel)
{
    // The fixed seed makes a failing sequence repeatable with the same standard library, and the
    // trace names the round.
    std::mt19937 rng(20261217);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Model model = Signal(3000, kCh, 100 + round);
        auto audio = AudioWith(model);
        auto snapshot = NewAudio();
        // Stays empty until a snapshot step is drawn, matching the new audio object if none ever
        // is.
        Model snapshotModel;
        for (int step = 0; step < 40; ++step) {
            const LONGLONG len = static_cast<LONGLONG>(model.size() / kCh);
            // Draws from 0 to `hi` inclusive, so a position may equal the length and append. A
            // negative `hi` counts as 0, and on empty audio each position is 0.
            auto pick = [&](LONGLONG hi) { return std::uniform_int_distribution<LONGLONG>(0, std::max<LONGLONG>(hi, 0))(rng); };
            switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
            case 0: { // delete
                // The end is drawn relative to the start, so it never precedes it or passes the
                // length. Empty ranges do occur.
                LONGLONG s = pick(len), e = s + pick(len - s);
                ASSERT_EQ(S_OK, audio->Delete(s, e));
                model.erase(model.begin() + s * kCh, model.begin() + e * kCh);
                break;
            }
            case 1: { // insert fresh samples from a storage (32-bit float content)
                // The added 1 keeps the piece from being empty; the seed varies by step and round
                // so that pieces differ.
                Model piece = Signal(static_cast<std::size_t>(pick(2500) + 1), kCh, static_cast<unsigned>(step * 31 + round));
                auto storage = NewStorage();
                WriteAll(storage, piece);
                LONGLONG pos = pick(len);
                ASSERT_EQ(S_OK, audio->InsertRange(pos, SourceOf(storage), 0, static_cast<LONGLONG>(piece.size() / kCh)));
                ModelInsert(model, pos, piece);
                break;
            }
            case 2: { // copy a range of itself elsewhere (shares blocks)
                auto clip = NewAudio();
                LONGLONG s = pick(len), e = s + pick(len - s);
                ASSERT_EQ(S_OK, audio->CopyTo(clip, s, e));
                Model piece = Range(model, s, e);
                LONGLONG pos = pick(len);
                ASSERT_EQ(S_OK, audio->Insert(pos, clip));
                ModelInsert(model, pos, piece);
                break;
            }
            case 3: { // silence
                CComPtr<ISilenceSource> silence;
                ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SilenceSource, silence));
                LONGLONG n = pick(3000);
                silence->Init(n, 44100, kCh);
                LONGLONG pos = pick(len);
                ASSERT_EQ(S_OK, audio->InsertRange(pos, silence, 0, n));
                ModelInsert(model, pos, Model(static_cast<std::size_t>(n * kCh), 0.0f));
                break;
            }
            case 4: { // snapshot, then the original keeps changing
                // A later snapshot replaces an earlier one. The comparison after the loop then
                // shows that edits made since have not reached the snapshot.
                ASSERT_EQ(S_OK, audio->CloneTo(snapshot));
                snapshotModel = model;
                break;
            }
            case 5: { // insert from itself
                LONGLONG s = pick(len), n = pick(len - s), pos = pick(len);
                ASSERT_EQ(S_OK, audio->InsertRange(pos, audio, s, n));
                // The model takes a copy before inserting, so the expected result is the range as
                // it was before the edit, even when `pos` falls inside it.
                Model piece = Range(model, s, s + n);
                ModelInsert(model, pos, piece);
                break;
            }
            }
            // Only the length is compared after each step, which stops a round at the first step
            // that gets it wrong. The samples are compared once the round is over.
            ASSERT_EQ(static_cast<LONGLONG>(model.size() / kCh), LengthOf(audio));
        }
        EXPECT_EQ(model, ReadAll(audio));
        EXPECT_EQ(snapshotModel, ReadAll(snapshot));
    }
}

TEST_F(AudioEditTest, ReadersSeekAndReadAnyBlockSize)
{
    const Model m = Signal(4100, kCh, 7);
    auto audio = AudioWith(m);
    auto src = CComPtr<IAudioData>(audio).As<IAudioSource>();
    // The sizes cover single frames, a size that does not divide the 1024-frame block, exactly one
    // block, one frame more, and more than the whole 4100 frames.
    for (std::size_t blockFrames : {1u, 333u, 1024u, 1025u, 5000u}) {
        SCOPED_TRACE(blockFrames);
        EXPECT_EQ(m, ReadAll(audio, blockFrames));
    }
    AUDIOREADER r = 0;
    ASSERT_EQ(S_OK, src->OpenReader(&r));
    ASSERT_EQ(S_OK, src->Seek(r, 4000));
    // Room for 300 frames, but only 100 remain after the seek to 4000. The next read finds none
    // and returns S_FALSE with an empty block.
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 300 * kCh);
    EXPECT_EQ(S_OK, src->Read(r, block));
    EXPECT_EQ(Range(m, 4000, 4100), BlockValues(block)) << "the block shrinks to the frames read";
    EXPECT_EQ(S_FALSE, src->Read(r, block));
    EXPECT_EQ(0u, SafeArrayGetTotalCount(block));
    SafeArrayDestroy(block);
    EXPECT_EQ(S_OK, src->CloseReader(r));
    SAFEARRAY* other = SafeArrayCreateVector(VT_R4, 0, 4);
    EXPECT_EQ(E_INVALIDARG, src->Read(r, other)) << "a closed reader";
    EXPECT_EQ(E_INVALIDARG, src->Seek(r, 0));
    SafeArrayDestroy(other);
    // Readers deliver floats, so an array of integers is refused by its element type.
    SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 4);
    AUDIOREADER r2 = 0;
    src->OpenReader(&r2);
    EXPECT_EQ(DISP_E_BADVARTYPE, src->Read(r2, ints));
    SafeArrayDestroy(ints);
    src->CloseReader(r2);
}

TEST_F(AudioEditTest, ContentOfOtherLayoutsIsConverted)
{
    // A mono 32-bit source into a stereo 16-bit document: both channels get
    // the mono channel, quantised to 16-bit steps.
    auto storage = NewStorage(44100, 1, 32);
    WriteAll(storage, {0.5f, -0.25f, 1.5f});
    auto audio = NewAudio(44100, 2, 16);
    ASSERT_EQ(S_OK, audio->Append(SourceOf(storage), 0, 3));
    // Mirrors the 16-bit rounding: 0.5 * 32767 = 16383.5 rounds to 16384 and reads back as about
    // 0.500015. The input 1.5 is clamped to 1.
    auto q = [](float x) { return std::round(std::clamp(x, -1.0f, 1.0f) * 32767.0f) / 32767.0f; };
    const Model expected = {q(0.5f), q(0.5f), q(-0.25f), q(-0.25f), 1.0f, 1.0f};
    auto got = ReadAll(audio);
    ASSERT_EQ(expected.size(), got.size());
    // The tolerance allows for the last bit of a float but is far below one 16-bit step of about
    // 0.00003, so a wrong rounding still fails.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(expected[i], got[i], 1e-7f) << i;
}

TEST_F(AudioEditTest, AnEmptyObjectTakesItsFirstSourcesFormat)
{
    auto storage = NewStorage(22050, 1, 24);
    WriteAll(storage, {0.25f, 0.5f});
    CComPtr<IAudioData> audio;
    // Created directly and given no format, so rate, channels and bit depth can only come from the
    // appended source.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, audio));
    ASSERT_EQ(S_OK, audio->Append(SourceOf(storage), 0, 2));
    LONG rate = 0;
    SHORT channels = 0;
    CComPtr<IAudioData>(audio).As<IAudioSource>()->GetFormat(&rate, &channels);
    EXPECT_EQ(22050, rate);
    EXPECT_EQ(1, channels);
    SHORT bits = 0;
    audio->GetBitsPerSample(&bits);
    EXPECT_EQ(24, bits);
    EXPECT_EQ(2, LengthOf(audio));
}

TEST_F(AudioEditTest, SetFormatKeepsSamplesUnlessTheChannelCountChanges)
{
    const Model m = Signal(100, kCh, 3);
    auto audio = AudioWith(m);
    // A new rate only relabels the audio; nothing is resampled. Going from two channels to one on
    // the next call discards the content.
    EXPECT_EQ(S_OK, audio->SetFormat(48000, 2, 16));
    EXPECT_EQ(m, ReadAll(audio));
    EXPECT_EQ(S_OK, audio->SetFormat(48000, 1, 16));
    EXPECT_EQ(0, LengthOf(audio));
    // Each entry breaks a single rule: a zero rate, no channels, an unsupported bit depth of 12,
    // and a negative rate.
    for (auto [rate, ch, bits] : {std::tuple{0, 2, 16}, {44100, 0, 16}, {44100, 2, 12}, {-5, 2, 16}})
        EXPECT_EQ(E_INVALIDARG, audio->SetFormat(rate, static_cast<SHORT>(ch), static_cast<SHORT>(bits)));
}

TEST_F(AudioEditTest, CopyToTakesTheRangeAndFormatButNoMarkers)
{
    auto audio = AudioWith(Signal(3000, kCh, 4), kCh, 24);
    const Model m = ReadAll(audio); // at 24-bit steps
    CComPtr<IBaseAnchor> label;
    CoCreateInstance(CLSID_LabelAnchor, label);
    // Frame 1500 lies inside the copied range of 1000 to 2500, so a count of 0 shows that markers
    // are left out and not merely out of range.
    label->SetPosition(1500);
    CComPtr<IAudioData>(audio).As<IAnchorCollection>()->Add(label, 0);
    // Starts with a different rate, channel count and depth so that the copy has to replace the
    // format.
    auto clip = NewAudio(8000, 1, 8);
    ASSERT_EQ(S_OK, audio->CopyTo(clip, 1000, 2500));
    EXPECT_EQ(Range(m, 1000, 2500), ReadAll(clip));
    SHORT bits = 0;
    clip->GetBitsPerSample(&bits);
    EXPECT_EQ(24, bits);
    LONG count = -1;
    CComPtr<IAudioData>(clip).As<IAnchorCollection>()->GetCount(GUID_NULL, &count);
    EXPECT_EQ(0, count);
}

} // namespace

namespace {

// A source that is not the engine's: frames come only through its readers.
class CPlainSource final : public CComObject<CPlainSource, IAudioSource> {
public:
    CPlainSource(std::vector<float> samples, SHORT channels) : samples_(std::move(samples)), channels_(channels) {}
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override
    {
        if (reader != 7) return E_INVALIDARG;
        const auto frames = static_cast<LONGLONG>(SafeArrayGetTotalCount(block)) / channels_;
        const LONGLONG total = static_cast<LONGLONG>(samples_.size()) / channels_;
        // Zero at the end of the data, which shrinks the block to nothing and makes the call
        // return S_FALSE.
        const LONGLONG n = std::max<LONGLONG>(0, std::min(frames, total - pos_));
        float* data = nullptr;
        SafeArrayAccessData(block, reinterpret_cast<void**>(&data));
        std::copy_n(samples_.begin() + pos_ * channels_, n * channels_, data);
        // Access has to end before the resize, because SafeArrayRedim refuses a locked array.
        SafeArrayUnaccessData(block);
        SAFEARRAYBOUND b{static_cast<ULONG>(n * channels_), 0};
        SafeArrayRedim(block, &b);
        pos_ += n;
        ++reads;
        return n > 0 ? S_OK : S_FALSE;
    }
    // There is one position for the whole source, whatever reader is named, so only one reader can
    // sensibly be in use at a time.
    HRESULT Seek(AUDIOREADER, LONGLONG frame) override
    {
        pos_ = frame;
        return S_OK;
    }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override
    {
        if (rate) *rate = 8000;
        if (channels) *channels = channels_;
        return S_OK;
    }
    HRESULT GetLength(LONGLONG* frames) override
    {
        *frames = static_cast<LONGLONG>(samples_.size()) / channels_;
        return S_OK;
    }
    HRESULT OpenReader(AUDIOREADER* reader) override
    {
        // Opening does not rewind; reading goes on from wherever the last read or seek left the
        // position.
        ++opened;
        *reader = 7;
        return S_OK;
    }
    HRESULT CloseReader(AUDIOREADER) override
    {
        ++closed;
        return S_OK;
    }
    // Call counters, through which the test sees how the engine used the source.
    int opened = 0, closed = 0, reads = 0;

private:
    std::vector<float> samples_;
    SHORT channels_;
    LONGLONG pos_ = 0;
};

TEST_F(AudioEditTest, OtherSourcesAreReadThroughTheirReadersWithChannelsMapped)
{
    // 40000 mono frames: several read chunks and many blocks.
    auto mono = Signal(40000, 1, 9);
    auto plain = CPlainSource::Create(mono, 1);
    auto audio = AudioWith(Signal(10, kCh, 8));
    ASSERT_EQ(S_OK, audio->InsertRange(5, static_cast<IAudioSource*>(plain.Get()), 1000, 30000));
    auto got = ReadAll(audio);
    ASSERT_EQ(static_cast<std::size_t>((10 + 30000) * kCh), got.size());
    // The insert went in at frame 5, so output frame 5 + f must carry mono frame 1000 + f in both
    // channels.
    for (LONGLONG f = 0; f < 30000; ++f) {
        const float want = mono[static_cast<std::size_t>(1000 + f)];
        ASSERT_EQ(want, got[static_cast<std::size_t>((5 + f) * kCh)]) << f;
        ASSERT_EQ(want, got[static_cast<std::size_t>((5 + f) * kCh + 1)]) << f;
    }
    EXPECT_EQ(1, plain->opened);
    EXPECT_EQ(1, plain->closed) << "the reader is closed again";
    // More than one read shows that the 30000 frames were fetched in chunks, all through the
    // single reader counted above.
    EXPECT_GT(plain->reads, 1);
}

} // namespace
