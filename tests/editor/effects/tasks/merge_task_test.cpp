// Paste, mix paste and overwrite paste of a clipboard into small documents,
// against a plain-vector model with the channel mapping written out per case.
#include <memory>

#include "effecttasks/AudioResampler.h"
#include "effecttasks/MergeTask.h"
#include "task_fixture.h"

using namespace taskstest;

namespace {

// Pastes, mixes and overwrites a clipboard into a document and compares the result with a simple
// model on plain vectors. Each case states its channel mapping by hand; the mapping is checked
// against the task's own and also drives the model, so the masks are not interpreted twice. The
// task then runs and finishes, and the document has to equal the model exactly and return to its
// first state on undo. A second test covers a clipboard of another sample rate, with the resampler
// itself as the reference.
class MergeTask : public TaskTest {};

struct MergeCase {
    const char* name;
    int docChannels, clipChannels;
    std::int64_t docFrames, clipFrames;
    std::int64_t start, end;
    // One bit per channel, the lowest for channel 0: mask 2 selects only the second channel. The
    // document's mask comes first here, but the task takes the clipboard's first.
    DWORD mask, clipMask;
    // In the rows 1 is paste, 2 mix and 3 overwrite.
    int mode;
    // Whether the clipboard is used to its end even where that runs past the section.
    bool whole;
    std::vector<int> map; // clipboard channel per document channel, -1 unselected
};

// Works on interleaved samples; a and b are the clipboard and document gains and count only when
// mixing.
Samples Model(const MergeCase& k, const Samples& doc, const Samples& clip, float a, float b)
{
    const int tc = k.docChannels, cc = k.clipChannels;
    // Reads silence past the document's end, which is needed when a mix makes the document longer.
    auto docAt = [&](std::int64_t i, int t) {
        return i < k.docFrames ? doc[static_cast<std::size_t>(i * tc + t)] : 0.0f;
    };
    if (k.mode == CMergeTask::ModePaste) {
        // Paste inserts: the document after start moves back by the clipboard's length. Unselected
        // channels get silence for the inserted frames, and the section's end plays no part.
        Samples out(doc.begin(), doc.begin() + k.start * tc);
        for (std::int64_t j = 0; j < k.clipFrames; ++j)
            for (int t = 0; t < tc; ++t)
                out.push_back(k.map[static_cast<std::size_t>(t)] < 0 ? 0.0f
                                                                     : clip[static_cast<std::size_t>(j * cc + k.map[static_cast<std::size_t>(t)])]);
        out.insert(out.end(), doc.begin() + k.start * tc, doc.end());
        return out;
    }
    // 10000 clipboard frames into section 2000 to 6000 give min(10000, 4000) = 4000. With whole
    // set all 10000 are used, up to frame 12000.
    const std::int64_t n = k.whole ? k.clipFrames : std::min(k.clipFrames, k.end - k.start);
    // Grows the document only if needed: 5000 frames with 10000 mixed in at 3000 become 13000.
    const std::int64_t frames = std::max(k.docFrames, k.start + n);
    Samples out(static_cast<std::size_t>(frames * tc));
    for (std::int64_t i = 0; i < frames; ++i)
        for (int t = 0; t < tc; ++t) {
            float v = docAt(i, t);
            const int s = k.map[static_cast<std::size_t>(t)];
            // Outside the covered range, and in unselected channels, the document's sample passes
            // through.
            if (i >= k.start && i < k.start + n && s >= 0) {
                const float c = clip[static_cast<std::size_t>((i - k.start) * cc + s)];
                // Keep this order of operations: the results are compared for exact equality, and
                // floats summed differently may differ in the last bit.
                v = k.mode == CMergeTask::ModeMix ? c * a + v * b : c;
            }
            out[static_cast<std::size_t>(i * tc + t)] = v;
        }
    return out;
}

TEST_F(MergeTask, EveryModeMatchesTheModelAndUndoesBitForBit)
{
    const MergeCase cases[] = {
        {"overwrite 10 s into 4 s", 2, 2, 20000, 10000, 2000, 6000, 3, 3, 3, false, {0, 1}},
        {"mix, minimum", 2, 2, 20000, 10000, 2000, 6000, 3, 3, 2, false, {0, 1}},
        {"mix, maximum runs past the section", 2, 2, 20000, 10000, 2000, 6000, 3, 3, 2, true, {0, 1}},
        {"mix, maximum past the document end", 2, 2, 5000, 10000, 3000, 5000, 3, 3, 2, true, {0, 1}},
        {"mix, maximum, selection longer than the clipboard", 2, 2, 20000, 10000, 1000, 15000, 3, 3, 2, true, {0, 1}},
        {"mix, one channel", 2, 2, 20000, 10000, 2000, 6000, 2, 3, 2, false, {-1, 0}},
        {"paste mono into both channels", 2, 1, 20000, 7000, 2000, INT64_MAX, 3, 1, 1, false, {0, 0}},
        {"paste mono into channel 1", 2, 1, 20000, 7000, 2000, INT64_MAX, 2, 1, 1, false, {-1, 0}},
        {"paste at the end", 2, 2, 20000, 7000, 20000, INT64_MAX, 3, 3, 1, false, {0, 1}},
        {"overwrite mono into channel 1", 2, 1, 20000, 7000, 2000, 9000, 2, 1, 3, false, {-1, 0}},
        {"overwrite stereo into mono", 1, 2, 20000, 7000, 2000, 9000, 1, 3, 3, false, {0}},
        {"clipboard holding channel 1 only", 2, 2, 20000, 7000, 2000, 9000, 3, 2, 3, false, {1, 1}},
    };
    // Two different gains, so swapping clipboard and document would show. Both are powers of two,
    // which scales the samples without rounding.
    const float clipLevel = 0.5f;
    const float targetLevel = 0.25f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Different seeds keep document and clipboard apart, so a sample taken from the wrong one
        // is noticed.
        const Samples doc = Noise(static_cast<std::size_t>(k.docFrames), k.docChannels, 21);
        const Samples clip = Noise(static_cast<std::size_t>(k.clipFrames), k.clipChannels, 22);
        auto audio = MakeAudio(doc, static_cast<SHORT>(k.docChannels));
        auto clipboard = MakeAudio(clip, static_cast<SHORT>(k.clipChannels));
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        auto task = std::make_unique<CMergeTask>(CTaskDocument{audio, storage}, clipboard, k.clipMask,
                                                 CSection(k.start, k.end), k.mask, k.mode, k.whole, clipLevel,
                                                 targetLevel);
        // Compared before the run, so a mapping mistake is reported as such and not just as wrong
        // samples.
        for (int t = 0; t < k.docChannels; ++t) EXPECT_EQ(k.map[static_cast<std::size_t>(t)], task->MapChannel(t));
        RunToEnd(*task);
        EXPECT_FLOAT_EQ(1.0f, task->GetProgress());
        CSection range;
        EXPECT_FALSE(task->GetResultRange(range)) << "the task edits the document itself";
        task->OnFinished();
        // The task gets the real gains in each mode while the model gets 1 unless it mixes, so
        // paste and overwrite are shown to ignore the levels.
        const Samples expected = Model(k, doc, clip, k.mode == CMergeTask::ModeMix ? clipLevel : 1.0f,
                                       k.mode == CMergeTask::ModeMix ? targetLevel : 1.0f);
        EXPECT_EQ(expected, ReadAll(audio));
        ASSERT_EQ(1u, undo->names.size());
        EXPECT_EQ(task->GetDescription(), undo->names[0]);
        ASSERT_TRUE(undo->Undo(audio));
        // Also covers the cases that made the document longer: undo has to bring back the old
        // length.
        EXPECT_EQ(doc, ReadAll(audio));
    }
}

