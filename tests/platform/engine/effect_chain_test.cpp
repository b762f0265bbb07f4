// Effects over what is written: the temporary storage's AddTransform and the
// chain processor (a sink in front of another sink, and a job of its own).
// A fake effect multiplies by a gain and holds back a tail, so order,
// tails flushed at End and the format handed to effects are visible.
#include <cstring>
#include <thread>

#include "testsupport/transform_stub.h"
#include "engine/chain_processor.h"
#include "engine_fixture.h"

using namespace enginetest;

namespace {

// Puts gain-and-delay fakes into two hosts, the temporary storage and the chain processor, and
// compares the samples that come out with a computed prediction. A run goes SetFormat, Begin,
// Write, End: by the end of Begin the effects must know the format and have been reset, Write
// pushes a block through Process, and End drains the held frames through Flush. The last test lets
// the processor pull from a source as a job instead. Gains are powers of two, so the float results
// compare exactly.
class EffectChainTest : public EngineTest {};

// y = gain * x delayed by `delay` frames; the last `delay` frames come out at Flush.
class CDelayGain final : public CComObject<CDelayGain, CAudioTransformStub> {
public:
    CDelayGain(float g, int d, bool f = false) : gain(g), delay(d), failProcess(f) {}
    HRESULT Process(SAFEARRAY* input, SAFEARRAY** output) override
    {
        // Fails before `output` is touched, so the host has only the error code to go by.
        if (failProcess) return E_FAIL;
        auto in = BlockValues(input);
        // The gain goes on as samples come in, so the held tail is already scaled and Flush can
        // hand it over unchanged.
        for (float v : in) held.push_back(v * gain);
        // Counted in samples, not frames: a delay of 100 frames in stereo keeps back 200 values.
        const std::size_t keep = std::size_t(delay) * std::size_t(channels);
        std::vector<float> out;
        // Reset leaves exactly `keep` zeros here, so a block of n samples gives n back. With a
        // delay of 3 in stereo, 6 zeros plus 8 new samples make 14; the oldest 8 go out and 6
        // stay. With nothing to spare, the block given back is empty.
        if (held.size() > keep) {
            out.assign(held.begin(), held.end() - std::ptrdiff_t(keep));
            held.erase(held.begin(), held.end() - std::ptrdiff_t(keep));
        }
        *output = MakeBlock(out);
        return S_OK;
    }
    HRESULT Flush(SAFEARRAY** remainder) override
    {
        ++flushes;
        *remainder = MakeBlock(held);
        // Without this a second Flush would give the same tail again.
        held.clear();
        return S_OK;
    }
    HRESULT Reset() override
    {
        ++resets;
        // Uses the channel count from SetFormat, which therefore has to come before Reset. These
        // zeros are the leading silence that Expected puts in front.
        held.assign(std::size_t(delay) * std::size_t(channels), 0.0f);
        return S_OK;
    }
    HRESULT SetFormat(LONG r, SHORT c) override
    {
        rate = r;
        channels = c;
        return S_OK;
    }

    float gain;
    int delay;
    bool failProcess;
    // Interleaved samples, already scaled, that have not gone out yet.
    std::vector<float> held;
    LONG rate = 0;
    SHORT channels = 1;
    int resets = 0, flushes = 0;
};

class CCollectingSink final : public CComObject<CCollectingSink, IAudioSink> {
public:
    HRESULT Write(SAFEARRAY* block) override
    {
        auto v = BlockValues(block);
        samples.insert(samples.end(), v.begin(), v.end());
        return S_OK;
    }
    // A new run starts empty, so `samples` holds the latest run alone while the counters go on.
    HRESULT Begin() override { ++begins; samples.clear(); return S_OK; }
    HRESULT End() override { ++ends; return S_OK; }
    HRESULT SetFormat(LONG r, SHORT c) override { rate = r; channels = c; return S_OK; }
    std::vector<float> samples;
    int begins = 0, ends = 0;
    LONG rate = 0;
    SHORT channels = 0;
};

// What two effects in a row give: delay d1 + d2 in front, the whole input
// scaled by g1 * g2, nothing lost at the end.
std::vector<float> Expected(const std::vector<float>& in, int channels, float gain, int delay)
{
    // The result is longer than the input by the delay: 137 frames in stereo put 274 zeros in
    // front.
    std::vector<float> out(std::size_t(delay) * std::size_t(channels), 0.0f);
    for (float v : in) out.push_back(v * gain);
    return out;
}

} // namespace

TEST_F(EffectChainTest, StorageKeepsWhatTheEffectsGiveWithTheirTails)
{
    auto storage = NewStorage(48000, 2, 32);
    auto first = CDelayGain::Create(0.5f, 100);
    // The first effect's tail of 100 frames has to pass through this one before this one is
    // flushed; otherwise the stored signal would end too early. The delays add up to 137 and the
    // gains multiply to 0.125.
    auto second = CDelayGain::Create(0.25f, 37);
    ASSERT_EQ(storage->AddTransform(first.Get()), S_OK);
    ASSERT_EQ(storage->AddTransform(second.Get()), S_OK);
    const auto signal = Signal(5000, 2, 3);
    WriteAll(storage.Get(), signal, 998);
    EXPECT_EQ(first->rate, 48000);
    EXPECT_EQ(first->channels, 2);
    EXPECT_EQ(first->resets, 1);
    EXPECT_EQ(second->flushes, 1);
    const auto stored = ReadAll(SourceOf(storage.Get()).Get());
    EXPECT_EQ(stored, Expected(signal, 2, 0.125f, 137));
}

