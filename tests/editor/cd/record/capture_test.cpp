// The capture thread on the virtual and a scripted input, into the real
// temporary storage and into targets that fail.
#include <csignal>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "capture_fakes.h"
#include "com/com.h"
#include "engine/temp_storage.h"
#include "enginedevices/engine_devices.h"
#include "record/IIR2Filter.h"
#include "record/RecordingData.h"
#include "record_test_env.h"
#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace {

// One run of the capture thread with its own state record and filters.
struct Capture {
    // The capture thread works on this record through a plain pointer, so a Capture must stay in
    // place and outlive its thread. The destructor sees to the second by joining before any member
    // goes away.
    RECORDINGDATA data;
    CComPtr<ITempStorage> storage;
    // Owned here and only lent to data as raw pointers. Just the first `channels` entries are
    // filled; the rest stay null.
    std::unique_ptr<CIIR2Filter> dc[kMaxRecordChannels], riaa[kMaxRecordChannels];
    std::thread thread;

    // Sets everything up but starts no thread, so a test can still change modes, swap the target
    // or arm the take before Start.
    Capture(const CLSID& driver, LONG rate, SHORT channels, int device = 0)
    {
        CoCreateInstance(CLSID_TempStorage, storage);
        // The same storage is written through its sink side by the thread and read back through
        // GetSource by the Stored functions.
        data.pTarget = storage.As<IAudioSink>();
        data.driver = driver;
        data.nDevice = device;
        data.nSampleRate = rate;
        data.nChannels = channels;
        data.nBitsPerSample = 32;
        data.monitorDriver = CLSID_WatchedNullOutput;
        // The rate goes in before each Setup call because the coefficients are worked out from it;
        // setting it later clears the history but leaves the coefficients as they were.
        for (int c = 0; c < channels; ++c) {
            dc[c] = std::make_unique<CIIR2Filter>();
            dc[c]->SetSampleRate(rate);
            dc[c]->SetupDCFilter();
            riaa[c] = std::make_unique<CIIR2Filter>();
            riaa[c]->SetSampleRate(rate);
            riaa[c]->SetupRIAA();
            data.pDCFilters[c] = dc[c].get();
            data.pRIAAFilters[c] = riaa[c].get();
        }
    }
    ~Capture() { Stop(); }
    // Both flags are cleared before the thread exists, so it cannot see a stop or a finish left
    // from an earlier run.
    void Start()
    {
        data.bFinished = false;
        data.bStop = false;
        thread = std::thread([this] { CaptureThreadProc(&data); });
    }
    // Can be called repeatedly: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing more. Once it returns, data no longer changes and can be
    // compared exactly.
    void Stop()
    {
        data.bStop = true;
        if (thread.joinable())
            thread.join();
    }
    // Waits (without pumping) until cond holds or the thread ended.
    bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 60000)
    {
        // The condition is tested before the deadline, so one that already holds succeeds whatever
        // the timeout. False means the time ran out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    LONGLONG StoredFrames()
    {
        CComPtr<IAudioSource> source;
        if (storage->GetSource(&source) != S_OK)
            return 0;
        LONGLONG length = 0;
        source->GetLength(&length);
        return length;
    }
    // Returns interleaved samples, so the size is frames times channels. Reading goes on until
    // Read answers anything but S_OK, and an unavailable source gives an empty vector.
    std::vector<float> StoredSamples()
    {
        CComPtr<IAudioSource> source;
        std::vector<float> out;
        if (storage->GetSource(&source) != S_OK)
            return out;
        AUDIOREADER reader = 0;
        source->OpenReader(&reader);
        for (;;) {
            // A new array for every pass offers each Read the full 4096 elements. The count is
            // taken after the read, from the array as Read left it.
            SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, 4096);
            const bool more = source->Read(reader, block) == S_OK;
            if (more) {
                float* p = nullptr;
                SafeArrayAccessData(block, reinterpret_cast<void**>(&p));
                out.insert(out.end(), p, p + SafeArrayGetTotalCount(block));
                SafeArrayUnaccessData(block);
            }
            // Freed before the loop is left, so the array of the final, unsuccessful read is
            // released too.
            SafeArrayDestroy(block);
            if (!more)
                break;
        }
        source->CloseReader(reader);
        return out;
    }
};

