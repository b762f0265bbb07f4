// The export job with the stand-in encoder: what the encoder is given, how
// the source is cut into blocks, what ends up in the file, and what failures
// and aborts leave behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "fake_encoder.h"
#include "mp3export/LameExport.h"
#include "test_files.h"
#include "test_source.h"

namespace {

// Thirty seconds at most for the job's end and for the condition variables below; running out
// shows up as a failed check.
constexpr DWORD kWaitMs = 30000;
constexpr std::size_t kRecord = kFakeChunkRecordBytes;

class LameExportFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the fake and the filter without checking them again.
        ASSERT_TRUE(fake.Loaded());
        folder = FreshOutputFolder();
        target = folder + "/song.mp3";
        filter = CLameExport::Create(FakeLamePath("full"));
        ASSERT_TRUE(filter->IsEncoderBound());
    }

    // A 44.1 kHz source with the same value in all samples. The lambda keeps its own copy of the
    // value because it is called long after this function has returned.
    static CComPtr<CTestSource> Source(SHORT channels, LONGLONG frames, float value = 0.25f)
    {
        return CTestSource::Create(44100, channels, frames, [value](LONGLONG, int) { return value; });
    }

    // Open, Start and wait for the end; the job's result.
    HRESULT Export(IAudioSource* source)
    {
        // Errors of Open and Start come back unchanged, so a caller sees a single result whichever
        // step failed. A temporary source passed by a caller lives until the full expression ends,
        // which is after the wait in Finish.
        if (HRESULT hr = filter->Open(CComBSTR(target), source); FAILED(hr)) return hr;
        if (HRESULT hr = filter->Start(); FAILED(hr)) return hr;
        return Finish();
    }

    // Both outputs start with values that would fail the test, so a getter that reports S_OK
    // without writing anything is noticed.
    HRESULT Finish()
    {
        EXPECT_EQ(filter->WaitForEnd(kWaitMs), WAIT_OBJECT_0);
        VARIANT_BOOL running = VARIANT_TRUE;
        EXPECT_EQ(filter->IsRunning(&running), S_OK);
        EXPECT_EQ(running, VARIANT_FALSE);
        HRESULT result = E_UNEXPECTED;
        EXPECT_EQ(filter->GetResult(&result), S_OK);
        return result;
    }

    FakeLame fake;
    std::string folder;
    std::string target;
    CComPtr<CLameExport> filter;
};

TEST_F(LameExportFake, EncoderGetsTheDefaultsWithTheSourceRateAndMonoForOneChannel)
{
    // A rate and channel count unlike the usual 44100 Hz stereo, so offset 12 and the mode at
    // offset 20 have to come from the source.
    auto source = CTestSource::Create(22050, 1, 5000, [](LONGLONG, int) { return 0.0f; });
    ASSERT_EQ(Export(source.Get()), S_OK);

    // Byte offset of a 32-bit field in the configuration, and the value expected there.
    const struct {
        std::size_t offset;
        std::int32_t value;
    } named[] = {{0, 256}, {4, 1},  {8, 331},  {12, 22050}, {20, 3},  {24, 128}, {28, 0},
                 {32, -1}, {36, 1}, {60, 1},   {64, 1},     {68, 0},  {72, 0}};
    std::vector<bool> isNamed(kLameEncConfigSize, false);
    for (const auto& f : named) {
        EXPECT_EQ(fake.ConfigField(f.offset), f.value) << "offset " << f.offset;
        // A field covers four bytes. The gaps left unmarked are bytes 16 to 19, 40 to 59 and
        // everything from 76 on.
        for (std::size_t i = 0; i < 4; ++i) isNamed[f.offset + i] = true;
    }
    // The remaining bytes must be zero, so a value written at a wrong offset is caught even if the
    // named fields look right.
    for (std::size_t i = 0; i < kLameEncConfigSize; ++i) {
        if (!isNamed[i]) {
            EXPECT_EQ(fake.lastConfig()[i], 0) << "byte " << i;
        }
    }
}

TEST_F(LameExportFake, StereoModeFollowsSettingsButMatchesTheChannelCount)
{
    // The chosen mode is what the settings hold and the given mode is what the encoder receives. A
    // one-channel source overrides joint stereo with mono.
    const struct {
        SHORT channels;
        std::int32_t chosen;
        std::int32_t given;
    } cases[] = {{2, kLameEncJointStereo, kLameEncJointStereo},
                 {2, kLameEncDualChannel, kLameEncDualChannel},
                 {2, kLameEncMono, kLameEncStereo}, // mono would tell the encoder to expect one channel
                 {1, kLameEncJointStereo, kLameEncMono}};
    for (const auto& c : cases) {
        // The settings can be changed here because Export has waited for the previous job to end.
        filter->Config().stereoMode = c.chosen;
        filter->Config().vbrOn = 1;
        filter->Config().maxBitrateKbps = 320;
        ASSERT_EQ(Export(Source(c.channels, 100).Get()), S_OK);
        EXPECT_EQ(fake.ConfigField(20), c.given);
        // Settings stay with the object for every following export.
        EXPECT_EQ(fake.ConfigField(68), 1);
        EXPECT_EQ(fake.ConfigField(28), 320);
    }
}

