// The filters for programs that feed or drain a graph themselves: the queued
// source and renderer, and the file renderer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "com/com.h"
#include "directshow/filter_graph.h"
#include "graph_test_support.h"
#include "graphfilters/FileRenderFilter.h"
#include "graphfilters/KestruneRenderFilter.h"
#include "graphfilters/KestruneSourceFilter.h"
#include "graphfilters/QueuedRenderFilter.h"
#include "graphfilters/QueuedSourceFilter.h"
#include "graphfilters/SampleConverters.h"
#include "recording_sink.h"
#include "testsupport/test_home.h"

namespace {

// Sawtooth from -0.25 up to 199/256 - 0.25, restarting every 200 floats. Every value is an exact
// binary fraction, so tests may compare with ==, and the first one is not zero, which sets it
// apart from padding.
std::vector<float> Ramp(std::size_t count)
{
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<float>(i % 200) / 256.0f - 0.25f;
    return v;
}

// The block stays the caller's: it is destroyed here after Write returns, whether the audio was
// taken, refused or aborted.
HRESULT WriteFloats(IQueuedSource* source, const std::vector<float>& floats)
{
    SAFEARRAY* block = MakeFloatBlock(floats.data(), floats.size());
    const HRESULT hr = source->Write(block);
    SafeArrayDestroy(block);
    return hr;
}

// Read hands over a block that the reader must destroy; the floats are copied out first.
std::vector<float> ReadBlock(IQueuedRenderer* renderer)
{
    SAFEARRAY* block = nullptr;
    EXPECT_EQ(S_OK, renderer->Read(&block));
    std::vector<float> v = ReadFloatBlock(block);
    SafeArrayDestroy(block);
    return v;
}

class QueuedFilters : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGraphTestClasses();
        ASSERT_EQ(S_OK, CreateFilterGraph(&graph));
        control = graph.As<IMediaControl>();
        source = CQueuedSourceFilter::Create();
        // Stereo at 8000 Hz, so the float counts in these tests are twice the frame counts:
        // Ramp(2000) is 1000 frames.
        source->SetFormat(8000, 2);
    }
    void TearDown() override
    {
        // SetUp can end early on a failed assertion, leaving control null. Otherwise the graph is
        // stopped before the fixture lets go of its filters.
        if (control) control->Stop();
    }

    CComPtr<IGraphBuilder> graph;
    CComPtr<IMediaControl> control;
    CComPtr<CQueuedSourceFilter> source;
};

TEST_F(QueuedFilters, WrittenAudioComesOutOfTheQueuedRendererInOrder)
{
    auto renderer = CQueuedRenderFilter::Create();
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, renderer}));
    // Nothing is taken while the graph does not run.
    EXPECT_EQ(VFW_E_WRONG_STATE, WriteFloats(source, Ramp(10)));

    ASSERT_EQ(S_OK, control->Run());
    const std::vector<float> first = Ramp(2000), second = Ramp(1000);
    ASSERT_EQ(S_OK, WriteFloats(source, first));
    ASSERT_EQ(S_OK, WriteFloats(source, second));
    // Without the end of stream the renderer would have no reason to report completion, and the
    // wait below would run its full 30 seconds.
    ASSERT_EQ(S_OK, source->EndOfStream());
    LONG code = 0;
    // Completion means both writes have passed through the graph, so the single read below can
    // expect all 3000 floats.
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    EXPECT_EQ(EC_COMPLETE, code);

    std::vector<float> want = first;
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(want, ReadBlock(renderer));
    // An empty queue with "everything" asked: an empty block at once.
    EXPECT_TRUE(ReadBlock(renderer).empty());
}

TEST_F(QueuedFilters, ReadOfAFixedBlockPadsTheFrontWithSilence)
{
    auto renderer = CQueuedRenderFilter::Create();
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, renderer}));
    ASSERT_EQ(S_OK, control->Run());
    const std::vector<float> written = Ramp(1000);
    ASSERT_EQ(S_OK, WriteFloats(source, written));
    ASSERT_EQ(S_OK, source->EndOfStream());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));

    // The block size counts frames: 1024 stereo frames are 2048 floats. The 1000 written floats
    // fill the end, leaving 2048 - 1000 = 1048 zeros in front.
    renderer->SetBlockSize(1024);
    const std::vector<float> got = ReadBlock(renderer);
    ASSERT_EQ(2048u, got.size());
    for (std::size_t i = 0; i < 1048; ++i) ASSERT_EQ(0.0f, got[i]) << i;
    EXPECT_TRUE(std::equal(written.begin(), written.end(), got.begin() + 1048));
}

TEST_F(QueuedFilters, AWriterWaitingOnAStoppingGraphIsReleased)
{
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    CEvent gate(false, true);
    sink->gate = &gate;
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    // Stop must give up after 100 ms, because the sink stays blocked until the gate opens further
    // down, after Stop has returned.
    graph.As<IGraphStateTimeout>()->SetStateTimeout(100);
    ASSERT_EQ(S_OK, control->Run());

    HRESULT written = S_OK;
    // The write needs a thread of its own since it has to be still waiting when Stop is called.
    // 100000 floats are 50000 stereo frames, 6.25 seconds of audio, while the blocked sink takes
    // nothing.
    std::thread writer([&] { written = WriteFloats(source, Ramp(100000)); });
    // Once the sink has been entered, the streaming thread is known to be held at the gate, so
    // Stop meets the blocked case and not an idle graph.
    ASSERT_EQ(WAIT_OBJECT_0, sink->entered.Wait(30000));
    control->Stop(); // the streaming thread is stuck in the sink: the stop times out
    // The join comes before the result is read, as the writer thread stores it through a
    // reference. It also happens with the gate still shut, so the writer's release can't be owed
    // to the sink moving on.
    writer.join();
    EXPECT_EQ(E_ABORT, written);
    // Opening the gate lets the streaming thread leave the sink; only then can the unlimited wait
    // in GetState end with the stop completed.
    gate.Set();
    OAFilterState state;
    EXPECT_EQ(S_OK, control->GetState(INFINITE, &state));
}