class CaptureTest : public ::testing::Test {
protected:
    // Script, watched outputs, clock rate and recording clock are shared by the whole process, so
    // each test begins by putting them into a known state.
    void SetUp() override
    {
        RegisterCaptureFakes();
        ClearWatchedOutputs();
        CurrentScript().value = [](long, int) { return 0.0f; };
        CurrentScript().failAtBlock = -1;
        CurrentScript().reads = 0;
        EngineDevicesSetClockRate(2000.0);
        SetRecordingClock(nullptr);
    }
    void TearDown() override
    {
        EngineDevicesSetClockRate(1.0);
        SetRecordingClock(nullptr);
    }
};

// A block is 44100 / 25 = 1764 frames. The minute is exactly 1500 blocks, but 12345 frames end 3
// short of the seventh block, so the first take can only come out right if its last block is cut.
TEST_F(CaptureTest, ATimedTakeWritesExactlyItsLengthWheneverItWasArmed)
{
    // 1 minute at 44.1 kHz from the virtual tone: armed at once, and armed
    // again after a first take of an odd length.
    constexpr LONGLONG kMinute = 44100LL * 60;
    for (LONGLONG before : {0LL, 12345LL}) {
        Capture cap(CLSID_VirtualInputDriver, 44100, 2);
        // With `before` at 0 nothing is armed, the first wait passes at once and the position is
        // still 0.
        if (before > 0) {
            cap.data.nStopMode = RECSTOP_LENGTH;
            cap.data.nStopLength = before;
            cap.data.bRecording = true;
        }
        cap.Start();
        ASSERT_TRUE(cap.WaitUntil([&] { return !cap.data.bRecording.load(); }));
        EXPECT_EQ(cap.data.nPosition.load(), before);
        // The page arms the timed take: start position = position.
        cap.data.nStartPosition = cap.data.nPosition.load();
        cap.data.nStopMode = RECSTOP_LENGTH;
        cap.data.nStopLength = kMinute;
        // Set last, because the thread is already running and may act on the flag with its very
        // next block. Raised earlier, it could be measured against the old start or length. After
        // the odd take the end lies at 12345 + 2646000 = 2658345.
        cap.data.bRecording = true;
        ASSERT_TRUE(cap.WaitUntil([&] { return !cap.data.bRecording.load(); }));
        cap.Stop();
        EXPECT_TRUE(cap.data.bFinished.load());
        EXPECT_EQ(cap.data.hrError.load(), S_OK);
        EXPECT_EQ(cap.data.nPosition.load() - before, kMinute) << before;
        EXPECT_EQ(cap.StoredFrames(), before + kMinute) << before;
    }
}

