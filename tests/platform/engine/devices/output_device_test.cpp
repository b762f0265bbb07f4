// Playback on the null output: positions, ranges, loops, analyzers, the
// sink sessions previews write into, and the errors callers can meet.
#include <atomic>
#include <thread>

#include "device_fixture.h"

namespace devicetest {
namespace {

// Plays audio on a null output device and checks what came out through a recording analyzer
// attached to it. Audio reaches the device in two ways: Play hands over a finished audio object
// with a frame range, while a sink session takes blocks through Begin, Write and End. Both paths
// share the device's position, latency, volume and analyzers. Since playback runs on while the
// test continues, tests wait for idle or for a number of recorded frames before they compare a
// snapshot taken from the analyzer.
class OutputDeviceTest : public DeviceTest {
protected:
    // The recorder learns which device to watch before it is attached, so the link is in place
    // when the first block arrives. A failed assertion here skips the test body.
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullOutputDriver, device));
        analyzer = CRecordingAnalyzer::Create();
        analyzer->WatchDevice(device);
        ASSERT_EQ(S_OK, device->AddAnalyzer(analyzer));
    }
    // Runs even when SetUp failed, hence the null check. Stop matters for tests that leave
    // playback unfinished, such as the one that ends with the device paused.
    void TearDown() override
    {
        if (device) device->Stop();
    }

    // Accepts any success code and lets the flag decide. The flag starts as false, so a failed
    // call or a timeout counts as not idle.
    bool WaitIdle()
    {
        VARIANT_BOOL idle = VARIANT_FALSE;
        return SUCCEEDED(device->WaitUntilIdle(kWaitMs, &idle)) && idle == VARIANT_TRUE;
    }
    // Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value. After a failed call the caller gets -1, which no test here takes for a valid
    // position.
    LONGLONG Position()
    {
        LONGLONG p = -1;
        EXPECT_EQ(S_OK, device->GetPosition(&p));
        return p;
    }

    CComPtr<IAudioOutputDevice> device;
    CComPtr<CRecordingAnalyzer> analyzer;
};

// Checks that the blocks an analyzer saw follow each other without gaps and
// that the positions the device reported meanwhile never went back.
void ExpectContiguous(const CRecordingAnalyzer::Snapshot& s, LONGLONG first)
{
    // Must be fatal: front() on an empty vector is undefined behaviour.
    ASSERT_FALSE(s.blockPositions.empty());
    EXPECT_EQ(first, s.blockPositions.front());
    // Lengths are in frames, not samples: a block of 80 frames at 1000 must be followed by one at
    // 1080, whatever the channel count.
    for (size_t i = 1; i < s.blockPositions.size(); ++i)
        EXPECT_EQ(s.blockPositions[i - 1] + static_cast<LONGLONG>(s.blockFrames[i - 1]), s.blockPositions[i]) << i;
    // Equal neighbours are allowed, since two readings may fall on the same position; only a step
    // backwards fails.
    for (size_t i = 1; i < s.devicePositions.size(); ++i)
        EXPECT_LE(s.devicePositions[i - 1], s.devicePositions[i]) << i;
}

// The range end is exclusive: 1000 to 5000 gives 4000 frames, the last one heard is frame 4999,
// and the position comes to rest at 5000.
TEST_F(OutputDeviceTest, PlaysARangeOfAudioDataAndEndsAtItsEnd)
{
    const LONG rate = 8000;
    const SHORT channels = 2;
    auto audio = AudioWith(Ramp(8000, channels), rate, channels);
    ASSERT_TRUE(audio);

    ASSERT_EQ(S_OK, device->Play(audio, 1000, 5000, 0));
    VARIANT_BOOL playing = VARIANT_FALSE;
    EXPECT_EQ(S_OK, device->IsPlaying(&playing));
    LONGLONG start = -1;
    EXPECT_EQ(S_OK, device->GetStartPosition(&start));
    EXPECT_EQ(1000, start);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(5000, Position());
    // Preset to the opposite of the expected value, so a call that succeeds without writing its
    // result is caught.
    VARIANT_BOOL busy = VARIANT_TRUE;
    EXPECT_EQ(S_OK, device->IsBusy(&busy));
    EXPECT_EQ(VARIANT_FALSE, busy);
    EXPECT_EQ(S_OK, device->IsPlaying(&playing));
    EXPECT_EQ(VARIANT_FALSE, playing);

    const auto s = analyzer->Take();
    ASSERT_EQ(1u, s.formats.size());
    EXPECT_EQ(std::make_pair(rate, channels), s.formats[0]);
    // Exactly the frames of the range, in order, nothing before or after.
    std::vector<float> expected;
    // Builds the samples interleaved, both channels of frame 1000 first, then those of 1001: 4000
    // frames times 2 channels make 8000 values.
    for (LONGLONG f = 1000; f < 5000; ++f)
        for (SHORT c = 0; c < channels; ++c) expected.push_back(RampValue(f, c, channels));
    EXPECT_EQ(expected, s.samples);
    ExpectContiguous(s, 1000);
    // The reported position moved on while playing, not only at the end.
    EXPECT_LT(s.devicePositions.front(), s.devicePositions.back());
}

