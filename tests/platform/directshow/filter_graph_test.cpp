// The graph layer as the processing graph relies on it: connection, streaming
// to end of stream with a completion notice, stopping, bounded state changes
// and refused connections.
#include <gtest/gtest.h>

#include <thread>

#include "com/com.h"
#include "directshow/allocator.h"
#include "directshow/filter_graph.h"
#include "test_filters.h"
#include "testsupport/filter_pins.h"

namespace {

// A running graph needs all three interfaces, so they are kept beside typed references to the
// filters, which let a test steer a filter directly while the graph streams. The constructor
// leaves everything connected but stopped; each test calls Run itself.
struct Chain {
    CComPtr<IGraphBuilder> graph;
    CComPtr<IMediaControl> control;
    CComPtr<IMediaEvent> events;
    CComPtr<CCountSource> source;
    CComPtr<CDoubler> doubler;
    CComPtr<CCollectRenderer> renderer;

    // A negative `frames` makes the source endless. Without the doubler, `doubler` stays null and
    // the source feeds the renderer directly. The checks are EXPECT because gtest's ASSERT macros
    // cannot be used in a constructor, so a failed setup step is recorded and the test body still
    // runs.
    explicit Chain(long long frames, bool withDoubler = true)
    {
        EXPECT_EQ(S_OK, CreateFilterGraph(&graph));
        control = graph.As<IMediaControl>();
        events = graph.As<IMediaEvent>();
        source = CCountSource::Create(frames);
        renderer = CCollectRenderer::Create();
        EXPECT_EQ(S_OK, graph->AddFilter(source, "source"));
        EXPECT_EQ(S_OK, graph->AddFilter(renderer, "renderer"));
        IBaseFilter* last = source;
        if (withDoubler) {
            doubler = CDoubler::Create();
            EXPECT_EQ(S_OK, graph->AddFilter(doubler, nullptr));
            // The doubler's input has to connect before its output, since the in-place filter can
            // only offer downstream the type it got from upstream.
            EXPECT_EQ(S_OK, graph->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(doubler, PINDIR_INPUT), nullptr));
            last = doubler;
        }
        EXPECT_EQ(S_OK, graph->ConnectDirect(FirstPin(last, PINDIR_OUTPUT), FirstPin(renderer, PINDIR_INPUT), nullptr));
    }
};