TEST_F(CaptureTest, StartAndStopConditions)
{
    // Scripted input at 1000 Hz: 40-frame blocks; the value of each block
    // comes from a table, the rest of the time 0.
    constexpr float kThreshold = 0.0316f;
    struct Case {
        const char* name;
        int startMode;
        int stopMode;
        float threshold;
        std::vector<float> levels; // per block, then 0
        LONGLONG silenceFrames;
        bool expectStarted;
        LONGLONG expectFrames; // written once recording ended (-1: still recording)
    };
    // In the first case block 1 starts the take unwritten, blocks 2 and 3 are written, and the
    // silent block 4 is written and fills the 40 frames of silence: 120. In the third, block 0
    // starts it, block 1 is loud and blocks 2 to 4 count as silence: 160. In the last, block 4
    // resets the count and blocks 5 to 7 fill it, so 1 to 7 are written: 280.
    const Case cases[] = {
        // A peak exactly at the threshold starts; nothing of the starting block is written.
        {"threshold equal starts", RECSTART_SIGNAL, RECSTOP_SILENCE, kThreshold, {0.01f, kThreshold, 0.5f, 0.5f}, 40, true,
         2 * 40 + 40},
        {"below the threshold waits", RECSTART_SIGNAL, RECSTOP_NONE, kThreshold, {0.01f, 0.0315f, 0.02f}, 0, false, 0},
        // Only a peak above the threshold resets the silence count: blocks
        // exactly at it count as silence and end the take after 3 blocks.
        {"equal counts as silence", RECSTART_SIGNAL, RECSTOP_SILENCE, kThreshold,
         {0.5f, 0.5f, kThreshold, kThreshold, kThreshold, kThreshold, 0.5f}, 120, true, 4 * 40},
        {"above resets silence", RECSTART_SIGNAL, RECSTOP_SILENCE, kThreshold,
         {0.5f, 0.5f, kThreshold, kThreshold, 0.04f, kThreshold, kThreshold, 0.0f}, 120, true, 7 * 40},
    };
    for (const auto& c : cases) {
        // The script is changed only while no capture runs: the previous one was stopped at the
        // end of its pass, and the next starts further down.
        CurrentScript().reads = 0;
        // The lambda keeps its own copy, since the script still holds it after this pass of the
        // loop is over.
        const std::vector<float> levels = c.levels;
        CurrentScript().value = [levels](long block, int) {
            return block < long(levels.size()) ? levels[size_t(block)] : 0.0f;
        };
        Capture cap(CLSID_ScriptedInputDriver, 1000, 1);
        cap.data.nStartMode = c.startMode;
        cap.data.nStopMode = c.stopMode;
        cap.data.fThreshold = c.threshold;
        cap.data.nSilenceLength = c.silenceFrames;
        cap.Start();
        // The 20 blocks past the table are 800 silent frames, well over the longest silence length
        // of 120. A take that failed to end, or started again, would show in the frame count.
        ASSERT_TRUE(cap.WaitUntil([&] { return CurrentScript().reads.load() > long(c.levels.size()) + 20; })) << c.name;
        // Sampled while the thread still runs, so an ended take was ended by its stop condition
        // and not by Stop. A capture still waiting keeps its start mode and gives false.
        const bool startedAndEnded = cap.data.nStartMode.load() == RECSTART_NONE && !cap.data.bRecording.load();
        cap.Stop();
        EXPECT_EQ(startedAndEnded, c.expectStarted) << c.name;
        EXPECT_EQ(cap.data.nPosition.load(), c.expectFrames) << c.name;
        EXPECT_EQ(cap.StoredFrames(), c.expectFrames) << c.name;
    }
}

// Standing still, it gives the test and the capture thread the same time, which makes the 500 and
// 501 ms cases exact.
std::int64_t FixedClock() { return 1'000'000'000'000LL; }