TEST_F(LameExportFake, SourceIsCutIntoChunksAndTheLastOneIntoWhatRemains)
{
    // Chunk sizes count samples over all channels: 1152 stereo frames make 2304, and the 100
    // frames left over make 200. An empty source gives no chunk at all, yet the encoder is still
    // opened and closed once.
    const struct {
        SHORT channels;
        LONGLONG frames;
        std::vector<std::uint32_t> chunks;
    } cases[] = {
        {2, 3 * 1152 + 100, {2304, 2304, 2304, 200}},
        {2, 2 * 1152, {2304, 2304}},
        {1, 1152 + 1, {1152, 1}},
        {2, 7, {14}},
        {2, 0, {}},
    };
    for (const auto& c : cases) {
        // The fake adds up calls across exports, so its counts must start again for each case.
        fake.reset();
        ASSERT_EQ(Export(Source(c.channels, c.frames).Get()), S_OK) << c.frames;
        std::vector<std::uint32_t> chunks;
        for (int i = 0; i < fake.chunkCount(); ++i) chunks.push_back(fake.chunkSamples(i));
        EXPECT_EQ(chunks, c.chunks) << c.frames;
        EXPECT_EQ(fake.closeCount(), 1);

        float progress = -1;
        if (c.frames > 0) {
            ASSERT_EQ(filter->GetProgress(&progress), S_OK);
            EXPECT_FLOAT_EQ(progress, 1.0f); // exact frames, never past the end
        } else {
            // An empty export succeeds, but there is no total of which progress could be a
            // fraction.
            EXPECT_EQ(filter->GetProgress(&progress), E_FAIL);
        }
    }
}

TEST_F(LameExportFake, FileHoldsTheEncodedBytesTheTagAndTheHeaderAndReplacesTheTarget)
{
    // The older file gets mode 0640, which a new file would not have under a usual umask of 022,
    // so the check below shows that the mode was carried over.
    WriteAllBytes(target, "an older file");
    ::chmod(target.c_str(), 0640);
    filter->SetMetaData(CComBSTR("Title"), CComBSTR("Artist"), CComBSTR("Album"), CComBSTR("2024"),
                        CComBSTR("hard rock"));
    ASSERT_EQ(Export(Source(2, 1152 + 10, 0.5f).Get()), S_OK);

    const auto bytes = ReadAllBytes(target);
    // 1162 frames make two blocks, of 1152 and 10 frames, hence two records, then four flush bytes
    // and the 128-byte tag. The VBRH mark adds nothing to the size because it overwrites the start
    // of the first record.
    ASSERT_EQ(bytes.size(), 2 * kRecord + 4 + 128);
    // The header call came after the file was complete, before it was renamed.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VBRH");
    EXPECT_EQ(fake.vbrCount(), 1);
    std::int16_t first = 0;
    // The first sample sits at byte 8 of the first record; 0.5 times 32768 gives 16384.
    std::memcpy(&first, bytes.data() + 8, 2);
    EXPECT_EQ(first, 16384); // 0.5 as a 16-bit sample
    EXPECT_EQ(std::string(bytes.begin() + 2 * kRecord, bytes.begin() + 2 * kRecord + 4), "DONE");

    // The tag is an ID3v1 block: the title follows the three letters TAG, the artist starts at
    // byte 33, and the last byte is the genre number, 79 for hard rock.
    const std::size_t tag = bytes.size() - 128;
    EXPECT_EQ(std::string(bytes.begin() + tag, bytes.begin() + tag + 8), std::string("TAGTitle"));
    EXPECT_EQ(bytes[tag + 33], 'A');
    EXPECT_EQ(bytes[tag + 127], 79);

    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A single entry shows that the temporary file was renamed over the target and not left beside
    // it.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"song.mp3"});

    CComBSTR description;
    ASSERT_EQ(filter->GetDescription(&description), S_OK);
    EXPECT_EQ(description.ToUtf8(), "Saving " + target);
}