TEST_F(QueuedFilters, AWriterIsReleasedWhenTheStreamFailsDownstream)
{
    auto render = CKestruneRenderFilter::Create();
    auto sink = CRecordingSink::Create();
    sink->failWith = STG_E_MEDIUMFULL;
    render->SetSink(sink);
    ASSERT_EQ(S_OK, ConnectChain(graph, {source, render}));
    ASSERT_EQ(S_OK, control->Run());
    // This write runs on the test's own thread with nobody to stop the graph, so only the sink's
    // failure can release it.
    EXPECT_EQ(E_ABORT, WriteFloats(source, Ramp(100000)));
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.As<IMediaEvent>()->WaitForCompletion(30000, &code));
    EXPECT_EQ(EC_ERRORABORT, code);
}

// Renders the first 1000 frames of doc as 16-bit PCM to target through the
// file renderer: the graph's completion code, or the failure of its start.
LONG RenderToFile(IAudioSource* doc, const std::string& target)
{
    // The result mixes two ranges that can't collide: event codes are positive, failed HRESULTs
    // are negative, and 0 means the wait timed out.
    CComPtr<IGraphBuilder> graph;
    EXPECT_EQ(S_OK, CreateFilterGraph(&graph));
    auto source = CKestruneSourceFilter::Create();
    source->SetSource(doc);
    source->SetRange(0, 1000);
    auto file = CFileRenderFilter::Create();
    CComBSTR name(target);
    file->SetFileName(name);
    EXPECT_EQ(S_OK, graph->AddFilter(source, nullptr));
    EXPECT_EQ(S_OK, graph->AddFilter(file, nullptr));
    // Asking for this type in the connection makes the float document arrive at the file renderer
    // as 16-bit stereo, 4 bytes a frame.
    const AM_MEDIA_TYPE pcm16 = CreateAudioMediaType(WAVE_FORMAT_PCM, 2, 8000, 16);
    EXPECT_EQ(S_OK, graph->ConnectDirect(FirstPin(source, PINDIR_OUTPUT), FirstPin(file, PINDIR_INPUT), &pcm16));
    CComPtr<IMediaControl> control = graph.As<IMediaControl>();
    const HRESULT hr = control->Run();
    LONG code = 0;
    // After a failed start no completion event would come, and waiting would only cost the 30
    // seconds.
    if (SUCCEEDED(hr)) graph.As<IMediaEvent>()->WaitForCompletion(30000, &code);
    control->Stop();
    return SUCCEEDED(hr) ? code : hr;
}

TEST(FileRenderer, WritesTheRawStreamAndReplacesTheFileOnlyWhenDone)
{
    RegisterGraphTestClasses();
    const std::string path = SvTestHome() + "/out.raw";
    { std::ofstream(path) << "old content"; }
    CComPtr<IAudioSource> doc = MakeTestDocument(1000, 2);
    auto run = [&](const std::string& target) { return RenderToFile(doc, target); };

    // The missing folder is reported by Run itself, so the value here is the HRESULT and not an
    // event code.
    EXPECT_EQ(E_FAIL, run(SvTestHome() + "/no such folder/out.raw"));
    ASSERT_EQ(EC_COMPLETE, run(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 1000 frames of 2 channels at 2 bytes a sample: 4000 bytes exactly, which leaves no room for
    // a header.
    ASSERT_EQ(1000u * 4, bytes.size());
    std::vector<float> want;
    for (long long f = 0; f < 1000; ++f)
        for (int c = 0; c < 2; ++c) want.push_back(TestSampleValue(f, c));
    std::vector<std::uint8_t> pcm(want.size() * 2);
    // Samples are interleaved by frame, so frame 321, channel 1 is float 643 and starts at byte
    // 1286 of the file.
    ConvertFloatToInt(want.data(), want.size(), 16, pcm.data());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

TEST(FileRenderer, TheNextRenderRemovesWhatAKilledOneLeft)
{
    RegisterGraphTestClasses();
    const std::string folder = SvTestHome() + "/killed-render";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/out.raw";
    // The iterator promises no order, so these names can be compared as a list only while a single
    // file is expected.
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    // A render in a process that ends before its run does, as one killed
    // half-way: its temporary stays behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, which runs no destructors or exit handlers, so the
        // filter gets no chance to tidy up what OnRenderStart created. The exit status carries the
        // result, since a test assertion in the child would not reach the parent.
        auto file = CFileRenderFilter::Create();
        CComBSTR name(path);
        file->SetFileName(name);
        ::_exit(file->OnRenderStart() == S_OK ? 0 : 1);
    }
    int status = -1;
    // The folder is examined only after the child has ended, when its leftover is final.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(1u, files().size()) << "the ended render left no temporary";

    CComPtr<IAudioSource> doc = MakeTestDocument(1000, 2);
    ASSERT_EQ(EC_COMPLETE, RenderToFile(doc, path));
    // One comparison covers both outcomes: the new file is in place under its final name, and
    // neither the old temporary nor one of this render remains.
    EXPECT_EQ(files(), std::vector<std::string>{"out.raw"});
}

} // namespace
