// Normalize: peak and RMS levels of the selected channels against a plain
// model, silence and aborts leaving no result, and the RMS of a long noise
// recording against a double-precision reference.
#include <cmath>
#include <memory>
#include <random>

#include "effecttasks/NormalizeTask.h"
#include "engine/engine.h"
#include "task_fixture.h"
#include "win32/safearray.h"

using namespace taskstest;

namespace {

// The tests share one path: MakeAudio builds a document, the task reads it as a source and writes
// to the sink of a storage, RunToEnd drives it, and CompleteTask puts the result in place and
// returns whether there was one. The long recording at the end instead reads the written storage
// directly.
class NormalizeTest : public TaskTest {};

// Channel c of frame i of an interleaved model.
float At(const Samples& s, int channels, std::size_t i, int c) { return s[i * std::size_t(channels) + std::size_t(c)]; }

// Covers frames from up to but not including to, and needs to > from, as an empty range divides
// zero by zero. Squares are summed in double so that rounding in the check stays far below the
// tolerances used on it.
double Rms(const Samples& s, int channels, int c, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(At(s, channels, i, c)) * At(s, channels, i, c);
    return std::sqrt(sum / double(to - from));
}

// Takes absolute values, so the left channel's -0.5 counts as 0.5. An empty range gives 0.
float Peak(const Samples& s, int channels, int c, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(At(s, channels, i, c)));
    return p;
}

