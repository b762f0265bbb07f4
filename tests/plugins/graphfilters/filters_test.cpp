// The engine source and render filters and the effect wrapper, in graphs
// over generated documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "com/com.h"
#include "directshow/filter_graph.h"
#include "graph_test_support.h"
#include "graphfilters/KestruneRenderFilter.h"
#include "graphfilters/KestruneSourceFilter.h"
#include "graphfilters/TransformWrapper.h"
#include "recording_sink.h"
#include "test_effects.h"

namespace {

// Builds small filter graphs over generated documents, runs them and compares what arrives with
// values computed from frame and channel number. Audio flows from the source filter, in some tests
// through the wrapper and its effects, into the render filter, which hands it to a recording sink
// or a result storage. Source and Expected describe the same frames from the two ends, so a
// mismatch points to the filters between them. Filters are set up first, then connected, then run;
// tests that go through several formats or masks use a new graph for each row.
class GraphFilters : public ::testing::Test {
protected:
    // Runs before each test, so no filter or connection carries over from another one; a fatal
    // failure here skips the test body.
    void SetUp() override
    {
        RegisterGraphTestClasses();
        ASSERT_EQ(S_OK, CreateFilterGraph(&graph));
    }

    CComPtr<CKestruneSourceFilter> Source(IAudioSource* doc, long long start, long long end, short loop = 0)
    {
        // The end frame is not part of the range: 500 to 1500 delivers 1000 frames.
        auto source = CKestruneSourceFilter::Create();
        source->SetSource(doc);
        source->SetRange(start, end);
        source->SetLoop(loop);
        return source;
    }

    // Frames [first, first + count) of the generated document, interleaved.
    static std::vector<float> Expected(long long first, long long count, int channels, float gain = 1.0f)
    {
        // Gains of 0.5 and 2 merely change a float's exponent, which is why the tests using them
        // can ask for exact equality.
        std::vector<float> v;
        for (long long f = first; f < first + count; ++f)
            for (int c = 0; c < channels; ++c) v.push_back(TestSampleValue(f, c) * gain);
        return v;
    }

    CComPtr<IGraphBuilder> graph;
};

TEST_F(GraphFilters, SourceDeliversExactlyTheRangeInEveryProposedFormat)
{
    // The document reaches beyond the range on both sides, so reading too early or too far gives
    // wrong values instead of silence or an early end.
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 2);
    // Integer widths scale by 2^31 - 1 on the way out and 2^31 on the way
    // back: a step of the format at most.
    const struct { WORD tag; WORD bits; float tolerance; } types[] = {
        {WAVE_FORMAT_IEEE_FLOAT, 32, 0.0f}, {WAVE_FORMAT_PCM, 24, 1.0f / 8388608},
        {WAVE_FORMAT_PCM, 16, 1.0f / 32767}, {WAVE_FORMAT_PCM, 32, 1.0f / 8388608}};
    // Float audio must arrive bit for bit. The 32-bit integer row gets the same allowance as 24
    // bits, because a float holds no more than 24 significant bits.
    for (const auto& t : types) {
        CComPtr<IGraphBuilder> g;
        ASSERT_EQ(S_OK, CreateFilterGraph(&g));
        auto source = Source(doc, 500, 1500);
        auto render = CKestruneRenderFilter::Create();
        auto sink = CRecordingSink::Create();
        render->SetSink(sink);
        ASSERT_EQ(S_OK, g->AddFilter(source, nullptr));
        ASSERT_EQ(S_OK, g->AddFilter(render, nullptr));
        const AM_MEDIA_TYPE mt = CreateAudioMediaType(t.tag, 2, 8000, t.bits);
        // Passing a type fixes the format of this connection; the bit count read back below shows
        // that it was really used.
        ASSERT_EQ(S_OK, g->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(render, PINDIR_INPUT), &mt));
        short bits = 0;
        render->GetBitsPerSample(&bits);
        EXPECT_EQ(t.bits, bits);
        ASSERT_EQ(EC_COMPLETE, RunToCompletion(g)) << t.bits;
        const std::vector<float> got = sink->Data();
        const std::vector<float> want = Expected(500, 1000, 2);
        // The sizes are compared with a fatal assertion because the loop below indexes both
        // vectors.
        ASSERT_EQ(want.size(), got.size()) << t.bits;
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(want[i], got[i], t.tolerance) << t.bits << " @" << i;
        EXPECT_EQ(8000, sink->rate);
        EXPECT_EQ(1, sink->begins);
        EXPECT_EQ(1, sink->ends);
        LONGLONG position = 0;
        source->GetPosition(&position);
        // After the run the position rests on the end frame and does not fold back to the start.
        EXPECT_EQ(1500, position);
    }
}

