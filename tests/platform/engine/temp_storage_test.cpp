// Temporary storage: what GetSource hands out, and quantisation on the way in.
#include <cmath>
#include <numeric>

#include "engine/audio_sink_buffer.h"
#include "engine/disk_use.h"
#include "engine_fixture.h"
#include "win32/profile.h"

using namespace enginetest;

namespace {

class TempStorageTest : public EngineTest {};

TEST_F(TempStorageTest, SourceHoldsOnlyWhatWasWrittenSinceTheLastBegin)
{
    auto storage = NewStorage(44100, 2, 32);
    CComPtr<IAudioSource> none;
    EXPECT_EQ(S_FALSE, storage->GetSource(&none));
    EXPECT_FALSE(none) << "nothing written yet";

    const auto first = Signal(2500, 2, 1);
    WriteAll(storage, first);
    auto firstSource = SourceOf(storage);
    EXPECT_EQ(first, ReadAll(firstSource));

    const auto second = Signal(700, 2, 2);
    WriteAll(storage, second);
    EXPECT_EQ(second, ReadAll(SourceOf(storage))) << "Begin drops the earlier content";
    EXPECT_EQ(first, ReadAll(firstSource)) << "a source handed out keeps its content";

    auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
    sink->Begin();
    sink->End();
    CComPtr<IAudioSource> empty;
    EXPECT_EQ(S_FALSE, storage->GetSource(&empty)) << "a Begin without writes leaves nothing";
}

TEST_F(TempStorageTest, SourceReportsTheStoragesFormatAndPartialFramesAreDropped)
{
    auto storage = NewStorage(48000, 3, 32);
    auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
    sink->Begin();
    SAFEARRAY* block = MakeBlock({1, 2, 3, 4, 5, 6, 7, 8}); // two frames and two stray samples
    EXPECT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
    SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 3);
    EXPECT_EQ(DISP_E_BADVARTYPE, sink->Write(ints));
    SafeArrayDestroy(ints);
    // GetSource before End sees what was written so far.
    auto source = SourceOf(storage);
    LONG rate = 0;
    SHORT channels = 0;
    source->GetFormat(&rate, &channels);
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(3, channels);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), ReadAll(source));
    EXPECT_EQ(E_INVALIDARG, storage->SetSampleFormat(12, 0));
    EXPECT_EQ(E_INVALIDARG, storage->SetSampleFormat(16, 3));
    EXPECT_EQ(E_INVALIDARG, storage->SetFormat(0, 2));
}

TEST_F(TempStorageTest, QuantisesToTheChosenResolution)
{
    const std::vector<float> in = {0.0f, 0.5f, -0.5f, 0.25f, 1.0f, -1.0f, 1.5f, -1.5f, 0.123456789f, 1e-6f};
    struct Case {
        SHORT bits;
        double scale; // 0: float kept as is
        float lo;     // most negative value
    };
    for (const Case& c : {Case{8, 127.0, -128.0f / 127.0f}, Case{16, 32767.0, -32768.0f / 32767.0f},
                          Case{24, 8388607.0, -8388608.0f / 8388607.0f}, Case{32, 0.0, 0.0f}}) {
        SCOPED_TRACE(c.bits);
        auto storage = NewStorage(44100, 1, c.bits);
        WriteAll(storage, in);
        auto out = ReadAll(SourceOf(storage));
        ASSERT_EQ(in.size(), out.size());
        EngineSetCacheBytes(0); // out to disk and back in
        EXPECT_EQ(out, ReadAll(SourceOf(storage)));
        EngineSetCacheBytes(kTestCacheBytes);
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (c.scale == 0.0) {
                EXPECT_EQ(in[i], out[i]) << "32 bits keep floats, even beyond full scale";
                continue;
            }
            const double steps = std::nearbyint(std::clamp(static_cast<double>(in[i]) * c.scale, -c.scale - 1.0, c.scale));
            EXPECT_NEAR(steps / c.scale, out[i], 1e-7) << "value " << in[i];
            // What came out goes back in unchanged.
            auto again = NewStorage(44100, 1, c.bits);
            WriteAll(again, {out[i]});
            EXPECT_EQ(out[i], ReadAll(SourceOf(again)).at(0));
        }
        if (c.scale != 0.0) {
            EXPECT_EQ(1.0f, out[6]) << "clipped at full scale";
            EXPECT_NEAR(c.lo, out[7], 1e-7);
        }
    }
}