TEST_F(LameExportFake, FailuresFailTheJobAndLeaveTheTargetAsItWas)
{
    // The chunk is the zero-based block at which encoding fails. A refused setup opens no stream,
    // so nothing is closed; once a stream is open it is closed exactly once, even when the flush
    // itself fails.
    const struct {
        const char* name;
        int stage;
        int chunk;
        LONGLONG available; // -1: the whole source
        int closes;
    } cases[] = {
        {"encoder refuses settings", kFakeFailInit, 0, -1, 0},
        {"encoder fails a block", kFakeFailEncode, 1, -1, 1},
        {"encoder fails its flush", kFakeFailDeinit, 0, -1, 1},
        {"header cannot be written", kFakeFailVbrHeader, 0, -1, 1},
        {"source ends before its length", kFakeNoFailure, 0, 2000, 1},
    };
    for (const auto& c : cases) {
        fake.reset();
        fake.failAt(c.stage, c.chunk);
        WriteAllBytes(target, "keep me");
        auto source = Source(2, 5000);
        // The source still announces 5000 frames but delivers 2000, so it runs dry inside the
        // second block. That must count as an error and not produce a shorter file.
        source->SetAvailableFrames(c.available);
        const HRESULT hr = Export(source.Get());
        EXPECT_TRUE(FAILED(hr)) << c.name;
        EXPECT_EQ(fake.closeCount(), c.closes) << c.name;
        const auto bytes = ReadAllBytes(target);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me") << c.name;
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"song.mp3"}) << c.name;
        EXPECT_EQ(source->OpenReaders(), 0) << c.name;
    }
}

TEST_F(LameExportFake, AFullDiskFailsTheJob)
{
    WriteAllBytes(target, "keep me");
    // Files of this process may not grow past 30 bytes while the job runs:
    // the third block's bytes no longer fit.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error the job can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Lowering just the soft limit lets the process raise it again afterwards; an unprivileged
    // process could not undo a lower hard limit.
    small.rlim_cur = 30;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing between setting and restoring it may leave
    // the test early. The result is therefore stored here and checked once the limit is back.
    const HRESULT hr = Export(Source(2, 10 * 1152).Get());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    const auto bytes = ReadAllBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"song.mp3"});
}

TEST_F(LameExportFake, AbortStopsAfterTheCurrentBlockAndWritesNothing)
{
    WriteAllBytes(target, "keep me");
    auto source = Source(2, 100 * 1152);
    // The abort arrives while block 2 is being read.
    source->SetReadHook([this](int block) {
        // The hook runs on the worker thread. Abort waits for that thread and would be waiting for
        // itself here, so the hook uses RequestAbort, which returns at once.
        if (block == 2) filter->RequestAbort();
    });
    ASSERT_EQ(Export(source.Get()), E_ABORT);
    // Blocks 0, 1 and 2: the one being read when the request came is still encoded. The stream is
    // then closed, but no header is written.
    EXPECT_EQ(fake.chunkCount(), 3);
    EXPECT_EQ(fake.closeCount(), 1);
    EXPECT_EQ(fake.vbrCount(), 0);
    const auto bytes = ReadAllBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"song.mp3"});

    // Abort of an ended job, and of one never started, is harmless.
    EXPECT_EQ(filter->Abort(), S_OK);
    CComPtr<CLameExport> idle = CLameExport::Create(FakeLamePath("full"));
    EXPECT_EQ(idle->Abort(), S_OK);
}