TEST_F(GraphFilters, LoopingSourceStartsOverAtTheRangeStart)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 1);
    auto source = Source(doc, 100, 1100, 1);
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    // Two and a half passes over the 1000-frame range, so the step from frame 1099 back to 100 is
    // crossed twice.
    sink->target = 2500;
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    CComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_EQ(S_OK, control->Run());
    // A looping source never reports completion, so the test waits for the sink's event and stops
    // the graph itself.
    ASSERT_EQ(WAIT_OBJECT_0, sink->enough.Wait(30000));
    control->Stop();
    const std::vector<float> got = sink->Data();
    // Frames that arrive between the event and Stop are not looked at.
    for (std::size_t i = 0; i < 2500; ++i)
        ASSERT_EQ(TestSampleValue(100 + static_cast<long long>(i % 1000), 0), got[i]) << i;
}

TEST_F(GraphFilters, SourcePositionFoldsIntoTheRange)
{
    auto source = CKestruneSourceFilter::Create();
    // The expected values follow start + (set - start) % length with the sign rule of C++: 2150
    // gives 100 + 2050 % 1000 = 150, and -1950 gives 100 - 50 = 50. A position before the start
    // may thus stay before it, as 90 does. An empty range has no length to divide by and gives its
    // start.
    const struct { long long start, end, set, expect; } cases[] = {
        {100, 1100, 1100, 100}, {100, 1100, 90, 90}, {100, 1100, 2150, 150},
        {100, 1100, 600, 600},  {100, 100, 5000, 100}, {100, 1100, -1950, 50},
    };
    for (const auto& c : cases) {
        source->SetRange(c.start, c.end);
        source->SetPosition(c.set);
        LONGLONG got = 0;
        source->GetPosition(&got);
        EXPECT_EQ(c.expect, got) << c.set;
    }
}

TEST_F(GraphFilters, APositionSetInsideTheRangeIsWhereReadingStarts)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(2000, 1);
    auto source = Source(doc, 0, 1000);
    // Set after the range, because a position is folded against the range in force; 1000 - 600
    // leaves 400 frames.
    source->SetPosition(600);
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    ASSERT_EQ(EC_COMPLETE, RunToCompletion(graph));
    EXPECT_EQ(Expected(600, 400, 1), sink->Data());
}