// A range that only partly overlaps the audio is cut to fit: -50 to 100000 becomes 0 to 600. A
// range wholly outside is refused instead, as BadCallsAreRefused checks.
TEST_F(OutputDeviceTest, RangesAreClampedToTheAudio)
{
    auto audio = AudioWith(Ramp(600, 1), 8000, 1);
    ASSERT_EQ(S_OK, device->Play(audio, -50, 100000, 0));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(600, Position());
    EXPECT_EQ(Ramp(600, 1), analyzer->Take().samples);
}

TEST_F(OutputDeviceTest, LoopWrapsToTheRangeStartUntilStopped)
{
    const SHORT channels = 1;
    auto audio = AudioWith(Ramp(1000, channels), 8000, channels);
    ASSERT_EQ(S_OK, device->Play(audio, 100, 350, 1)); // 250 frames, not a multiple of the block size
    // 1000 frames are four passes over the 250-frame range, so the wrap has been recorded before
    // the stop. A loop does not become idle by itself, so Stop has to come before WaitIdle.
    ASSERT_TRUE(analyzer->WaitForFrames(1000));
    ASSERT_EQ(S_OK, device->Stop());
    ASSERT_TRUE(WaitIdle());

    const auto s = analyzer->Take();
    ASSERT_GE(s.samples.size(), 1000u);
    // Sample 249 must be frame 349 and sample 250 frame 100 again, which shows that no frame is
    // lost, doubled or padded at the wrap.
    for (size_t i = 0; i < s.samples.size(); ++i)
        ASSERT_EQ(RampValue(100 + static_cast<LONGLONG>(i % 250), 0, channels), s.samples[i]) << i;
    // Block positions stay inside the range and restart at its start.
    bool wrapped = false;
    for (size_t i = 0; i < s.blockPositions.size(); ++i) {
        EXPECT_GE(s.blockPositions[i], 100);
        // No block may run across the range end: the last one of a pass has to be cut short at
        // 350.
        EXPECT_LE(s.blockPositions[i] + static_cast<LONGLONG>(s.blockFrames[i]), 350);
        // A position lower than the one before can only be a wrap, and a wrap must land on the
        // range start.
        if (i > 0 && s.blockPositions[i] < s.blockPositions[i - 1]) {
            EXPECT_EQ(100, s.blockPositions[i]);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
    const LONGLONG stoppedAt = Position();
    EXPECT_GE(stoppedAt, 100);
    EXPECT_LE(stoppedAt, 350);
}

// The audio lasts 50 seconds at 8000 Hz, so the seek comes while most of it is still ahead. From
// 390000 only 10000 frames, or 1.25 seconds, remain to be waited for.
TEST_F(OutputDeviceTest, SetPositionWhilePlayingSeeksTheSource)
{
    auto audio = AudioWith(Ramp(400000, 1), 8000, 1);
    ASSERT_EQ(S_OK, device->Play(audio, 0, 400000, 0));
    // Makes sure that frames from the beginning were heard first; without them there would be no
    // jump to find.
    ASSERT_TRUE(analyzer->WaitForFrames(400));
    ASSERT_EQ(S_OK, device->SetPosition(390000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(400000, Position());

    const auto s = analyzer->Take();
    // Played from 0 up to some point, then from 390000 on to the end, each
    // block continuing the one before except at the jump.
    size_t jumps = 0;
    // Runs through the samples of all blocks without being reset. It can count frames and samples
    // alike because the audio is mono.
    size_t at = 0;
    for (size_t i = 0; i < s.blockPositions.size(); ++i) {
        if (i > 0 && s.blockPositions[i] != s.blockPositions[i - 1] + static_cast<LONGLONG>(s.blockFrames[i - 1])) {
            ++jumps;
            EXPECT_EQ(390000, s.blockPositions[i]);
        }
        for (size_t k = 0; k < s.blockFrames[i]; ++k, ++at)
            ASSERT_EQ(RampValue(s.blockPositions[i] + static_cast<LONGLONG>(k), 0, 1), s.samples[at]);
    }
    EXPECT_EQ(1u, jumps);
    // Fewer samples than the whole audio prove that the middle was skipped, not played.
    EXPECT_LT(s.samples.size(), 400000u);
}

// Three playbacks but two entries: the second Play repeats 16000 Hz stereo, and a format that has
// not changed is not announced again.
TEST_F(OutputDeviceTest, AnalyzersHearOfEachNewFormat)
{
    auto sink = device.As<IAudioSink>();
    ASSERT_EQ(S_OK, sink->SetFormat(8000, 1));
    ASSERT_EQ(S_OK, sink->Begin());
    SAFEARRAY* block = MakeBlock(Ramp(100, 1));
    ASSERT_EQ(S_OK, sink->Write(block));
    // The test owns the block and frees it as soon as Write returns, without waiting for the audio
    // to be played.
    SafeArrayDestroy(block);
    ASSERT_EQ(S_OK, sink->End());
    ASSERT_TRUE(WaitIdle());
    auto audio = AudioWith(Ramp(100, 2), 16000, 2);
    ASSERT_EQ(S_OK, device->Play(audio, 0, 100, 0));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(S_OK, device->Play(audio, 0, 100, 0));
    ASSERT_TRUE(WaitIdle());

    const std::vector<std::pair<LONG, SHORT>> expected = {{8000, 1}, {16000, 2}};
    EXPECT_EQ(expected, analyzer->Take().formats);
}

TEST_F(OutputDeviceTest, VolumeScalesWhatIsPlayedAndWhatAnalyzersSee)
{
    auto volume = device.As<IOutputVolume>();
    ASSERT_TRUE(volume);
    auto audio = AudioWith(Ramp(400, 1), 8000, 1);
    struct Case {
        float set;
        float applied;
    };
    // The last case shows the lower clamp: -2 is accepted with S_OK but reads back, and plays, as
    // 0.
    const Case cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {-2.0f, 0.0f}};
    for (const Case& c : cases) {
        auto probe = CRecordingAnalyzer::Create();
        // Each case gets a fresh recorder, so its snapshot holds just that case's 400 samples.
        // Storing the probe in the member lets the next round remove it.
        ASSERT_EQ(S_OK, device->RemoveAnalyzer(analyzer));
        analyzer = probe;
        ASSERT_EQ(S_OK, device->AddAnalyzer(probe));
        ASSERT_EQ(S_OK, volume->SetVolume(c.set));
        float gain = -1;
        EXPECT_EQ(S_OK, volume->GetVolume(&gain));
        EXPECT_EQ(c.applied, gain);
        ASSERT_EQ(S_OK, device->Play(audio, 0, 400, 0));
        ASSERT_TRUE(WaitIdle());
        const auto s = probe->Take();
        ASSERT_EQ(400u, s.samples.size()) << c.set;
        for (size_t i = 0; i < s.samples.size(); ++i)
            ASSERT_EQ(RampValue(static_cast<LONGLONG>(i), 0, 1) * c.applied, s.samples[i]) << c.set << " at " << i;
    }
}

TEST_F(OutputDeviceTest, AnAnalyzerAddedTwiceIsFedOnceAndARemovedOneNoMore)
{
    // SetUp has already added this analyzer. S_FALSE is still a success code and says that nothing
    // changed.
    EXPECT_EQ(S_FALSE, device->AddAnalyzer(analyzer));
    auto removed = CRecordingAnalyzer::Create();
    ASSERT_EQ(S_OK, device->AddAnalyzer(removed));
    ASSERT_EQ(S_OK, device->RemoveAnalyzer(removed));
    EXPECT_EQ(S_FALSE, device->RemoveAnalyzer(removed));

    auto audio = AudioWith(Ramp(300, 2), 8000, 2);
    ASSERT_EQ(S_OK, device->Play(audio, 0, 300, 0));
    ASSERT_TRUE(WaitIdle());
    // 300 stereo frames are 600 samples; an analyzer fed twice would hold 1200.
    EXPECT_EQ(600u, analyzer->Take().samples.size());
    EXPECT_TRUE(removed->Take().samples.empty());
}

TEST_F(OutputDeviceTest, SinkSessionPlaysEveryWrittenFrameFromTheStartPosition)
{
    auto sink = device.As<IAudioSink>();
    ASSERT_TRUE(sink);
    const LONG rate = 8000;
    ASSERT_EQ(S_OK, device->SetLatency(40)); // 320 frames
    ASSERT_EQ(S_OK, sink->SetFormat(rate, 1));
    // Set before Begin, this is where the session starts counting: 2000 written frames later the
    // position must read 2300.
    ASSERT_EQ(S_OK, device->SetPosition(300));
    ASSERT_EQ(S_OK, sink->Begin());

    // Blocks of uneven sizes, one of them empty, as a graph or a task writes them.
    const std::vector<float> all = Ramp(2000, 1);
    const size_t sizes[] = {1, 700, 0, 333, 512, 454};
    size_t written = 0;
    for (size_t n : sizes) {
        std::vector<float> part(all.begin() + static_cast<std::ptrdiff_t>(written),
                                all.begin() + static_cast<std::ptrdiff_t>(written + n));
        SAFEARRAY* block = MakeBlock(part);
        ASSERT_EQ(S_OK, sink->Write(block));
        SafeArrayDestroy(block);
        written += n;
        // The writer is held back: what waits to be played stays near the latency.
        const LONGLONG played = Position() - 300;
        // The bound in frames is 320 for the latency, 700 for the largest block and 80 for 10 ms
        // of slack, 1100 in all. Without back pressure the 2000 frames could be queued at once and
        // exceed it.
        EXPECT_LE(static_cast<LONGLONG>(written) - played, 320 + 700 + rate / 100) << written;
    }
    ASSERT_EQ(2000u, written);
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_EQ(S_OK, device->IsBusy(&busy));
    ASSERT_EQ(S_OK, sink->End());
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(2300, Position());
    const auto s = analyzer->Take();
    EXPECT_EQ(all, s.samples);
    ExpectContiguous(s, 300);
}

// The preview latency overrides the device's own 500 ms without replacing it, which is why 0 or a
// negative value can bring the 500 back.
TEST_F(OutputDeviceTest, APreviewLatencyHoldsTheSinkQueueShortUntilCleared)
{
    auto sink = device.As<IAudioSink>();
    auto preview = device.As<IPreviewLatency>();
    ASSERT_TRUE(sink && preview);
    ASSERT_EQ(S_OK, device->SetLatency(500));
    struct Case {
        LONG set;
        LONG inForce;
    };
    // Out-of-range values are clamped like SetLatency's; 0 gives the device's own back.
    for (const Case c : {Case{20, 20}, Case{1, 10}, Case{5000, 2000}, Case{0, 500}, Case{-3, 500}}) {
        ASSERT_EQ(S_OK, preview->SetPreviewLatency(c.set));
        LONG ms = 0;
        ASSERT_EQ(S_OK, preview->GetLatency(&ms));
        EXPECT_EQ(c.inForce, ms) << c.set;
    }
    EXPECT_EQ(E_POINTER, preview->GetLatency(nullptr));

    // While set, the writer is held back to the short queue (10 ms = 80 frames).
    const LONG rate = 8000;
    ASSERT_EQ(S_OK, preview->SetPreviewLatency(10));
    ASSERT_EQ(S_OK, sink->SetFormat(rate, 1));
    ASSERT_EQ(S_OK, device->SetPosition(0));
    ASSERT_EQ(S_OK, sink->Begin());
    const std::vector<float> part(100, 0.5f);
    for (int i = 0; i < 12; ++i) {
        SAFEARRAY* block = MakeBlock(part);
        ASSERT_EQ(S_OK, sink->Write(block));
        SafeArrayDestroy(block);
        const LONGLONG ahead = 100LL * (i + 1) - Position();
        // Allows 80 frames of queue, one block of 100 and 80 of slack, 260 in all. At the device's
        // own 500 ms the queue would have room for 4000 frames, so all 1200 could pile up and
        // break this bound.
        EXPECT_LE(ahead, 80 + 100 + rate / 100) << i;
    }
    ASSERT_EQ(S_OK, sink->End());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(1200, Position());
    ASSERT_EQ(S_OK, preview->SetPreviewLatency(0));
    LONG ms = 0;
    preview->GetLatency(&ms);
    EXPECT_EQ(500, ms) << "playback keeps its own latency";
}

TEST_F(OutputDeviceTest, MovingTheStartPositionFoldsThePositionBack)
{
    // What the preview graph does when a looping preview passes its section's end.
    auto sink = device.As<IAudioSink>();
    ASSERT_EQ(S_OK, sink->SetFormat(8000, 1));
    ASSERT_EQ(S_OK, device->SetPosition(1000));
    ASSERT_EQ(S_OK, sink->Begin());
    SAFEARRAY* block = MakeBlock(Ramp(600, 1));
    ASSERT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
    ASSERT_EQ(S_OK, sink->End());
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(1600, Position());

    LONGLONG start = 0;
    ASSERT_EQ(S_OK, device->GetStartPosition(&start));
    EXPECT_EQ(1000, start);
    // With the session played out, this moves the start and keeps the count of played frames: 500
    // + 600 gives 1100. During Play the same call seeks in the audio instead.
    ASSERT_EQ(S_OK, device->SetPosition(start - 500));
    EXPECT_EQ(1100, Position());
    ASSERT_EQ(S_OK, device->GetStartPosition(&start));
    EXPECT_EQ(500, start);
}

// The queue holds 10 ms, or 80 frames, against chunks of 800, so the writer soon has to wait. Its
// 1000 chunks would last 100 seconds, which leaves Stop plenty of time to cut in.
TEST_F(OutputDeviceTest, StopDropsTheQueueAndReleasesABlockedWriter)
{
    auto sink = device.As<IAudioSink>();
    ASSERT_EQ(S_OK, sink->SetFormat(8000, 1));
    ASSERT_EQ(S_OK, device->SetLatency(10));
    ASSERT_EQ(S_OK, sink->Begin());
    // Atomic because the writer thread stores these while the test thread may be running.
    std::atomic<HRESULT> last{S_OK};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        const std::vector<float> chunk(800, 0.25f);
        for (int i = 0; i < 1000; ++i) {
            SAFEARRAY* block = MakeBlock(chunk);
            const HRESULT hr = sink->Write(block);
            SafeArrayDestroy(block);
            ++writes;
            if (hr != S_OK) {
                last = hr;
                return;
            }
        }
    });
    ASSERT_TRUE(analyzer->WaitForFrames(1000));
    ASSERT_EQ(S_OK, device->Stop());
    // Returns only if Stop has released the writer. The results are read after it, when they can
    // no longer change.
    writer.join();
    // A writer waiting for room gets E_ABORT; one that comes after the stop,
    // E_UNEXPECTED (no session). Either way it is not left hanging.
    EXPECT_TRUE(last.load() == E_ABORT || last.load() == E_UNEXPECTED) << std::hex << last.load();
    EXPECT_LT(writes.load(), 1000);
    ASSERT_TRUE(WaitIdle());
    // Nothing queued before the stop is played afterwards.
    const size_t heard = analyzer->Take().samples.size();
    // The count includes the refused chunk, so the frames offered must exceed those heard.
    EXPECT_LT(heard, static_cast<size_t>(writes.load()) * 800);
    EXPECT_EQ(E_UNEXPECTED, [&] {
        SAFEARRAY* block = MakeBlock({0.1f});
        const HRESULT hr = sink->Write(block);
        SafeArrayDestroy(block);
        return hr;
    }());
}

TEST_F(OutputDeviceTest, ASessionLeftWithoutEndFreesTheDeviceOnceItHasPlayedOut)
{
    auto sink = device.As<IAudioSink>();
    ASSERT_EQ(S_OK, sink->SetFormat(8000, 1));
    ASSERT_EQ(S_OK, sink->Begin());
    SAFEARRAY* block = MakeBlock(Ramp(400, 1));
    ASSERT_EQ(S_OK, sink->Write(block));
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_EQ(S_OK, device->IsBusy(&busy));
    EXPECT_EQ(VARIANT_TRUE, busy);
    // Idle here means that the queue has run dry, not that the session is closed.
    ASSERT_TRUE(WaitIdle()); // no End: the writer was aborted
    EXPECT_EQ(400, Position());
    // The session is still open: a late block still plays.
    ASSERT_EQ(S_OK, sink->Write(block));
    SafeArrayDestroy(block);
    ASSERT_EQ(S_OK, sink->End());
    ASSERT_TRUE(WaitIdle());
    // The late block continues the count, 400 + 400, and does not restart it at 0.
    EXPECT_EQ(800, Position());
}

// Play takes over without an End for the open session. The audio lasts 12.5 seconds, so it is
// still running when Pause is called.
TEST_F(OutputDeviceTest, PlayReplacesASinkSessionAndPauseHoldsThePosition)
{
    auto sink = device.As<IAudioSink>();
    ASSERT_EQ(S_OK, sink->SetFormat(8000, 1));
    ASSERT_EQ(S_OK, sink->Begin());
    auto audio = AudioWith(Ramp(100000, 1), 8000, 1);
    ASSERT_EQ(S_OK, device->Play(audio, 0, 100000, 0));
    ASSERT_TRUE(analyzer->WaitForFrames(500));
    ASSERT_EQ(S_OK, device->Pause());
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, device->IsPlaying(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    // A paused device is not playing but still busy, so code that waits for idle would not get
    // past a pause.
    EXPECT_EQ(S_OK, device->IsBusy(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    // Paused: the position holds, and every frame up to it reached the analyzer.
    const LONGLONG held = Position();
    // Position and sample count can be compared directly because playback began at frame 0 in
    // mono.
    EXPECT_EQ(static_cast<size_t>(held), analyzer->Take().samples.size());
    EXPECT_EQ(held, Position());
    SAFEARRAY* block = MakeBlock({0.5f});
    EXPECT_EQ(E_UNEXPECTED, sink->Write(block)); // the session was replaced
    SafeArrayDestroy(block);
}

TEST_F(OutputDeviceTest, BadCallsAreRefused)
{
    auto audio = AudioWith(Ramp(100, 1), 8000, 1);
    auto sink = device.As<IAudioSink>();
    CComPtr<IAnalyzer> notASource = CRecordingAnalyzer::Create();
    EXPECT_EQ(E_INVALIDARG, device->Play(audio, 50, 50, 0)) << "empty range";
    EXPECT_EQ(E_INVALIDARG, device->Play(audio, 200, 300, 0)) << "range beyond the audio";
    // An object that is no audio source is an invalid argument, while a null pointer in the same
    // place gives E_POINTER.
    EXPECT_EQ(E_INVALIDARG, device->Play(notASource, 0, 10, 0));
    EXPECT_EQ(E_POINTER, device->Play(nullptr, 0, 10, 0));
    EXPECT_EQ(E_INVALIDARG, device->SetFormat(0, 2, 16));
    EXPECT_EQ(E_INVALIDARG, device->SetFormat(44100, 0, 16));
    EXPECT_EQ(E_INVALIDARG, device->SetFormat(44100, 9, 16));
    EXPECT_EQ(E_POINTER, device->AddAnalyzer(nullptr));

    SAFEARRAY* block = MakeBlock({0.1f, 0.2f});
    EXPECT_EQ(E_UNEXPECTED, sink->Write(block)) << "no session";
    SafeArrayDestroy(block);
    ASSERT_EQ(S_OK, sink->Begin());
    SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 4);
    // The element type is checked: an array of VT_I4 is refused. Neither this nor the null block
    // closes the session, so the End below still returns S_OK.
    EXPECT_EQ(DISP_E_BADVARTYPE, sink->Write(ints));
    SafeArrayDestroy(ints);
    EXPECT_EQ(E_POINTER, sink->Write(nullptr));
    ASSERT_EQ(S_OK, sink->End());
    EXPECT_EQ(S_FALSE, sink->End()) << "nothing to end";
    EXPECT_TRUE(WaitIdle());
}

} // namespace
} // namespace devicetest
