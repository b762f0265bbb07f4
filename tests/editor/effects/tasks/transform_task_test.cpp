// The transform task with stand-in effects: every frame reaches the effect
// once and in order, held-back frames come out at the flush, unselected
// channels keep the document's samples.
#include <memory>

#include "testsupport/transform_stub.h"
#include "effecttasks/TransformTask.h"
#include "task_fixture.h"

using namespace taskstest;

namespace {

// Adds nothing to the shared fixture; it only gives these tests their own suite name.
class TransformTask : public TaskTest {};

// Doubles every sample and holds the last `hold` frames of each block back
// until the next block or the flush. Behaviours: 0 normal, 1 answers null
// (input passes on), 2 fails.
class CTestEffect final : public CComObject<CTestEffect, CAudioTransformStub> {
public:
    CTestEffect(int hold, int behaviour, int tail = 0) : m_hold(hold), m_behaviour(behaviour), m_tail(tail) {}

    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override
    {
        const Samples in = Values(input);
        // Recorded before the behaviour is looked at, so input counts as seen even when the effect
        // answers nothing or fails.
        seen.insert(seen.end(), in.begin(), in.end());
        // Leaves *output unwritten and holds nothing back, so a later flush has only the tail to
        // give.
        if (m_behaviour == 1) return S_OK;
        if (m_behaviour == 2) return E_FAIL;
        m_held.insert(m_held.end(), in.begin(), in.end());
        // The hold is in frames, the buffer in single values. With hold 1000 in stereo, a first
        // block of 16384 frames gives 32768 values: 2000 stay and 30768 leave. The minimum covers
        // blocks shorter than the hold, which are kept whole.
        const std::size_t keep = std::min(m_held.size(), static_cast<std::size_t>(m_hold * m_channels));
        Samples out(m_held.begin(), m_held.end() - static_cast<std::ptrdiff_t>(keep));
        m_held.erase(m_held.begin(), m_held.end() - static_cast<std::ptrdiff_t>(keep));
        *output = Block(out);
        return S_OK;
    }
    HRESULT Flush(SAFEARRAY** remainder) override
    {
        ++flushes;
        // The tail goes in behind the held frames, before Block doubles everything, so its 0.5
        // comes out as 1.0.
        m_held.insert(m_held.end(), static_cast<std::size_t>(m_tail * m_channels), 0.5f);
        *remainder = Block(m_held);
        m_held.clear();
        return S_OK;
    }
    HRESULT Reset() override
    {
        // Drops only the audio in transit; seen and flushes go on counting across a reset.
        m_held.clear();
        return S_OK;
    }
    HRESULT SetFormat(LONG, SHORT channels) override
    {
        // Has to arrive before the first block of a stream that is not stereo, since hold and tail
        // are turned into values with it.
        m_channels = channels;
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override
    {
        *name = SysAllocString("Doubler & Co");
        return S_OK;
    }
    HRESULT SetSection(LONGLONG, LONGLONG) override { return S_OK; }

    Samples seen;
    int flushes = 0;

private:
    static Samples Values(SAFEARRAY* block)
    {
        Samples v(static_cast<std::size_t>(SafeArrayGetTotalCount(block)));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy_n(static_cast<float*>(data), v.size(), v.begin());
        SafeArrayUnaccessData(block);
        return v;
    }
    SAFEARRAY* Block(const Samples& values)
    {
        Samples doubled = values;
        // The buffer keeps undoubled input, so each value is doubled once, on its way out.
        // Doubling floats of this size is exact, which lets the tests compare with == instead of a
        // tolerance.
        for (auto& x : doubled) x *= 2.0f;
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(doubled.size()));
        void* data = nullptr;
        SafeArrayAccessData(block, &data);
        std::copy(doubled.begin(), doubled.end(), static_cast<float*>(data));
        SafeArrayUnaccessData(block);
        return block;
    }
    int m_hold;
    int m_behaviour;
    int m_tail; // frames of 0.5 the flush adds, like an echo's tail
    int m_channels = 2;
    Samples m_held;
};

TEST_F(TransformTask, HeldBackFramesArriveOnceAndUnselectedChannelsKeepTheirSamples)
{
    const Samples original = Noise(50000, 2, 7);
    const CSection section(1000, 41000); // 16384 + 16384 + 7232 frames
    // Bit n selects channel n: both channels, then only the first, then only the second.
    for (DWORD mask : {3u, 1u, 2u}) {
        SCOPED_TRACE(mask);
        auto audio = MakeAudio(original, 2);
        auto storage = MakeStorage();
        auto undo = WatchUndo(audio);
        auto effect = CTestEffect::Create(1000, 0);
        auto task = std::make_unique<CTransformTask>(audio, storage.As<IAudioSink>(), effect, section, mask);
        EXPECT_EQ("Doubler & Co", task->GetDescription());
        RunToEnd(*task);
        // Frames 1000 to 41000 in interleaved stereo are values 2000 to 82000.
        const Samples sectionSamples(original.begin() + 2000, original.begin() + 82000);
        EXPECT_EQ(sectionSamples, effect->seen) << "every frame once, in order";
        EXPECT_EQ(1, effect->flushes);
        ASSERT_TRUE(CompleteTask(*task, audio, storage));
        Samples model = original;
        // The index modulo 2 is the channel. With mask 2, value 2001 belongs to channel 1, whose
        // bit is set, so it doubles, while value 2000 stays as it was.
        for (std::size_t i = 2000; i < 82000; ++i)
            if (mask >> (i % 2) & 1u) model[i] *= 2.0f;
        EXPECT_EQ(model, ReadAll(audio));
        EXPECT_EQ((std::vector<std::string>{"Doubler & Co"}), undo->names);
        ASSERT_TRUE(undo->Undo(audio));
        EXPECT_EQ(original, ReadAll(audio));
    }
}

TEST_F(TransformTask, UnselectedChannelsAreSilentWhereTheEffectRunsPastTheSection)
{
    const Samples original = Noise(30000, 2, 11);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    // The section has 8000 frames and the flush adds 5000, so 13000 frames take its place and the
    // document grows from 30000 to 35000.
    auto effect = CTestEffect::Create(700, 0, 5000);
    auto task = std::make_unique<CTransformTask>(audio, storage.As<IAudioSink>(), effect, CSection(20000, 28000), 1);
    RunToEnd(*task);
    ASSERT_TRUE(CompleteTask(*task, audio, storage));
    Samples model(original.begin(), original.begin() + 40000);
    // Walks the section one frame at a time: the selected first channel is doubled, the second is
    // copied from the document.
    for (std::size_t i = 40000; i < 56000; i += 2) {
        model.push_back(original[i] * 2.0f);
        model.push_back(original[i + 1]);
    }
    // In the tail the second channel has to be zero: the document's samples after the section must
    // not leak in, as they follow later in their own place.
    for (int i = 0; i < 5000; ++i) {
        model.push_back(1.0f);
        model.push_back(0.0f);
    }
    model.insert(model.end(), original.begin() + 56000, original.end());
    EXPECT_EQ(model, ReadAll(audio));
}

TEST_F(TransformTask, AnEffectThatAnswersNothingPassesTheAudioOn)
{
    const Samples original = Noise(20000, 2, 8);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    // The task still gives a range here, so the section is really replaced, by samples equal to
    // the old ones.
    auto effect = CTestEffect::Create(0, 1);
    auto task = std::make_unique<CTransformTask>(audio, storage.As<IAudioSink>(), effect, CSection(0, 20000), 3);
    RunToEnd(*task);
    ASSERT_TRUE(CompleteTask(*task, audio, storage));
    EXPECT_EQ(original, ReadAll(audio));
}

TEST_F(TransformTask, AChainRunsItsEffectsInOrderAndIsDescribedGenerally)
{
    const Samples original = Noise(20000, 2, 9);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    auto first = CTestEffect::Create(300, 0);
    // The two holds differ so that the first effect's last 300 frames appear only at its flush,
    // while the second still holds 5000. Those 300 have to pass through the second effect's
    // Process before it is flushed in turn.
    auto second = CTestEffect::Create(5000, 0);
    auto task = std::make_unique<CTransformTask>(audio, storage.As<IAudioSink>(), first, CSection(0, 20000), 3);
    task->AddTransform(second);
    // One effect lends the task its own name; with a second one added the description becomes this
    // general word.
    EXPECT_EQ("Processing", task->GetDescription());
    RunToEnd(*task);
    ASSERT_TRUE(CompleteTask(*task, audio, storage));
    Samples model = original;
    for (auto& v : model) v *= 4.0f;
    EXPECT_EQ(model, ReadAll(audio)) << "what the first effect flushes still runs through the second";
}

TEST_F(TransformTask, AFailingEffectFailsTheTask)
{
    const Samples original = Noise(5000, 2, 10);
    auto audio = MakeAudio(original, 2);
    auto storage = MakeStorage();
    auto effect = CTestEffect::Create(0, 2);
    auto task = std::make_unique<CTransformTask>(audio, storage.As<IAudioSink>(), effect, CSection(0, 5000), 3);
    // RunToEnd passes for a failing task too, as it checks only that the worker stopped. The
    // failure shows in the missing result range, which makes CompleteTask return before it begins
    // an edit.
    RunToEnd(*task);
    EXPECT_FALSE(CompleteTask(*task, audio, storage));
    EXPECT_EQ(original, ReadAll(audio));
}

} // namespace