TEST_F(GraphFilters, RendererRestoresUnselectedChannelsAndWritesExactlyTheSection)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 2);
    // Each mask bit selects a channel: 1 is the first, 2 the second, -1 both and 0 neither. The
    // effect doubles both channels, so a gain of 1 means that the renderer put the original audio
    // back.
    const struct { int mask; float gain0, gain1; } cases[] = {{1, 2.0f, 1.0f}, {2, 1.0f, 2.0f}, {-1, 2.0f, 2.0f},
                                                             {0, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        CComPtr<IGraphBuilder> g;
        ASSERT_EQ(S_OK, CreateFilterGraph(&g));
        auto source = Source(doc, 200, 1234);
        auto wrapper = CTransformWrapper::Create();
        // The effect holds back 300 frames, so processed audio arrives later than the input it
        // belongs to; the renderer must still pair it with the right original frames.
        auto effect = CTestEffect::Create(2.0f, 300);
        wrapper->SetTransform(effect);
        auto render = CKestruneRenderFilter::Create();
        CComPtr<IAudioSink> storage = MakeResultStorage();
        render->SetSink(storage);
        // The renderer gets the same document and section as the source, as it reads the
        // unselected channels from there.
        render->Init(doc, 200, 1234, 0);
        render->SetChannelMask(c.mask);
        ASSERT_EQ(S_OK, ConnectChain(g, {source, wrapper, render}));
        ASSERT_EQ(EC_COMPLETE, RunToCompletion(g)) << c.mask;
        const std::vector<float> got = ReadStorage(storage);
        // 1234 - 200 = 1034 frames of two channels, with neither the held-back tail missing nor
        // extra frames added.
        ASSERT_EQ(1034u * 2, got.size()) << c.mask;
        for (long long f = 0; f < 1034; ++f) {
            ASSERT_EQ(TestSampleValue(200 + f, 0) * c.gain0, got[2 * f]) << c.mask << " @" << f;
            ASSERT_EQ(TestSampleValue(200 + f, 1) * c.gain1, got[2 * f + 1]) << c.mask << " @" << f;
        }
    }
}

TEST_F(GraphFilters, RendererMakesUpFramesTheGraphNeverDelivered)
{
    // The renderer's section is longer than what the source sends: the
    // missing frames come as silence in the processed channel and as the
    // unprocessed audio in the other, so the result keeps its length.
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 2);
    auto source = Source(doc, 0, 700);
    auto render = CKestruneRenderFilter::Create();
    CComPtr<IAudioSink> storage = MakeResultStorage();
    render->SetSink(storage);
    // The section has 1000 frames against the 700 that the source sends.
    render->Init(doc, 0, 1000, 0);
    render->SetChannelMask(1);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    ASSERT_EQ(EC_COMPLETE, RunToCompletion(graph));
    const std::vector<float> got = ReadStorage(storage);
    ASSERT_EQ(2000u, got.size());
    // Frame 699 is the last one delivered and 700 the first one made up; together they pin down
    // the exact place of the change.
    EXPECT_EQ(TestSampleValue(699, 0), got[2 * 699]);
    EXPECT_EQ(0.0f, got[2 * 700]);
    // Channel 1 is not in the mask, so even its last made-up frame must hold document audio.
    EXPECT_EQ(TestSampleValue(999, 1), got[2 * 999 + 1]);
}

TEST_F(GraphFilters, ARefusingSinkAbortsTheStream)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(3000, 1);
    auto source = Source(doc, 0, 3000);
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    sink->failWith = STG_E_MEDIUMFULL;
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    // The sink's failure has to surface as an abort event; a normal completion would pass off a
    // cut-off result as whole.
    EXPECT_EQ(EC_ERRORABORT, RunToCompletion(graph));
}