TEST_F(NormalizeTest, ReachesThePeakOrRmsLevelOfTheSelectedChannels)
{
    // Stereo, 3000 frames: the left channel peaks at -0.5 (frame 700), the
    // right at 0.25; both otherwise +-0.1 in alternation.
    Samples original(6000);
    for (std::size_t i = 0; i < 3000; ++i) {
        original[2 * i] = (i % 2) ? 0.1f : -0.1f;
        original[2 * i + 1] = (i % 2) ? -0.1f : 0.1f;
    }
    // Both odd-sized samples lie inside frames 500 to 2500, so the partial sections of the peak
    // cases still contain them.
    original[2 * 700] = -0.5f;
    original[2 * 1200 + 1] = 0.25f;

    // Bit c of mask selects channel c: 1 is left, 2 is right, 3 is both. The section runs from
    // start up to but not including end, and target is a linear level, with 1.0 as full scale.
    struct Case {
        const char* name;
        std::int64_t start, end;
        DWORD mask;
        float target;
        bool rms;
    };
    // v counts tenths of a decibel, so v / 200 equals dB / 20: -30 / 200 = -0.15, and 10 to the
    // power -0.15 is the linear factor for -3 dB.
    const float minus3dB = std::pow(10.0f, -30.0f / 200.0f); // v = -30: 0.7079
    // With both channels selected the louder one decides: 1.0 / 0.5 gives a gain of 2, and the
    // right channel's peak ends at 0.5. With the right alone and a target of 0.5 the gain is 0.5 /
    // 0.25 = 2; if the left channel's peak leaked into the measurement it would be 1, and the
    // comparison would fail.
    for (const Case& k : {
             Case{"peak of both channels to full scale", 0, 3000, 3, 1.0f, false},
             Case{"peak to -3 dB", 0, 3000, 3, minus3dB, false},
             Case{"only the left channel", 500, 2500, 1, 1.0f, false},
             Case{"only the right channel", 500, 2500, 2, 0.5f, false},
             // The whole recording: the peak comes from the level summaries,
             // of the selected channel only.
             Case{"only the right channel of the whole recording", 0, 3000, 2, 0.5f, false},
             Case{"RMS of both channels", 100, 2900, 3, 0.5f, true},
             Case{"RMS of the left channel", 0, 3000, 1, 0.2f, true},
         }) {
        SCOPED_TRACE(k.name);
        // Each case needs its own document, because CompleteTask changes the one it is given.
        auto audio = MakeAudio(original, 2);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        auto task = std::make_unique<CNormalizeTask>(audio, storage.As<IAudioSink>(), CSection(k.start, k.end), k.mask,
                                                     k.target, k.rms);
        RunToEnd(*task);
        EXPECT_FLOAT_EQ(1.0f, task->GetProgress());
        ASSERT_TRUE(CompleteTask(*task, audio, storage));
        const Samples result = ReadAll(audio);
        ASSERT_EQ(original.size(), result.size());
        // The model: one gain over the selected channels of the section.
        double level = 0.0;
        if (k.rms) {
            double sum = 0.0;
            for (int c = 0; c < 2; ++c)
                if (k.mask >> c & 1u)
                    for (auto i = std::size_t(k.start); i < std::size_t(k.end); ++i)
                        sum += double(At(original, 2, i, c)) * At(original, 2, i, c);
            // The divisor is the number of frames, although the sum runs over all selected
            // channels. For both channels over 100 to 2900 the squares add up to about 56.29, so
            // the level is sqrt(56.29 / 2800), about 0.142, and the gain about 3.53.
            level = std::sqrt(sum / double(k.end - k.start));
        } else {
            // One maximum is taken across the selected channels rather than one per channel, which
            // keeps their balance unchanged.
            for (int c = 0; c < 2; ++c)
                if (k.mask >> c & 1u)
                    level = std::max<double>(level, Peak(original, 2, c, std::size_t(k.start), std::size_t(k.end)));
        }
        // Divided in double and narrowed once. The samples are compared exactly below, so a gain
        // rounded in another way could differ in the last bit and fail.
        const float gain = float(double(k.target) / level);
        for (std::size_t i = 0; i < 3000; ++i)
            for (int c = 0; c < 2; ++c) {
                // The shift binds tighter than the bitwise and, so this tests bit c of the mask.
                // Samples outside the section or in an unselected channel must come back
                // unchanged.
                const bool inside = (k.mask >> c & 1u) && i >= std::size_t(k.start) && i < std::size_t(k.end);
                const float expected = inside ? At(original, 2, i, c) * gain : At(original, 2, i, c);
                ASSERT_EQ(expected, At(result, 2, i, c)) << "frame " << i << " channel " << c;
            }
        // A check that does not rest on the model: the loudest selected sample of the result must
        // sit at the target. The tolerance leaves room for rounding the gain and the product to
        // float.
        if (!k.rms) {
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                if (k.mask >> c & 1u) peak = std::max(peak, Peak(result, 2, c, std::size_t(k.start), std::size_t(k.end)));
            EXPECT_NEAR(k.target, peak, 1e-6);
        }
        // Comparing the whole list also proves that the edit made exactly one undo step.
        EXPECT_EQ((std::vector<std::string>{"Normalize"}), undo->names);
    }
}

TEST_F(NormalizeTest, RmsOfTwoEqualChannelsCountsFramesNotSamples)
{
    // Equal per-channel RMS r measures r x sqrt(2): each channel ends at
    // target / sqrt(2).
    const Samples original = Noise(5000, 2, 7);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    CNormalizeTask task(audio, storage.As<IAudioSink>(), CSection(0, 5000), 3, 0.5f, true);
    RunToEnd(task);
    ASSERT_TRUE(CompleteTask(task, audio, storage));
    const Samples result = ReadAll(audio);
    // Adds the mean squares of the two channels, which equals dividing the joint sum by the frame
    // count. If the task divided by samples instead, its level would be too low by sqrt(2) and
    // this value would come out near 0.707.
    const double both = std::sqrt(Rms(result, 2, 0, 0, 5000) * Rms(result, 2, 0, 0, 5000) +
                                  Rms(result, 2, 1, 0, 5000) * Rms(result, 2, 1, 0, 5000));
    EXPECT_NEAR(0.5, both, 1e-5);
}