TEST(FilterGraph, StreamsEveryFrameThroughAnEffectAndReportsCompletion)
{
    // 1050 frames: ten full buffers and a short last one.
    Chain chain(1050);
    ASSERT_EQ(S_OK, chain.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, chain.events->WaitForCompletion(20000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_TRUE(chain.renderer->HasReachedEndOfStream());

    const std::vector<float> got = chain.renderer->Collected();
    ASSERT_EQ(1050u, got.size());
    // Source frame i has the value i, so frame 3 must arrive as 6. The largest value is 2 * 1049 =
    // 2098, which a float holds exactly, so comparing for equality is sound.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(2.0f * static_cast<float>(i), got[i]) << i;

    EXPECT_EQ(S_OK, chain.control->Stop());
    // State_Stopped is 0, so starting from -1 keeps an unwritten result from passing as stopped.
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, chain.control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

}

TEST(FilterGraph, StopEndsAnEndlessStreamAndTheGraphRunsAgain)
{
    Chain chain(-1, false);
    // The hold must be in place before Run, or the first samples could pass before the test looks.
    chain.renderer->Hold();
    ASSERT_EQ(S_OK, chain.control->Run());
    // DoRenderSample sets this event before it waits at the gate, so from here on a sample is
    // known to be inside the renderer.
    ASSERT_EQ(WAIT_OBJECT_0, chain.renderer->Entered().Wait(20000));
    // The gate opens before Stop so that the render call can return. With it closed, Stop could
    // not finish, which is what the hung renderer test below relies on.
    chain.renderer->Gate().Set();
    EXPECT_EQ(S_OK, chain.control->Stop());
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, chain.control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    const std::size_t frames = chain.renderer->Collected().size();
    // Nothing arrives after the stop returned.
    EXPECT_EQ(frames, chain.renderer->Collected().size());
    LONG code = 0;
    EXPECT_EQ(VFW_E_WRONG_STATE, chain.events->WaitForCompletion(0, &code));

    ASSERT_EQ(S_OK, chain.control->Run());
    EXPECT_EQ(S_OK, chain.control->Stop());
}

TEST(FilterGraph, AHungRendererDoesNotHoldTheStopForever)
{
    Chain chain(-1, false);
    // Stop gives up waiting after 100 ms instead of the graph's default, and this has to be set
    // before Stop is called.
    chain.graph.As<IGraphStateTimeout>()->SetStateTimeout(100);
    chain.renderer->Hold();
    ASSERT_EQ(S_OK, chain.control->Run());
    ASSERT_EQ(WAIT_OBJECT_0, chain.renderer->Entered().Wait(20000));

    // S_FALSE means the stop was started but a filter has not finished it. GetState then already
    // reports the target state, with VFW_S_STATE_INTERMEDIATE marking the change as pending.
    EXPECT_EQ(S_FALSE, chain.control->Stop());
    OAFilterState state = -1;
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, chain.control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

    // The infinite wait on the next line can only end because the held render call is released
    // first.
    chain.renderer->Gate().Set();
    EXPECT_EQ(S_OK, chain.control->GetState(INFINITE, &state));
    EXPECT_EQ(State_Stopped, state);
}

TEST(FilterGraph, AFailingRendererAbortsWithItsError)
{
    // The source is endless, so a completion notice can only come from the error. The wait itself
    // succeeds; the failure shows in the event code.
    Chain chain(-1);
    chain.renderer->failWith = E_ACCESSDENIED;
    ASSERT_EQ(S_OK, chain.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, chain.events->WaitForCompletion(20000, &code));
    EXPECT_EQ(EC_ERRORABORT, code);
    EXPECT_EQ(S_OK, chain.control->Stop());
}

TEST(FilterGraph, AFailingSourceAbortsAndEndsTheStream)
{
    Chain chain(-1);
    // The source checks the limit only at the start of a buffer. Buffers starting at 0, 100 and
    // 200 go out and the one at 300 fails, leaving exactly 300 frames. A limit of 250 would give
    // the same count.
    chain.source->FailAt(300);
    ASSERT_EQ(S_OK, chain.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, chain.events->WaitForCompletion(20000, &code));
    EXPECT_EQ(EC_ERRORABORT, code);
    EXPECT_EQ(S_OK, chain.control->Stop());
    EXPECT_EQ(300u, chain.renderer->Collected().size());
}

TEST(FilterGraph, RefusesConnectionsThatCannotWork)
{
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CreateFilterGraph(&graph));
    auto source = CCountSource::Create(10);
    auto doubler = CDoubler::Create();
    auto renderer = CCollectRenderer::Create();
    auto outsider = CCollectRenderer::Create();
    ASSERT_EQ(S_OK, graph->AddFilter(source, "a"));
    ASSERT_EQ(S_OK, graph->AddFilter(doubler, "b"));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer, "c"));
    // The refused filter stays outside the graph, which the VFW_E_NOT_IN_GRAPH check below depends
    // on.
    EXPECT_EQ(VFW_E_DUPLICATE_NAME, graph->AddFilter(outsider, "a"));

    CComPtr<IPin> out = FirstPin(source, PINDIR_OUTPUT);
    CComPtr<IPin> doublerIn = FirstPin(doubler, PINDIR_INPUT);
    CComPtr<IPin> doublerOut = FirstPin(doubler, PINDIR_OUTPUT);
    CComPtr<IPin> in = FirstPin(renderer, PINDIR_INPUT);

    // The in-place filter has no type to offer before its input connects.
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, graph->ConnectDirect(doublerOut, in, nullptr));
    EXPECT_EQ(VFW_E_INVALID_DIRECTION, graph->ConnectDirect(in, out, nullptr));
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, graph->ConnectDirect(out, FirstPin(outsider, PINDIR_INPUT), nullptr));
    const AM_MEDIA_TYPE pcm = CreateAudioMediaType(WAVE_FORMAT_PCM, 1, 8000, 16);
    EXPECT_EQ(S_FALSE, in->QueryAccept(&pcm));
    EXPECT_TRUE(FAILED(graph->ConnectDirect(out, doublerIn, &pcm)));

    ASSERT_EQ(S_OK, graph->ConnectDirect(out, doublerIn, nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph->ConnectDirect(out, in, nullptr));
    // With every type refused no proposal can succeed. Connecting the same two pins afterwards
    // shows that a failed attempt leaves both of them free.
    renderer->refuseAll = true;
    EXPECT_TRUE(FAILED(graph->ConnectDirect(doublerOut, in, nullptr)));
    renderer->refuseAll = false;
    ASSERT_EQ(S_OK, graph->ConnectDirect(doublerOut, in, nullptr));

    // Nothing connects or leaves while the graph runs.
    CComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, graph->RemoveFilter(doubler));
    EXPECT_EQ(S_OK, control->Stop());
    // Removing the middle filter breaks both of its connections, so neither neighbour has a peer
    // left.
    EXPECT_EQ(S_OK, graph->RemoveFilter(doubler));
    CComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, out->ConnectedTo(&peer));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectedTo(&peer));
}

TEST(MemAllocator, DecommitWakesAWaitingGetBuffer)
{
    CComPtr<IMemAllocator> allocator(CMemAllocator::Create());
    // A single 64-byte buffer, so one GetBuffer call empties the pool.
    ALLOCATOR_PROPERTIES want{1, 64, 1, 0}, got;
    ASSERT_EQ(S_OK, allocator->SetProperties(&want, &got));
    ASSERT_EQ(S_OK, allocator->Commit());
    CComPtr<IMediaSample> held;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&held, nullptr, nullptr, 0));
    CComPtr<IMediaSample> none;
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

    HRESULT waited = S_OK;
    // No handshake with the thread is needed: whether it is already waiting or calls GetBuffer
    // after Decommit, the result is VFW_E_NOT_COMMITTED.
    std::thread waiter([&] {
        CComPtr<IMediaSample> s;
        waited = allocator->GetBuffer(&s, nullptr, nullptr, 0);
    });
    allocator->Decommit();
    waiter.join();
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waited);
    EXPECT_EQ(E_INVALIDARG, held->SetActualDataLength(65));
    held = nullptr; // the memory goes with the last sample
}

} // namespace