TEST_F(CaptureTest, AStartTimeWithinHalfASecondStartsAtOnce)
{
    SetRecordingClock(&FixedClock);
    struct Case {
        std::int64_t startOffsetMs;
        bool starts;
    };
    // The take starts when the start time is at most 500 ms ahead of the clock; a time already
    // past also starts it.
    for (const Case c : {Case{-60'000, true}, Case{0, true}, Case{499, true}, Case{500, true}, Case{501, false},
                         Case{3'600'000, false}}) {
        CurrentScript().reads = 0;
        Capture cap(CLSID_ScriptedInputDriver, 1000, 1);
        cap.data.nStartTimeMs = FixedClock() + c.startOffsetMs;
        cap.data.nStartMode = RECSTART_TIME;
        cap.Start();
        ASSERT_TRUE(cap.WaitUntil([&] { return CurrentScript().reads.load() > 3; }));
        cap.Stop();
        // Stopping the thread leaves bRecording as it was, so the flag still tells after the join
        // whether the take had begun. No stop mode is set that could have ended it.
        EXPECT_EQ(cap.data.bRecording.load(), c.starts) << c.startOffsetMs;
        EXPECT_EQ(cap.data.nStartMode.load(), c.starts ? RECSTART_NONE : RECSTART_TIME) << c.startOffsetMs;
    }
}

TEST_F(CaptureTest, PauseKeepsTheMetersRunningAndRecordAppendsToTheSameTake)
{
    auto meter = CCountingAnalyzer::Create();
    Capture cap(CLSID_VirtualInputDriver, 44100, 2);
    cap.data.pLevelMeter = CComPtr<IAnalyzer>(meter.Get());
    cap.data.bRecording = true;
    cap.Start();
    ASSERT_TRUE(cap.WaitUntil([&] { return cap.data.nPosition.load() >= 44100; }));
    cap.data.bRecording = false; // Pause
    const long metered = meter->blocks.load();
    // A block already under way when the flag was cleared may still be written. The position is
    // therefore noted only after 25 more metered blocks, one second of sound, and compared after
    // another 25.
    ASSERT_TRUE(cap.WaitUntil([&] { return meter->blocks.load() > metered + 25; }));
    const LONGLONG paused = cap.data.nPosition.load();
    ASSERT_TRUE(cap.WaitUntil([&] { return meter->blocks.load() > metered + 50; }));
    EXPECT_EQ(cap.data.nPosition.load(), paused);
    cap.data.nStartPosition = paused; // Record again
    cap.data.bRecording = true;
    ASSERT_TRUE(cap.WaitUntil([&] { return cap.data.nPosition.load() >= paused + 44100; }));
    cap.Stop();
    EXPECT_EQ(cap.StoredFrames(), cap.data.nPosition.load());
    // The meter is given the position at which a block begins. The last block was metered and then
    // added to the take, so its start lies one block of 1764 frames before the final position.
    EXPECT_EQ(meter->lastPosition.load(), cap.data.nPosition.load() - 44100 / 25);
}

TEST_F(CaptureTest, MonitoringPlaysThroughTheOutputOnlyWhileSwitchedOn)
{
    auto meter = CCountingAnalyzer::Create();
    Capture cap(CLSID_VirtualInputDriver, 44100, 2);
    cap.data.pLevelMeter = CComPtr<IAnalyzer>(meter.Get());
    cap.Start();
    ASSERT_TRUE(cap.WaitUntil([&] { return meter->blocks.load() > 10; }));
    // Off: no output is even made.
    EXPECT_TRUE(WatchedOutputs().empty());
    cap.data.bMonitor = true;
    // The output is made by the capture thread some time after the switch, so an empty list means
    // keep waiting. One second played proves that blocks really reach it.
    ASSERT_TRUE(cap.WaitUntil([&] {
        auto outputs = WatchedOutputs();
        if (outputs.empty())
            return false;
        LONGLONG played = 0;
        outputs[0]->GetPosition(&played);
        return played >= 44100;
    }));
    cap.data.bMonitor = false;
    auto output = WatchedOutputs().at(0);
    // Switched off, the output runs dry and stops being busy.
    ASSERT_TRUE(cap.WaitUntil([&] {
        VARIANT_BOOL busy = VARIANT_TRUE;
        output->IsBusy(&busy);
        return busy == VARIANT_FALSE;
    }));
    // Taken only once the output is idle, so the position cannot move between here and switching
    // monitoring on again.
    LONGLONG before = 0;
    output->GetPosition(&before);
    // On again: the same output goes on where it was.
    cap.data.bMonitor = true;
    ASSERT_TRUE(cap.WaitUntil([&] {
        LONGLONG now = 0;
        output->GetPosition(&now);
        return now >= before + 44100;
    }));
    cap.Stop();
    // A second entry would mean that switching on again had made a new output instead of going on
    // with the first.
    EXPECT_EQ(WatchedOutputs().size(), 1u);
    EXPECT_EQ(cap.data.hrError.load(), S_OK);
}

// ProcessBlock is called straight from the test. The capture thread is not started, so nothing
// else touches the filters or the peaks.
TEST_F(CaptureTest, ProcessBlockAppliesGainThenRIAAThenDCAndHoldsThePeak)
{
    Capture cap(CLSID_ScriptedInputDriver, 44100, 2);
    cap.data.fGain = 2.0f;
    cap.data.bRIAA = true;
    cap.data.bCorrectDC = true;
    // The model: the same filters, in that order, per channel.
    CIIR2Filter riaa[2], dc[2];
    for (int c = 0; c < 2; ++c) {
        riaa[c].SetSampleRate(44100);
        riaa[c].SetupRIAA();
        dc[c].SetSampleRate(44100);
        dc[c].SetupDCFilter();
    }
    std::vector<float> block(2 * 1764);
    // The two channels get different offsets, -0.01 and 0.02, so a filter history shared or
    // swapped between them would change the result.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.05f * float(std::sin(double(i) * 0.01)) + (i % 2 ? 0.02f : -0.01f);
    std::vector<float> expected = block;
    float peak = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t c = i % 2;
        // Linear filters give nearly the same result in either order, so only the exact comparison
        // below can show which came first. Keep the model's float arithmetic in step with
        // ProcessBlock.
        expected[i] = dc[c].Process(riaa[c].Process(expected[i] * 2.0f));
        peak = std::max(peak, std::fabs(expected[i]));
    }
    ProcessBlock(&cap.data, block.data(), 1764);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], expected[i]) << i;
    EXPECT_EQ(cap.data.fBlockPeak.load(), peak);
    EXPECT_EQ(cap.data.fPeakHold.load(), peak);

    // A quieter block lowers the block peak, not the hold; a reset is kept.
    std::vector<float> quiet(2 * 10, 0.0f);
    // With the filters on, their history from the first block would make the zeros come out as
    // something else, and the block peak would not be 0.
    cap.data.bRIAA = false;
    cap.data.bCorrectDC = false;
    ProcessBlock(&cap.data, quiet.data(), 10);
    EXPECT_EQ(cap.data.fBlockPeak.load(), 0.0f);
    EXPECT_EQ(cap.data.fPeakHold.load(), peak);
    cap.data.fPeakHold = 0.0f;
    std::vector<float> loud = {0.25f, -0.5f};
    ProcessBlock(&cap.data, loud.data(), 1);
    EXPECT_EQ(cap.data.fPeakHold.load(), 1.0f); // gain 2
    EXPECT_EQ(loud[0], 0.5f);
    EXPECT_EQ(loud[1], -1.0f);
}

