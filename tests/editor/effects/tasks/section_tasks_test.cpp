// Reverse, mute and DC offset over sections of small documents, against
// plain-vector models, put in place as the document does and undone.
#include <memory>

#include "effecttasks/DCOffsetTask.h"
#include "effecttasks/MuteTask.h"
#include "effecttasks/ReverseTask.h"
#include "task_fixture.h"

using namespace taskstest;

namespace {

// Each test runs a task on a fresh document per case, compares every sample with a model computed
// on a plain vector, and in most cases undoes the step and expects the original back exactly.
class SectionTasks : public TaskTest {};

// The section runs from start up to but not including end. Bit c of mask selects channel c, so 1
// is left, 2 is right and 3 is both.
struct Case {
    std::int64_t start, end;
    DWORD mask;
};

// Channel c of frame i of an interleaved stereo model.
float& At(Samples& s, std::int64_t i, int c) { return s[static_cast<std::size_t>(i * 2 + c)]; }

Samples ReverseModel(Samples s, const Case& k)
{
    // Reads come from this copy because s is overwritten as the loop goes; past the middle it
    // would otherwise pick up samples already swapped. The mirror index pairs 123 with 19999 for
    // the section 123 to 20000, and maps the single frame 5 onto itself.
    const Samples original = s;
    for (std::int64_t i = k.start; i < k.end; ++i)
        for (int c = 0; c < 2; ++c)
            if (k.mask >> c & 1u) At(s, i, c) = original[static_cast<std::size_t>((k.start + k.end - 1 - i) * 2 + c)];
    return s;
}

TEST_F(SectionTasks, ReverseMatchesTheModelAndUndoesBitForBit)
{
    // 16385 frames: a full block and a single frame; partial masks keep
    // the unselected channel where it was.
    const Case cases[] = {{0, 16385, 3}, {0, 16385, 1}, {123, 20000, 2}, {5, 6, 3}, {40000, 40001 + 16384, 3}};
    // The document is longer than every section, so frames after the section are checked for
    // staying in place too.
    const Samples original = Noise(60000, 2, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << ".." << k.end << " mask " << k.mask);
        auto audio = MakeAudio(original, 2);
        auto storage = MakeStorage();
        // The watch is set up before the task runs, so that it sees the edit made by CompleteTask.
        auto undo = WatchUndo(audio);
        auto task = std::make_unique<CReverseTask>(audio, storage.As<IAudioSink>(), CSection(k.start, k.end), k.mask);
        RunToEnd(*task);
        EXPECT_FLOAT_EQ(1.0f, task->GetProgress());
        ASSERT_TRUE(CompleteTask(*task, audio, storage));
        EXPECT_EQ(ReverseModel(original, k), ReadAll(audio));
        EXPECT_EQ((std::vector<std::string>{"Reversing"}), undo->names) << "one step named after the task";
        ASSERT_TRUE(undo->Undo(audio));
        EXPECT_EQ(original, ReadAll(audio));
    }
}

TEST_F(SectionTasks, ReverseOfASectionPastTheEndStopsAtTheEnd)
{
    const Samples original = Noise(3000, 2, 2);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    auto task = std::make_unique<CReverseTask>(audio, storage.As<IAudioSink>(), CSection(1000, 999999), 3);
    RunToEnd(*task);
    CSection range;
    // Asked before the result is put in place. The end must be cut to 3000 before mirroring: frame
    // 1000 then receives frame 2999, whereas mirroring around 999999 would point far outside the
    // document.
    ASSERT_TRUE(task->GetResultRange(range));
    EXPECT_EQ(CSection(1000, 3000), range) << "the result covers what the document holds";
    ASSERT_TRUE(CompleteTask(*task, audio, storage));
    EXPECT_EQ(ReverseModel(original, {1000, 3000, 3}), ReadAll(audio));
}

TEST_F(SectionTasks, MuteSilencesOnlySelectedChannelsInItsOwnUndoStep)
{
    // The last case is the final frame alone, with the section ending exactly at the end of the
    // document.
    const Case cases[] = {{100, 20000, 1}, {100, 20000, 2}, {0, 30000, 3}, {29999, 30000, 3}};
    const Samples original = Noise(30000, 2, 3);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << ".." << k.end << " mask " << k.mask);
        auto audio = MakeAudio(original, 2);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        // This task gets the document and its storage together, not a source and a sink, since it
        // makes the edit itself.
        auto task = std::make_unique<CMuteTask>(CSection(k.start, k.end), CTaskDocument{audio, storage}, k.mask);
        RunToEnd(*task);
        CSection range;
        EXPECT_FALSE(task->GetResultRange(range)) << "mute puts its result in place itself";
        // Called directly here in place of CompleteTask, which has no result range to work with.
        // The document is compared only after this call.
        task->OnFinished();
        Samples model = original;
        for (std::int64_t i = k.start; i < k.end; ++i)
            for (int c = 0; c < 2; ++c)
                if (k.mask >> c & 1u) At(model, i, c) = 0.0f;
        EXPECT_EQ(model, ReadAll(audio));
        EXPECT_EQ((std::vector<std::string>{"Mute"}), undo->names);
        ASSERT_TRUE(undo->Undo(audio));
        EXPECT_EQ(original, ReadAll(audio));
    }
}

TEST_F(SectionTasks, DCOffsetIsMeasuredOverTheFirstFiveSecondsAndRemovedEverywhere)
{
    // 1000 Hz: five seconds are 5000 frames. Left: 0.25 for the first five
    // seconds, 0.5 after; right: a mean of -0.125 over the whole.
    constexpr LONG rate = 1000;
    struct DcCase {
        std::int64_t frames; // section length from frame 200
        DWORD mask;
        double left, right;  // the offsets expected to be removed
    };
    // The window starts at the section, so it covers frames 200 to 5200, where the left channel is
    // 0.25 throughout; its later 0.5 must not enter the mean and ends at 0.25. A section of 2000
    // frames is shorter than the window and is averaged as it is. With mask 2 the left channel
    // keeps its offset, hence 0.0.
    const DcCase cases[] = {{60000, 3, 0.25, -0.125}, {2000, 3, 0.25, -0.125}, {60000, 2, 0.0, -0.125}};
    Samples original(70000 * 2);
    for (std::int64_t i = 0; i < 70000; ++i) {
        At(original, i, 0) = i < 5200 ? 0.25f : 0.5f;
        // Alternates between 0 and -0.25, so any even number of frames averages to exactly -0.125.
        // All values here are exact in binary, which allows the results to be compared for
        // equality.
        At(original, i, 1) = (i % 2 ? -0.25f : 0.0f);
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.frames << " mask " << k.mask);
        auto audio = MakeAudio(original, 2, rate);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        const CSection section(200, 200 + k.frames);
        auto task = std::make_unique<CDCOffsetTask>(audio, storage.As<IAudioSink>(), section, k.mask);
        RunToEnd(*task);
        ASSERT_TRUE(CompleteTask(*task, audio, storage));
        Samples model = original;
        // Both channels can be treated alike, because an unselected one has an expected offset of
        // 0.0 and subtracting it changes nothing.
        for (std::int64_t i = section.m_nStart; i < section.m_nEnd; ++i) {
            At(model, i, 0) = static_cast<float>(At(model, i, 0) - k.left);
            At(model, i, 1) = static_cast<float>(At(model, i, 1) - k.right);
        }
        EXPECT_EQ(model, ReadAll(audio));
        ASSERT_TRUE(undo->Undo(audio));
        EXPECT_EQ(original, ReadAll(audio));
    }
}

} // namespace