TEST_F(MergeTask, AClipboardOfAnotherRateIsConvertedWhole)
{
    const Samples doc = Noise(10000, 2, 31);
    const Samples clip = Noise(9600, 2, 32); // 0.2 s at 48000 Hz
    auto audio = MakeAudio(doc, 2, 44100);
    auto clipboard = MakeAudio(clip, 2, 48000);
    auto storage = MakeStorage();
    // Paste at frame 500, which is sample 1000 in the vectors below. The end is open because a
    // paste replaces nothing.
    auto task = std::make_unique<CMergeTask>(CTaskDocument{audio, storage}, clipboard, 3, CSection(500, INT64_MAX), 3,
                                             CMergeTask::ModePaste, false, 1.0f, 1.0f);
    RunToEnd(*task);
    task->OnFinished();

    // The same converter fed in one piece. The task must match it exactly, however it cuts the
    // clipboard into blocks.
    CAudioResampler reference;
    ASSERT_TRUE(reference.Init(48000, 44100, 2, 2));
    ASSERT_TRUE(reference.Write(clip.data(), 9600));
    Samples converted;
    // A braced list is evaluated from left to right, so Read is called before Flush and the tail
    // lands at the end.
    for (SAFEARRAY* block : {reference.Read(), reference.Flush()}) {
        // Counts floats, not frames, so both channels are included.
        const auto n = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        converted.insert(converted.end(), static_cast<float*>(data), static_cast<float*>(data) + n);
        SafeArrayUnaccessData(block);
        // The arrays belong to the caller once returned.
        SafeArrayDestroy(block);
    }
    // 9600 x 44100 / 48000 = 8820 frames of two samples. Without the flushed tail the count would
    // fall short.
    ASSERT_EQ(8820u * 2, converted.size()) << "0.2 s at 44100 Hz, the tail included";
    Samples expected(doc.begin(), doc.begin() + 1000);
    expected.insert(expected.end(), converted.begin(), converted.end());
    expected.insert(expected.end(), doc.begin() + 1000, doc.end());
    EXPECT_EQ(expected, ReadAll(audio));
}

} // namespace