TEST_F(TempStorageTest, DitherKeepsTheAverageAndShapesTheError)
{
    // A constant between two 8-bit steps: plain rounding always gives the
    // same step; dither makes the average of the output approach the input.
    const float x = 10.3f / 127.0f;
    std::vector<float> in(20000, x);
    for (LONG mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto storage = NewStorage(44100, 1, 8);
        storage->SetSampleFormat(8, mode);
        WriteAll(storage, in);
        auto out = ReadAll(SourceOf(storage));
        ASSERT_EQ(in.size(), out.size());
        EngineSetCacheBytes(0);
        EXPECT_EQ(out, ReadAll(SourceOf(storage))) << "dithered values survive the trip to disk";
        EngineSetCacheBytes(kTestCacheBytes);
        double mean = std::accumulate(out.begin(), out.end(), 0.0) / static_cast<double>(out.size()) * 127.0;
        double maxErr = 0.0;
        for (float v : out) maxErr = std::max(maxErr, std::abs(static_cast<double>(v) - x) * 127.0);
        if (mode == 0) {
            EXPECT_NEAR(10.0, mean, 1e-6);
        } else {
            EXPECT_NEAR(10.3, mean, 0.02);
            EXPECT_LE(maxErr, mode == 1 ? 1.0 : 3.0) << "errors stay within a few steps";
        }
    }
}

TEST_F(TempStorageTest, DitheredContentDoesNotDependOnHowItWasWritten)
{
    // Blocks are stored beside the writer; a dithered stream's error feedback
    // and noise run on from block to block, so any block quantised out of
    // turn changes the result. Many blocks, written whole, in odd chunks, and
    // after a Begin that cut off a stream with blocks still under way.
    auto in = Signal(40 * kTestBlockFrames, 2, 9);
    for (auto& v : in) v *= 0.731f; // between the 16-bit steps
    auto dithered = [&](std::size_t chunk, bool cutFirst) {
        auto storage = NewStorage(44100, 2, 16);
        storage->SetSampleFormat(16, DITHER_SHAPE_TPDF);
        if (cutFirst) {
            auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
            sink->Begin();
            SAFEARRAY* block = MakeBlock(std::vector<float>(in.begin(), in.begin() + 2 * 8 * kTestBlockFrames));
            EXPECT_EQ(S_OK, sink->Write(block));
            SafeArrayDestroy(block);
        }
        WriteAll(storage, in, chunk);
        return ReadAll(SourceOf(storage));
    };
    const auto whole = dithered(in.size(), false);
    ASSERT_EQ(in.size(), whole.size());
    EXPECT_EQ(whole, dithered(1234, false));
    EXPECT_EQ(whole, dithered(2 * kTestBlockFrames, false));
    EXPECT_EQ(whole, dithered(5000, true)) << "a new Begin starts the dither afresh";
}

TEST_F(TempStorageTest, CreationFailsWhenTheConfiguredFolderCannotHoldFiles)
{
    WriteProfileString("Directories", "Temporary", (TestTempFolder() + "/does/not/exist").c_str());
    CComPtr<ITempStorage> storage;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_TempStorage, storage)));
    // The document then writes the default folder and tries again.
    WriteProfileString("Directories", "Temporary", TestTempFolder().c_str());
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
}

} // namespace