TEST_F(NormalizeTest, NothingIsLimited)
{
    // One spike among quiet samples: an RMS target of 0.5 lifts the spike
    // far above full scale, and it is written as it is.
    Samples original(4000, 0.01f);
    // The squares sum to 3999 x 0.0001 + 0.81, about 1.21, so the RMS is about 0.0174 and the gain
    // about 28.7. The spike lands near 25.9, well over the bound of 5.
    original[2000] = 0.9f;
    auto audio = MakeAudio(original, 1);
    auto storage = MakeStorage();
    CNormalizeTask task(audio, storage.As<IAudioSink>(), CSection(0, 4000), 1, 0.5f, true);
    RunToEnd(task);
    ASSERT_TRUE(CompleteTask(task, audio, storage));
    EXPECT_GT(ReadAll(audio)[2000], 5.0f);
}

// A source that aborts the task on a chosen read.
class CAbortingSource final : public CComObject<CAbortingSource, IAudioSource> {
public:
    explicit CAbortingSource(IAudioSource* inner) : m_inner(inner) {}
    HRESULT Read(AUDIOREADER reader, SAFEARRAY* block) override
    {
        // Reads are numbered from 0 across both passes. The abort comes before the read is
        // forwarded, and the read still delivers its block, so the task has to notice the abort by
        // itself rather than through a failed call.
        if (reads++ == abortAt && task) task->Abort();
        return m_inner->Read(reader, block);
    }
    HRESULT Seek(AUDIOREADER reader, LONGLONG frame) override { return m_inner->Seek(reader, frame); }
    HRESULT GetFormat(LONG* rate, SHORT* channels) override { return m_inner->GetFormat(rate, channels); }
    HRESULT GetLength(LONGLONG* frames) override { return m_inner->GetLength(frames); }
    HRESULT OpenReader(AUDIOREADER* reader) override { return m_inner->OpenReader(reader); }
    HRESULT CloseReader(AUDIOREADER reader) override { return m_inner->CloseReader(reader); }
    // The counter starts at 0, so -1 matches no read and leaves the source a plain pass-through.
    int abortAt = -1;
    int reads = 0;
    // Set after construction, since the task takes this source in its own constructor. It is a
    // plain pointer, so the task must still exist whenever Read is called.
    IAudioTask* task = nullptr;

private:
    CComPtr<IAudioSource> m_inner;
};

TEST_F(NormalizeTest, SilenceAbortsAndFailuresGiveNoResult)
{
    // 40000 frames: three blocks per pass (reads 0-2 measure, 3-5 scale).
    const Samples noise = Noise(40000, 2, 3);
    {
        SCOPED_TRACE("silence");
        // 2000 samples are 1000 stereo frames. Their peak is 0, for which no finite gain reaches
        // the target.
        const Samples silence(2000, 0.0f);
        auto audio = MakeAudio(silence, 2);
        auto storage = MakeStorage();
        CNormalizeTask task(audio, storage.As<IAudioSink>(), CSection(0, 1000), 3, 1.0f, false);
        RunToEnd(task);
        EXPECT_FALSE(CompleteTask(task, audio, storage));
        EXPECT_EQ(silence, ReadAll(audio));
    }
    // Read 1 is the middle block of the measuring pass, read 4 that of the scaling pass. The
    // second case stops the task when it is already past measuring, and the document must still be
    // untouched.
    for (int abortAt : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "abort at read " << abortAt);
        auto audio = MakeAudio(noise, 2);
        auto source = CAbortingSource::Create(audio.As<IAudioSource>());
        auto storage = MakeStorage();
        CNormalizeTask task(source, storage.As<IAudioSink>(), CSection(0, 40000), 3, 1.0f, false);
        source->abortAt = abortAt;
        source->task = &task;
        RunToEnd(task);
        CSection range;
        EXPECT_FALSE(task.GetResultRange(range));
        EXPECT_FALSE(CompleteTask(task, audio, storage));
        EXPECT_EQ(noise, ReadAll(audio));
    }
    struct Fault {
        const char* name;
        bool failOpen;
        int failReadAt;
        bool failWrite;
    };
    // Each case switches on one fault and leaves the others off, with -1 where no read is meant to
    // fail. The failing reads are again the middle blocks of the two passes.
    for (const Fault& f : {Fault{"open", true, -1, false}, Fault{"read while measuring", false, 1, false},
                           Fault{"read while scaling", false, 4, false}, Fault{"write", false, -1, true}}) {
        SCOPED_TRACE(f.name);
        auto audio = MakeAudio(noise, 2);
        auto source = CFaultySource::Create(audio.As<IAudioSource>());
        source->failOpen = f.failOpen;
        source->failReadAt = f.failReadAt;
        auto storage = CFaultyStorage::Create(MakeStorage());
        storage->failWrite = f.failWrite;
        CNormalizeTask task(source, storage.As<IAudioSink>(), CSection(0, 40000), 3, 1.0f, false);
        RunToEnd(task);
        EXPECT_FALSE(CompleteTask(task, audio, storage));
        EXPECT_EQ(noise, ReadAll(audio));
    }
}