TEST_F(GraphFilters, TypeChecksOfTheFilters)
{
    auto render = CKestruneRenderFilter::Create();
    auto wrapper = CTransformWrapper::Create();
    auto source = CKestruneSourceFilter::Create();
    CComPtr<IPin> renderIn = FirstPin(render, PINDIR_INPUT);
    CComPtr<IPin> wrapperIn = FirstPin(wrapper, PINDIR_INPUT);
    CComPtr<IPin> sourceOut = FirstPin(source, PINDIR_OUTPUT);

    auto extensible = [](const GUID& sub, WORD bits) {
        AM_MEDIA_TYPE mt = CreateAudioMediaType(WAVE_FORMAT_EXTENSIBLE, 2, 44100, bits);
        WAVEFORMATEXTENSIBLE wfx;
        std::memcpy(static_cast<void*>(&wfx), mt.format.data(), sizeof(WAVEFORMATEX));
        // 22 is the number of bytes that WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX (40 - 18).
        wfx.Format.cbSize = 22;
        wfx.wValidBitsPerSample = bits;
        wfx.SubFormat = sub;
        // The format block must grow before the copy, since it was made for the smaller structure.
        mt.format.resize(sizeof wfx);
        std::memcpy(mt.format.data(), &wfx, sizeof wfx);
        return mt;
    };
    AM_MEDIA_TYPE video = CreateAudioMediaType(WAVE_FORMAT_PCM, 2, 44100, 16);
    // The rest stays an accepted 16-bit PCM type, so a refusal can come from the major type alone.
    video.majortype = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");
    // The renderer takes extensible formats if their subtype is PCM or float; the wrapper and the
    // source take the plain tags alone.
    const struct { const char* what; AM_MEDIA_TYPE mt; HRESULT render, wrapper, source; } cases[] = {
        {"float", CreateAudioMediaType(3, 2, 44100, 32), S_OK, S_OK, S_OK},
        {"pcm8", CreateAudioMediaType(1, 2, 44100, 8), S_OK, S_OK, S_OK},
        {"pcm16", CreateAudioMediaType(1, 2, 44100, 16), S_OK, S_OK, S_OK},
        {"pcm24", CreateAudioMediaType(1, 2, 44100, 24), S_OK, S_OK, S_OK},
        {"pcm12", CreateAudioMediaType(1, 2, 44100, 12), S_FALSE, S_FALSE, S_FALSE},
        {"adpcm", CreateAudioMediaType(2, 2, 44100, 16), S_FALSE, S_FALSE, S_FALSE},
        {"ext float", extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 32), S_OK, S_FALSE, S_FALSE},
        {"ext pcm", extensible(KSDATAFORMAT_SUBTYPE_PCM, 16), S_OK, S_FALSE, S_FALSE},
        {"ext other", extensible(MEDIATYPE_Audio, 16), S_FALSE, S_FALSE, S_FALSE},
        {"not audio", video, S_FALSE, S_FALSE, S_FALSE},
    };
    for (const auto& c : cases) {
        // A refusal is S_FALSE, which SUCCEEDED would count as success, so the exact code is
        // compared.
        EXPECT_EQ(c.render, renderIn->QueryAccept(&c.mt)) << c.what;
        EXPECT_EQ(c.wrapper, wrapperIn->QueryAccept(&c.mt)) << c.what;
        EXPECT_EQ(c.source, sourceOut->QueryAccept(&c.mt)) << c.what;
    }
    CLSID clsid{};
    render->GetClassID(&clsid);
    // The filter reports the class id of the standard audio renderer.
    EXPECT_EQ(CLSID_AudioRender, clsid);
}