TEST_F(EffectChainTest, StorageRefusesWhatIsNoEffectAndReportsAFailingEffect)
{
    auto storage = NewStorage();
    auto sink = CCollectingSink::Create();
    EXPECT_EQ(storage->AddTransform(sink.Get()), E_NOINTERFACE);
    // The effect is accepted because it fails only in Process. The temporary pointer ends with
    // this statement, so the storage has to hold its own reference.
    EXPECT_EQ(storage->AddTransform(CDelayGain::Create(1.0f, 0, true).Get()), S_OK);
    auto asSink = storage.As<IAudioSink>();
    ASSERT_EQ(asSink->Begin(), S_OK);
    SAFEARRAY* block = MakeBlock(Signal(10, 2, 1));
    EXPECT_EQ(asSink->Write(block), E_FAIL);
    SafeArrayDestroy(block);
}

TEST_F(EffectChainTest, ProcessorRunsTheChainIntoItsSink)
{
    CComPtr<IChainProcessor> processor;
    ASSERT_EQ(CoCreateInstance(CLSID_ChainProcessor, nullptr, CLSCTX_INPROC_SERVER, IChainProcessor::iid,
                               processor.AsVoidOut()),
              S_OK);
    auto sink = CCollectingSink::Create();
    auto effect = CDelayGain::Create(2.0f, 10);
    // The reverse mistake: an effect is no sink. The refusal must leave the processor able to take
    // a proper one.
    EXPECT_EQ(processor->SetSink(effect.Get()), E_NOINTERFACE);
    ASSERT_EQ(processor->SetSink(sink.Get()), S_OK);
    ASSERT_EQ(processor->AddTransform(effect.Get()), S_OK);
    auto asSink = processor.As<IAudioSink>();
    ASSERT_EQ(asSink->SetFormat(22050, 1), S_OK);
    ASSERT_EQ(asSink->Begin(), S_OK);
    EXPECT_EQ(effect->rate, 22050);
    EXPECT_EQ(effect->resets, 1);
    const auto signal = Signal(300, 1, 4);
    SAFEARRAY* block = MakeBlock(signal);
    ASSERT_EQ(asSink->Write(block), S_OK);
    SafeArrayDestroy(block);
    ASSERT_EQ(asSink->End(), S_OK);
    EXPECT_EQ(sink->rate, 22050);
    EXPECT_EQ(sink->ends, 1);
    // The last 10 frames are here only if End writes the flushed tail to the sink.
    EXPECT_EQ(sink->samples, Expected(signal, 1, 2.0f, 10));
}

TEST_F(EffectChainTest, ProcessorJobReadsItsSourceAndReportsItsResult)
{
    const auto signal = Signal(20000, 2, 8);
    auto storage = NewStorage();
    WriteAll(storage.Get(), signal);
    CComPtr<IChainProcessor> processor;
    CoCreateInstance(CLSID_ChainProcessor, nullptr, CLSCTX_INPROC_SERVER, IChainProcessor::iid, processor.AsVoidOut());
    auto sink = CCollectingSink::Create();
    processor->SetSink(sink.Get());
    processor->AddTransform(CDelayGain::Create(0.5f, 3).Get());
    ASSERT_EQ(processor->SetSource(SourceOf(storage.Get()).Get()), S_OK);
    auto job = processor.As<ICoreTask>();
    ASSERT_EQ(job->Start(), S_OK);
    job->Abort(); // waits for the end whether or not it stopped early
    // A start value that neither branch below accepts, so a GetResult that writes nothing fails
    // the test.
    HRESULT result = S_FALSE;
    job->GetResult(&result);
    // Abort races with the job, so both ends are legal: a finished run has the full output and one
    // End, an aborted one must not have ended its sink.
    if (result == S_OK) {
        EXPECT_EQ(sink->samples, Expected(signal, 2, 0.5f, 3));
        EXPECT_EQ(sink->ends, 1);
    } else {
        EXPECT_EQ(result, E_ABORT);
        EXPECT_EQ(sink->ends, 0);
    }

    // Without an abort the whole source arrives.
    CComPtr<IChainProcessor> again;
    CoCreateInstance(CLSID_ChainProcessor, nullptr, CLSCTX_INPROC_SERVER, IChainProcessor::iid, again.AsVoidOut());
    auto sink2 = CCollectingSink::Create();
    again->SetSink(sink2.Get());
    again->SetSource(SourceOf(storage.Get()).Get());
    auto job2 = again.As<ICoreTask>();
    ASSERT_EQ(job2->Start(), S_OK);
    VARIANT_BOOL running = VARIANT_TRUE;
    // Polls instead of calling Abort, which could cut the run short.
    while (running) {
        job2->IsRunning(&running);
        std::this_thread::yield();
    }
    job2->GetResult(&result);
    EXPECT_EQ(result, S_OK);
    // No effect was added, so the source must arrive unchanged.
    EXPECT_EQ(sink2->samples, signal);
}