TEST_F(NormalizeTest, RmsOfTenMinutesOfNoiseMatchesADoubleReference)
{
    // 10 minutes of mono white noise at 44.1 kHz, written in pieces; the
    // reference sums the same squares in double.
    EngineSetBlockFrames(65536);
    // 26,460,000 frames; the LL suffix makes the product 64-bit from the start.
    constexpr std::int64_t kFrames = 10LL * 60 * 44100;
    CComPtr<IAudioData> audio;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, audio));
    ASSERT_EQ(S_OK, audio->SetFormat(44100, 1, 32));
    auto storage = MakeStorage();
    storage->SetFormat(44100, 1);
    auto sink = storage.As<IAudioSink>();
    sink->Begin();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    double reference = 0.0;
    constexpr ULONG kPiece = 1 << 20;
    for (std::int64_t done = 0; done < kFrames;) {
        // The last piece is shorter: 25 pieces of 1,048,576 frames leave 245,600.
        const ULONG n = ULONG(std::min<std::int64_t>(kPiece, kFrames - done));
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, n);
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        auto* f = static_cast<float*>(data);
        for (ULONG i = 0; i < n; ++i) {
            f[i] = value(rng);
            // Squares the value as stored in the float block, so the reference sees exactly the
            // samples that the task reads.
            reference += double(f[i]) * f[i];
        }
        // Access has to end before the array is destroyed, because SafeArrayDestroy refuses a
        // locked array.
        SafeArrayUnaccessData(block);
        ASSERT_EQ(S_OK, sink->Write(block));
        SafeArrayDestroy(block);
        done += n;
    }
    sink->End();
    CComPtr<IAudioSource> content;
    ASSERT_EQ(S_OK, storage->GetSource(&content));
    ASSERT_EQ(S_OK, audio->Append(content, 0, kFrames));

    // The output goes to a second storage, separate from the one that holds the document's
    // content.
    auto target = MakeStorage();
    CNormalizeTask task(audio, target.As<IAudioSink>(), CSection(0, kFrames), 1, 0.25f, true);
    RunToEnd(task);
    // The mean square of this noise is about 1/3, so the sum is near 8.8 million and the tolerance
    // near 0.009. A float accumulator has steps of a whole 1 at that size and could not come this
    // close.
    EXPECT_NEAR(reference, task.GetSumOfSquares(), reference * 1e-9);
    ASSERT_TRUE(task.Succeeded());
    // The written result's RMS, summed in double, is the target.
    CComPtr<IAudioSource> result;
    ASSERT_EQ(S_OK, target->GetSource(&result));
    double sum = 0.0;
    for (float x : ReadAll(result)) sum += double(x) * x;
    // Expressed as the distance from the target in decibels; 0.01 dB is roughly 0.12 percent of
    // the level.
    const double rmsDb = 20.0 * std::log10(std::sqrt(sum / double(kFrames)) / 0.25);
    EXPECT_NEAR(0.0, rmsDb, 0.01);
}

} // namespace
