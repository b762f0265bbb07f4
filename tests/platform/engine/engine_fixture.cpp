/*
 * Prepares the engine for its tests and carries plain float vectors into and out of its objects.
 * The suite set-up registers the classes and names the temporary folder before a test creates
 * anything. Samples go in through MakeBlock and WriteAll into a storage, whose source AudioWith
 * can append to an audio object; ReadAll brings them back out. Helpers that return a value report
 * failures without stopping the test, so a caller can receive a null pointer or a short vector.
 */
#include "engine_fixture.h"

#include <filesystem>
#include <random>

#include "testsupport/test_home.h"
#include "win32/profile.h"

namespace enginetest {

std::string TestTempFolder() { return SvTestHome() + "/tmp"; }

void EngineTest::SetUpTestSuite()
{
    CoInitialize();
    EngineRegisterClasses();
    EngineSetBlockFrames(kTestBlockFrames);
    std::filesystem::create_directories(TestTempFolder());
    WriteProfileString("Directories", "Temporary", TestTempFolder().c_str());
}

// Repeated for each test, so one that changes the block size, cache or folder does not affect the
// next.
void EngineTest::SetUp()
{
    EngineSetBlockFrames(kTestBlockFrames);
    // A few blocks' worth: most blocks go through the disk and come back.
    EngineSetCacheBytes(kTestCacheBytes);
    WriteProfileString("Directories", "Temporary", TestTempFolder().c_str());
}

// Restores the cache size for tests outside this fixture too, which do not run its SetUp.
void EngineTest::TearDown() { EngineSetCacheBytes(kTestCacheBytes); }

CComPtr<IAudioData> NewAudio(LONG rate, SHORT channels, SHORT bits)
{
    CComPtr<IAudioData> audio;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AudioData, audio));
    if (audio) {
        EXPECT_EQ(S_OK, audio->SetFormat(rate, channels, bits));
    }
    return audio;
}

CComPtr<ITempStorage> NewStorage(LONG rate, SHORT channels, SHORT bits)
{
    CComPtr<ITempStorage> storage;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_TempStorage, storage));
    if (storage) {
        EXPECT_EQ(S_OK, storage->SetFormat(rate, channels));
        EXPECT_EQ(S_OK, storage->SetSampleFormat(bits, 0));
    }
    return storage;
}

SAFEARRAY* MakeBlock(const std::vector<float>& values)
{
    SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(values.size()));
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    std::copy(values.begin(), values.end(), static_cast<float*>(data));
    SafeArrayUnaccessData(block);
    return block;
}

std::vector<float> BlockValues(SAFEARRAY* block)
{
    std::vector<float> out(static_cast<std::size_t>(SafeArrayGetTotalCount(block)));
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    std::copy_n(static_cast<const float*>(data), out.size(), out.begin());
    SafeArrayUnaccessData(block);
    return out;
}

void WriteAll(ITempStorage* storage, const std::vector<float>& samples, std::size_t chunkSamples)
{
    auto sink = CComPtr<ITempStorage>(storage).As<IAudioSink>();
    ASSERT_TRUE(sink);
    ASSERT_EQ(S_OK, sink->Begin());
    // The step counts samples, not frames. The default of 3000 is 1500 stereo frames, so chunks
    // and the 1024-frame blocks do not line up.
    for (std::size_t at = 0; at < samples.size(); at += chunkSamples) {
        std::vector<float> part(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), at + chunkSamples)));
        SAFEARRAY* block = MakeBlock(part);
        // Not an ASSERT, so the block is still destroyed when a write fails.
        EXPECT_EQ(S_OK, sink->Write(block));
        SafeArrayDestroy(block);
    }
    ASSERT_EQ(S_OK, sink->End());
}

CComPtr<IAudioSource> SourceOf(ITempStorage* storage)
{
    CComPtr<IAudioSource> source;
    EXPECT_EQ(S_OK, storage->GetSource(&source));
    return source;
}

std::vector<float> Signal(std::size_t frames, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    // Leaving out -32768 keeps the range symmetric, so every value is a whole step of 1/32767
    // within full scale.
    std::uniform_int_distribution<int> step(-32767, 32767);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (auto& v : out) v = static_cast<float>(step(rng)) * (1.0f / 32767.0f);
    return out;
}

LONGLONG LengthOf(IUnknown* source)
{
    auto src = CComPtr<IUnknown>(source).As<IAudioSource>();
    // Stays -1 when the object offers no audio source, which cannot be confused with an empty one.
    LONGLONG length = -1;
    if (src) src->GetLength(&length);
    return length;
}

std::vector<float> ReadAll(IUnknown* source, std::size_t blockFrames)
{
    std::vector<float> out;
    auto src = CComPtr<IUnknown>(source).As<IAudioSource>();
    if (!src) return out;
    LONG rate = 0;
    SHORT channels = 0;
    src->GetFormat(&rate, &channels);
    if (channels <= 0) return out;
    AUDIOREADER reader = 0;
    if (FAILED(src->OpenReader(&reader))) return out;
    for (;;) {
        // A new block for each read, as Read may hand it back shorter.
        SAFEARRAY* block = SafeArrayCreateVector(VT_R4, 0, static_cast<ULONG>(blockFrames * static_cast<std::size_t>(channels)));
        HRESULT hr = src->Read(reader, block);
        auto values = BlockValues(block);
        SafeArrayDestroy(block);
        // An empty block marks the end. A failed read also ends the loop, so an error shows only
        // as missing samples.
        if (FAILED(hr) || values.empty()) break;
        out.insert(out.end(), values.begin(), values.end());
    }
    src->CloseReader(reader);
    return out;
}

CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, SHORT channels, SHORT bits)
{
    auto audio = NewAudio(44100, channels, bits);
    auto storage = NewStorage(44100, channels, bits);
    WriteAll(storage, samples);
    auto source = SourceOf(storage);
    if (audio && source) {
        EXPECT_EQ(S_OK, audio->Append(source, 0, LengthOf(source)));
    }
    return audio;
}

} // namespace enginetest
