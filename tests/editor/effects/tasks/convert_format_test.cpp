// Sample-format conversion of whole documents: channel layouts and rates,
// the stream's full length, the undo step, and refused formats.
#include <cmath>
#include <memory>

#include "effecttasks/ConvertFormatTask.h"
#include "task_fixture.h"

using namespace taskstest;

namespace {

// Converts whole documents to another rate, channel count or bit depth and compares the samples
// with values computed here. A task is built over the audio and a temporary storage, run to its
// end, and then told to finish; the document is read after that. Undo has to bring back both
// samples and format. Formats that are refused go through the same calls and must change nothing.
class ConvertFormat : public TaskTest {};

struct Format {
    LONG rate;
    SHORT channels;
    SHORT bits;
};

Format FormatOf(IAudioData* audio)
{
    // Zeroed, so a field that a failing call leaves alone reads 0, which none of the expected
    // formats contain.
    Format f{};
    // Rate and channels come from the source interface, the bit depth from the audio data itself.
    CComPtr<IAudioData>(audio).As<IAudioSource>()->GetFormat(&f.rate, &f.channels);
    audio->GetBitsPerSample(&f.bits);
    return f;
}

TEST_F(ConvertFormat, StereoToMonoSumsBothChannelsAndKeepsEveryFrame)
{
    const Samples original = Noise(44100, 2, 41);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    auto undo = WatchUndo(audio);
    // The order is rate, channels, bits, dither. CConvertFormatSettings has bits before channels.
    auto task = std::make_unique<CConvertFormatTask>(audio, storage, 44100, 1, 32, 0);
    ASSERT_TRUE(task->IsValid());
    RunToEnd(*task);
    task->OnFinished();
    const Samples mono = ReadAll(audio);
    ASSERT_EQ(44100u, mono.size()) << "the last frames are not lost";
    // Samples are interleaved, so mono sample 3 is made of samples 6 and 7. The comparison is
    // exact and therefore needs the same float factor and order of operations as the task.
    for (std::size_t i = 0; i < mono.size(); ++i)
        ASSERT_EQ(original[2 * i] * 0.7071f + original[2 * i + 1] * 0.7071f, mono[i]) << i;
    const Format f = FormatOf(audio);
    EXPECT_EQ(1, f.channels);
    EXPECT_EQ((std::vector<std::string>{"Converting sample format"}), undo->names);
    ASSERT_TRUE(undo->Undo(audio));
    EXPECT_EQ(original, ReadAll(audio));
    // Undo restores the channel count too; stereo samples under a mono format would play wrongly.
    EXPECT_EQ(2, FormatOf(audio).channels);
}

TEST_F(ConvertFormat, RateChangesGiveTheExactLengthAndTheNewResolution)
{
    struct Case {
        LONG from, to;
        SHORT bits;
        std::size_t expectedFrames;
    };
    // Each length is rounded up: 10001 x 22050 / 44100 = 5000.5 gives 5001, 10885.4 gives 10886
    // and 55130.5 gives 55131. Truncating would lose the last partial frame.
    const Case cases[] = {{44100, 22050, 16, 5001}, {44100, 48000, 24, 10886}, {8000, 44100, 32, 55131}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from << " -> " << k.to);
        // An odd count, so that halving the rate does not come out even.
        const std::size_t frames = 10001;
        Samples original(frames);
        for (std::size_t i = 0; i < frames; ++i)
            original[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 300.0 * static_cast<double>(i) / k.from));
        auto audio = MakeAudio(original, 1, k.from);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        auto task = std::make_unique<CConvertFormatTask>(audio, storage, k.to, 1, k.bits, 0);
        RunToEnd(*task);
        task->OnFinished();
        const Samples converted = ReadAll(audio);
        ASSERT_EQ(k.expectedFrames, converted.size()) << "ceil(frames x new rate / old rate)";
        const Format f = FormatOf(audio);
        EXPECT_EQ(k.to, f.rate);
        EXPECT_EQ(k.bits, f.bits);
        // The middle of the document is the same 300 Hz sine at the new rate.
        const std::size_t n = converted.size() / 2;
        // The middle is away from the resampler's edges. For 22050 Hz, n is 2500, the same instant
        // as input frame 5000. The tolerance leaves room for 16-bit rounding but not for a shift
        // by a frame, which can change the sine by about 0.04.
        EXPECT_NEAR(0.5 * std::sin(2.0 * M_PI * 300.0 * static_cast<double>(n) / k.to), converted[n], 1e-3);
        ASSERT_TRUE(undo->Undo(audio));
        // Bit for bit, although the conversion loses data: undo cannot work by converting back.
        EXPECT_EQ(original, ReadAll(audio));
        EXPECT_EQ(k.from, FormatOf(audio).rate);
    }
}

TEST_F(ConvertFormat, FormatsTheDialogCannotProduceAreRefused)
{
    struct Case {
        long rate;
        short channels, bits;
        long dither;
    };
    // Each row breaks a single field of an otherwise accepted 44100 Hz, 2 channel, 16 bit, dither
    // 0 format, so a refusal points at that field.
    const Case refused[] = {{0, 2, 16, 0}, {-44100, 2, 16, 0}, {512001, 2, 16, 0}, {44100, 0, 16, 0},
                            {44100, 9, 16, 0}, {44100, 2, 12, 0}, {44100, 2, 16, 3}, {44100, 2, 16, -1}};
    const Samples original = Noise(3000, 2, 42);
    for (const auto& k : refused) {
        SCOPED_TRACE(testing::Message() << k.rate << " " << k.channels << " " << k.bits << " " << k.dither);
        auto audio = MakeAudio(original, 2);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        auto task = std::make_unique<CConvertFormatTask>(audio, storage, k.rate, k.channels, k.bits, k.dither);
        EXPECT_FALSE(task->IsValid());
        // An invalid task is still run and finished, to show that a caller who skips IsValid does
        // not alter the document.
        RunToEnd(*task);
        EXPECT_FALSE(task->Succeeded());
        task->OnFinished();
        EXPECT_TRUE(undo->names.empty());
        EXPECT_EQ(original, ReadAll(audio));
    }
}

} // namespace