namespace {

// Float content whose values are exact 16-bit steps (a reversed or cut 16-bit
// recording) takes 16-bit blocks and reads back unchanged; a 16-bit or a
// float document takes those blocks over without storing anything. Content
// with any value between the steps stays float, and a 16-bit document stores
// its own copy of it.
class TempStorageNarrowingTest : public EngineTest {};

TEST_F(TempStorageNarrowingTest, ExactContentIsKeptAt16BitsAndSharedAsItIs)
{
    const std::size_t frames = 5 * kTestBlockFrames + 17;
    const auto exact = Signal(frames, 2, 31);
    auto inexact = exact;
    inexact[3 * kTestBlockFrames * 2 + 5] += 0.25f / 32767.0f; // one value off the steps, in the fourth block
    struct Case {
        const char* name;
        const std::vector<float>* samples;
        std::uint64_t storedBytes; // on disk for the content
        SHORT documentBits;
        std::uint64_t blocksMadeByInsert;
    };
    const std::uint64_t block16 = kTestBlockFrames * 2 * 2, block32 = 2 * block16, tail16 = 4096; // pages
    const Case cases[] = {
        {"exact into 16 bits", &exact, 5 * block16 + tail16, 16, 0},
        {"exact into float", &exact, 5 * block16 + tail16, 32, 0},
        {"one value off into 16 bits", &inexact, 4 * block16 + block32 + tail16, 16, 1},
        {"one value off into float", &inexact, 4 * block16 + block32 + tail16, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto storage = NewStorage(44100, 2, 32);
        const auto before = EngineGetDiskUse();
        WriteAll(storage, *c.samples);
        auto source = SourceOf(storage);
        const auto written = EngineGetDiskUse();
        EXPECT_EQ(c.storedBytes, written.blockBytes - before.blockBytes);
        EXPECT_EQ(*c.samples, ReadAll(source)) << "the storage gives back the floats as written";

        auto audio = NewAudio(44100, 2, c.documentBits);
        ASSERT_EQ(S_OK, audio->Append(source, 0, LengthOf(source)));
        const auto inserted = EngineGetDiskUse();
        EXPECT_EQ(c.blocksMadeByInsert, inserted.blocksMade - written.blocksMade);
        // A 16-bit document rounds the value off the steps back onto its step.
        EXPECT_EQ(c.documentBits == 16 ? exact : *c.samples, ReadAll(audio));
    }
}

} // namespace

namespace {

class TempStorageLendingTest : public EngineTest {};

// Frames written into lent room land exactly as written blocks would, across
// block edges and mixed with blocks; room given back unused adds nothing.
TEST_F(TempStorageLendingTest, LentRoomHoldsWhatIsCommittedAcrossBlockEdges)
{
    const auto signal = Signal(3 * kTestBlockFrames + 300, 2, 41);
    auto storage = NewStorage(44100, 2, 16);
    auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
    auto lender = CComPtr<ITempStorage>(storage).As<IAudioSinkBuffer>();
    ASSERT_TRUE(lender);
    ASSERT_EQ(S_OK, sink->Begin());
    std::size_t at = 0;
    const std::size_t frames = signal.size() / 2;
    bool viaBlock = false;
    while (at < frames) {
        const LONGLONG want = std::min<LONGLONG>(700, static_cast<LONGLONG>(frames - at));
        if (viaBlock) {
            SAFEARRAY* block = MakeBlock(std::vector<float>(signal.begin() + 2 * at, signal.begin() + 2 * (at + want)));
            ASSERT_EQ(S_OK, sink->Write(block));
            SafeArrayDestroy(block);
            at += static_cast<std::size_t>(want);
        } else {
            float* room = nullptr;
            LONGLONG n = 0;
            ASSERT_EQ(S_OK, lender->LendBuffer(want, &room, &n));
            ASSERT_GE(n, 1);
            ASSERT_LE(n, want) << "never more room than asked";
            std::copy(signal.begin() + 2 * at, signal.begin() + 2 * (at + n), room);
            ASSERT_EQ(S_OK, lender->CommitBuffer(n));
            at += static_cast<std::size_t>(n);
            ASSERT_EQ(S_OK, lender->LendBuffer(10, &room, &n));
            ASSERT_EQ(S_OK, lender->CommitBuffer(0)) << "room given back unused";
        }
        viaBlock = !viaBlock;
    }
    ASSERT_EQ(S_OK, sink->End());
    EXPECT_EQ(signal, ReadAll(SourceOf(storage)));
    EXPECT_EQ(E_UNEXPECTED, lender->CommitBuffer(5)) << "nothing lent";
}

} // namespace