TEST_F(GraphFilters, WrapperDeliversWhatAHoldingEffectGivesBackAndItsRemainder)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(5000, 2);
    // 16-bit audio through an effect that gives nothing until 2048 frames
    // have arrived (buffers here hold 400 frames).
    for (WORD bits : {WORD{16}, WORD{32}}) {
        CComPtr<IGraphBuilder> g;
        ASSERT_EQ(S_OK, CreateFilterGraph(&g));
        // 4321 frames fill ten buffers of 400 and leave 321, so the last buffer is a short one.
        auto source = Source(doc, 0, 4321);
        auto wrapper = CTransformWrapper::Create();
        auto effect = CTestEffect::Create(0.5f, 2048);
        wrapper->SetTransform(effect);
        auto render = CKestruneRenderFilter::Create();
        auto sink = CRecordingSink::Create();
        render->SetSink(sink);
        ASSERT_EQ(S_OK, g->AddFilter(source, nullptr));
        ASSERT_EQ(S_OK, g->AddFilter(wrapper, nullptr));
        ASSERT_EQ(S_OK, g->AddFilter(render, nullptr));
        const AM_MEDIA_TYPE mt = CreateAudioMediaType(bits == 16 ? 1 : 3, 2, 8000, bits);
        ASSERT_EQ(S_OK, g->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(wrapper, PINDIR_INPUT), &mt));
        // Without a given type the two pins settle the format between themselves.
        ASSERT_EQ(S_OK, g->ConnectDirect(FirstPin(wrapper, PINDIR_OUTPUT), FirstPin(render, PINDIR_INPUT), nullptr));
        ASSERT_EQ(EC_COMPLETE, RunToCompletion(g));
        // The effect is told the format once and reset once for the whole run, not once per
        // buffer.
        EXPECT_EQ(1, effect->formatCalls);
        EXPECT_EQ(8000, effect->rate);
        EXPECT_EQ(2, effect->channels);
        EXPECT_EQ(1, effect->resets);
        const std::vector<float> got = sink->Data();
        // The full length is expected, so the part still held when the source ends has to be
        // flushed out. Float audio must match exactly; 16-bit audio may be off by two steps.
        const std::vector<float> want = Expected(0, 4321, 2, 0.5f);
        ASSERT_EQ(want.size(), got.size()) << bits;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(want[i], got[i], bits == 16 ? 2.0f / 32767 : 0.0f) << bits << " @" << i;
    }
}

TEST_F(GraphFilters, WrapperPassesAudioThroughWhenTheEffectGivesNoBlock)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(1000, 1);
    auto source = Source(doc, 0, 1000);
    auto wrapper = CTransformWrapper::Create();
    // A gain of 3 would show in the output if the effect's result were used despite its giving no
    // block.
    auto effect = CTestEffect::Create(3.0f, 0, true);
    wrapper->SetTransform(effect);
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, wrapper, render}));
    ASSERT_EQ(EC_COMPLETE, RunToCompletion(graph));
    EXPECT_EQ(Expected(0, 1000, 1), sink->Data());
    std::size_t seen = 0;
    for (auto& block : effect->inputs) seen += block.size();
    // Passing through does not mean skipping: the effect was still offered the whole 1000 frames,
    // one sample each in mono.
    EXPECT_EQ(1000u, seen);
}

TEST_F(GraphFilters, AWrapperRunsAppendedEffectsInOrderAndFlushesEachTailThroughTheRest)
{
    CComPtr<IAudioSource> doc = MakeTestDocument(5000, 2);
    // Holding effects in a row: the first one's tail must still pass through
    // the second and third before their own tails come out; one in the
    // middle gives no block and passes what it gets.
    auto source = Source(doc, 0, 4321);
    auto wrapper = CTransformWrapper::Create();
    auto first = CTestEffect::Create(0.5f, 2048);
    auto passing = CTestEffect::Create(7.0f, 0, true);
    auto second = CTestEffect::Create(0.5f, 3000);
    auto third = CTestEffect::Create(2.0f, 100);
    wrapper->SetTransform(first);
    ASSERT_EQ(S_OK, wrapper->AppendTransform(passing));
    ASSERT_EQ(S_OK, wrapper->AppendTransform(second));
    // A null effect is refused, and the later checks show that the chain still works after it.
    EXPECT_EQ(E_POINTER, wrapper->AppendTransform(nullptr));
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, wrapper, render}));
    // One joining after the wrapper connected (as the processing graph
    // appends them) is told the format at once.
    ASSERT_EQ(S_OK, wrapper->AppendTransform(third));
    // Checked before the graph runs, so the format must have come from AppendTransform itself.
    EXPECT_EQ(2, third->channels);
    ASSERT_EQ(EC_COMPLETE, RunToCompletion(graph));
    for (auto* e : {first.Get(), passing.Get(), second.Get(), third.Get()}) {
        // One call for the third effect as well: starting the graph does not repeat the format it
        // got on joining.
        EXPECT_EQ(1, e->formatCalls);
        EXPECT_EQ(1, e->resets);
        EXPECT_EQ(2, e->channels);
        std::size_t seen = 0;
        for (auto& block : e->inputs) seen += block.size();
        EXPECT_EQ(2u * 4321, seen) << "every effect saw every frame once";
    }
    // The gains multiply to 0.5 * 0.5 * 2 = 0.5; the passing effect's 7 must not appear. A tail
    // that skipped a later effect would have the wrong level.
    EXPECT_EQ(Expected(0, 4321, 2, 0.5f), sink->Data());
    // While it streams no more effects join.
    graph.As<IMediaControl>()->Run();
    EXPECT_EQ(VFW_E_NOT_STOPPED, wrapper->AppendTransform(CTestEffect::Create()));
    // Stopped before the filters and effects are released at the end of the test.
    graph.As<IMediaControl>()->Stop();
}