TEST_F(LameExportFake, AbortWaitsForTheWorker)
{
    std::mutex lock;
    std::condition_variable changed;
    bool reading = false;
    auto source = Source(2, 100 * 1152);
    // The hook refers to locals of this test, which is sound because Abort below does not return
    // before the worker has ended.
    source->SetReadHook([&](int block) {
        if (block != 1) return;
        std::lock_guard guard(lock);
        reading = true;
        changed.notify_all();
    });
    ASSERT_EQ(filter->Open(CComBSTR(target), source.Get()), S_OK);
    ASSERT_EQ(filter->Start(), S_OK);
    {
        std::unique_lock guard(lock);
        // The predicate covers a worker that reaches block 1 before this thread starts to wait;
        // the notification alone would then be missed.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return reading; }));
    }
    EXPECT_EQ(filter->Abort(), S_OK);
    // Abort returned, so the worker has ended and the job has its outcome.
    VARIANT_BOOL running = VARIANT_TRUE;
    EXPECT_EQ(filter->IsRunning(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
    // S_FALSE is what GetResult gives while there is no outcome, so starting from it makes an
    // undecided job fail the check below.
    HRESULT result = S_FALSE;
    filter->GetResult(&result);
    // The worker goes on reading after it has signalled, so it may finish all 100 blocks before
    // the abort reaches it. Both outcomes are valid.
    EXPECT_TRUE(result == E_ABORT || result == S_OK) << std::hex << result;
    EXPECT_EQ(source->OpenReaders(), 0);
}

TEST_F(LameExportFake, StartIsRefusedWithoutAPreparedOpen)
{
    // Before any export the result is S_FALSE; starting from E_FAIL proves that the call wrote it.
    HRESULT result = E_FAIL;
    EXPECT_EQ(filter->GetResult(&result), S_OK);
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(filter->Start(), E_UNEXPECTED);

    ASSERT_EQ(Export(Source(2, 100).Get()), S_OK);
    EXPECT_EQ(filter->Start(), E_UNEXPECTED); // a second Start of the same Open

    // A new Open prepares the next export of the same object.
    fake.reset();
    ASSERT_EQ(Export(Source(1, 100).Get()), S_OK);
    EXPECT_EQ(fake.chunkCount(), 1);
}

TEST_F(LameExportFake, OpenAndStartAreRefusedWhileAnExportRuns)
{
    std::mutex lock;
    std::condition_variable changed;
    bool reading = false;
    bool release = false;
    auto source = Source(2, 10 * 1152);
    source->SetReadHook([&](int block) {
        if (block != 0) return;
        std::unique_lock guard(lock);
        reading = true;
        changed.notify_all();
        // Holds the worker inside block 0 so that the job is certain to be running during the
        // checks below. Waiting gives up the mutex, which lets the test thread take it to look at
        // one flag and set the other.
        changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return release; });
    });
    ASSERT_EQ(filter->Open(CComBSTR(target), source.Get()), S_OK);
    ASSERT_EQ(filter->Start(), S_OK);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return reading; }));
    }
    VARIANT_BOOL running = VARIANT_FALSE;
    EXPECT_EQ(filter->IsRunning(&running), S_OK);
    EXPECT_EQ(running, VARIANT_TRUE);
    // A refused Open must not disturb the running job or create anything for the other path, as
    // the folder listing at the end confirms.
    EXPECT_EQ(filter->Open(CComBSTR(folder + "/other.mp3"), Source(2, 10).Get()), E_UNEXPECTED);
    EXPECT_EQ(filter->Start(), E_UNEXPECTED);
    {
        std::lock_guard guard(lock);
        release = true;
        changed.notify_all();
    }
    EXPECT_EQ(Finish(), S_OK);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"song.mp3"});
}

TEST_F(LameExportFake, OpenRefusesTargetsAndSourcesItCannotWrite)
{
    std::filesystem::create_directory(folder + "/adir");
    // Each case has one thing wrong: a missing parent folder, a directory as target, an empty
    // path, or six channels.
    const struct {
        std::string path;
        SHORT channels;
        HRESULT expected;
    } cases[] = {
        {folder + "/missing/song.mp3", 2, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {folder + "/adir", 2, E_ACCESSDENIED},
        {"", 2, E_INVALIDARG},
        {target, 6, E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter->Open(CComBSTR(c.path), Source(c.channels, 10).Get()), c.expected) << c.path;
    EXPECT_EQ(filter->Open(CComBSTR(target), nullptr), E_POINTER);
    // The refused calls left no temporary file behind, and none of them prepared a Start.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"adir"});
    EXPECT_EQ(filter->Start(), E_UNEXPECTED);
}

TEST_F(LameExportFake, AnOpenExportThatNeverStartsLeavesNoFile)
{
    ASSERT_EQ(filter->Open(CComBSTR(target), Source(2, 10).Get()), S_OK);
    // The target does not exist yet, so the one entry is the temporary file. It is created in the
    // target's own folder, where the final rename stays within one file system.
    EXPECT_EQ(FolderEntries(folder).size(), 1u); // the temporary file
    // Opening again drops the first temporary file.
    ASSERT_EQ(filter->Open(CComBSTR(target), Source(2, 10).Get()), S_OK);
    EXPECT_EQ(FolderEntries(folder).size(), 1u);
    // Dropping the last reference to an export that was opened but not started deletes its
    // temporary file.
    filter = nullptr;
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(LameExportFake, ReleasingARunningExportAbortsIt)
{
    std::atomic<bool> sawBlock{false};
    // A thousand blocks make it likely, but not certain, that the job is still running when the
    // filter is released.
    auto source = Source(2, 1000 * 1152);
    source->SetReadHook([&](int) { sawBlock = true; });
    ASSERT_EQ(filter->Open(CComBSTR(target), source.Get()), S_OK);
    ASSERT_EQ(filter->Start(), S_OK);
    filter = nullptr; // waits for the worker
    // Either the abort won and nothing remains, or the job finished first and left the complete
    // file. A temporary file would fail both conditions.
    EXPECT_TRUE(FolderEntries(folder).empty() || FolderEntries(folder) == std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(source->OpenReaders(), 0);
}

} // namespace