// Block n holds 0.001 * (n + 1), so each stored sample tells which block it came from: sample 85
// lies in block 2 and must be 0.003. Blocks 0 to 5 are read before the failure, which makes 240
// frames.
TEST_F(CaptureTest, AFailingInputEndsTheTakeAndKeepsEveryEarlierBlock)
{
    CurrentScript().value = [](long block, int) { return 0.001f * float(block + 1); };
    CurrentScript().failAtBlock = 6;
    Capture cap(CLSID_ScriptedInputDriver, 1000, 1);
    cap.data.bRecording = true;
    cap.Start();
    ASSERT_TRUE(cap.WaitUntil([&] { return cap.data.bFinished.load(); }));
    cap.Stop();
    EXPECT_EQ(cap.data.hrError.load(), E_FAIL);
    EXPECT_EQ(cap.data.nPosition.load(), 6 * 40);
    const auto samples = cap.StoredSamples();
    ASSERT_EQ(samples.size(), 6u * 40u);
    // Every block before the failure, none of what the failing read left.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], 0.001f * float(i / 40 + 1)) << i;
}

TEST_F(CaptureTest, StartFailuresEndTheThreadWithTheirError)
{
    const CLSID missing = MakeGuid("{00000000-1111-2222-3333-444444444444}");
    Capture noDriver(missing, 44100, 2);
    // Stop follows at once, so the error must be reported even when the stop flag is already up by
    // the time the thread looks.
    noDriver.Start();
    noDriver.Stop();
    EXPECT_TRUE(noDriver.data.bFinished.load());
    EXPECT_TRUE(FAILED(noDriver.data.hrError.load()));

    Capture noDevice(CLSID_ScriptedInputDriver, 44100, 2, 7);
    noDevice.Start();
    noDevice.Stop();
    EXPECT_EQ(noDevice.data.hrError.load(), E_INVALIDARG);
    EXPECT_EQ(noDevice.StoredFrames(), 0);
}