TEST_F(GraphFilters, WrapperPersistsTheEffectBehindItsClassId)
{
    auto wrapper = CTransformWrapper::Create();
    CComPtr<IStream> empty;
    ASSERT_EQ(S_OK, CreateMemoryStream(&empty));
    // Without an effect: nothing written, nothing read, no pages, size 0.
    EXPECT_EQ(S_OK, wrapper->Save(empty, TRUE));
    STATSTG stat;
    empty->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(0u, stat.cbSize.QuadPart);
    // An empty stream is no error here, as a wrapper without an effect reads nothing from it.
    EXPECT_EQ(S_OK, wrapper->Load(empty));
    ULARGE_INTEGER size;
    EXPECT_EQ(S_OK, wrapper->GetSizeMax(&size));
    EXPECT_EQ(0u, size.QuadPart);
    CAUUID pages;
    EXPECT_EQ(S_OK, wrapper->GetPages(&pages));
    EXPECT_EQ(0u, pages.cElems);
    LONG count = 0;
    // E_FAIL stands for no effect at all; E_NOINTERFACE below stands for an effect that has no
    // presets to offer.
    EXPECT_EQ(E_FAIL, wrapper->GetPresetCount(&count));

    auto effect = CTestEffect::Create(0.25f);
    wrapper->SetTransform(effect);
    EXPECT_EQ(E_NOINTERFACE, wrapper->GetPresetCount(&count));
    EXPECT_EQ(E_FAIL, wrapper->GetFormat(nullptr, nullptr));
    EXPECT_EQ(S_OK, wrapper->GetSizeMax(&size));
    // The saved form is the effect's 16-byte class id followed by its own data, here one float.
    EXPECT_EQ(16u + sizeof(float), size.QuadPart);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateMemoryStream(&stream));
    ASSERT_EQ(S_OK, wrapper->Save(stream, TRUE));

    auto other = CTransformWrapper::Create();
    // Starts with a different gain, so the 0.25 found later can have come from the stream alone.
    auto fresh = CTestEffect::Create(1.0f);
    other->SetTransform(fresh);
    LARGE_INTEGER zero;
    // Saving leaves the stream position behind the written data, so it must go back to the start
    // before loading.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, other->Load(stream));
    EXPECT_EQ(0.25f, fresh->m_gain);

    // Data written by another class is refused and changes nothing.
    CComPtr<IStream> foreign;
    // The layout and length are those of valid data and just the class id differs, so the refusal
    // must come from comparing ids.
    const auto bytes = GuidToBytes(CLSID_KestruneSourceFilter);
    const float gain = 9.0f;
    CreateMemoryStream(&foreign);
    foreign->Write(bytes.data(), 16, nullptr);
    foreign->Write(&gain, sizeof gain, nullptr);
    foreign->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(E_FAIL, other->Load(foreign));
    // Neither 9.0 nor a default value: the id is checked before the effect's state is touched.
    EXPECT_EQ(0.25f, fresh->m_gain);
}

} // namespace