TEST_F(CaptureTest, AFullTargetEndsTheTakeAndKeepsEveryEarlierBlock)
{
    CurrentScript().value = [](long block, int) { return 0.001f * float(block + 1); };
    Capture cap(CLSID_ScriptedInputDriver, 1000, 1);
    // The sink wraps the real storage, so writes 0 to 4 arrive there and the sixth is refused. The
    // refused block must not advance the position: 5 * 40 = 200.
    auto failing = CFailingSink::Create(cap.data.pTarget, 5, STG_E_MEDIUMFULL);
    cap.data.pTarget = CComPtr<IAudioSink>(failing.Get());
    cap.data.bRecording = true;
    cap.Start();
    ASSERT_TRUE(cap.WaitUntil([&] { return cap.data.bFinished.load(); }));
    cap.Stop();
    EXPECT_EQ(cap.data.hrError.load(), STG_E_MEDIUMFULL);
    EXPECT_EQ(failing->begins.load(), 1);
    // End must reach the target after a failed write as well, and only once.
    EXPECT_EQ(failing->ends.load(), 1);
    EXPECT_EQ(cap.data.nPosition.load(), 5 * 40);
    const auto samples = cap.StoredSamples();
    ASSERT_EQ(samples.size(), 5u * 40u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], 0.001f * float(i / 40 + 1)) << i;
}

TEST_F(CaptureTest, TheRealStorageUnderAFileSizeLimitEndsTheTakeAndKeepsWhatReachedTheDisk)
{
    // A temporary folder of its own, so the store's pool file starts empty.
    const std::string folder = TestFolder("fsize");
    // The folder setting counts while the constructor creates the storage, so it is switched just
    // around that and put back for everything else.
    WriteProfileString("Directories", "Temporary", folder.c_str());
    Capture cap(CLSID_VirtualInputDriver, 44100, 2);
    WriteProfileString("Directories", "Temporary", (SvTestHome() + "/tmp").c_str());
    ASSERT_TRUE(cap.data.pTarget);

    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process. Ignored, it lets the write beyond the limit fail
    // with an error the storage can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered: a process may raise that again up to its hard limit without
    // special rights. 4194304 bytes / 8 per frame are 524288 frames.
    small.rlim_cur = 4 << 20; // about 12 s of stereo floats
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    cap.data.bRecording = true;
    cap.Start();
    // Kept in a variable and asserted later, because a failed ASSERT returns at once and would
    // leave the file size limit on the whole test process.
    const bool ended = cap.WaitUntil([&] { return cap.data.bFinished.load(); });
    cap.Stop();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(ended);
    EXPECT_TRUE(cap.data.hrError.load() == STG_E_WRITEFAULT || cap.data.hrError.load() == STG_E_MEDIUMFULL);
    const LONGLONG stored = cap.StoredFrames();
    EXPECT_GT(stored, 44100 * 5);
    // The position counts what the storage accepted, which may be more than what could be written
    // to the disk before the error.
    EXPECT_LE(stored, cap.data.nPosition.load());
}

} // namespace
