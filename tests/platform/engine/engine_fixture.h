#pragma once
// Shared set-up of the engine tests: small blocks, a private temporary
// folder, and helpers that move plain float vectors in and out of engine
// objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/com.h"
#include "engine/engine.h"

namespace enginetest {

// Frames per block in the tests: small, so seconds of audio cross many blocks.
inline constexpr std::uint32_t kTestBlockFrames = 1024;
// Memory cache of the tests: four stereo float blocks.
inline constexpr std::size_t kTestCacheBytes = 4 * kTestBlockFrames * 2 * sizeof(float);

class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
};

// The folder the tests' temporary storage lives in.
std::string TestTempFolder();

CComPtr<IAudioData> NewAudio(LONG rate = 44100, SHORT channels = 2, SHORT bits = 16);
CComPtr<ITempStorage> NewStorage(LONG rate = 44100, SHORT channels = 2, SHORT bits = 32);

// A float block (SAFEARRAY of VT_R4) holding the values; the caller destroys it.
SAFEARRAY* MakeBlock(const std::vector<float>& values);
std::vector<float> BlockValues(SAFEARRAY* block);

// Writes interleaved samples through Begin/Write (in chunks)/End.
void WriteAll(ITempStorage* storage, const std::vector<float>& samples, std::size_t chunkSamples = 3000);
// The storage's content as a source (must exist).
CComPtr<IAudioSource> SourceOf(ITempStorage* storage);
// A 16-bit-exact signal: values k/32767, deterministic per seed.
std::vector<float> Signal(std::size_t frames, int channels, unsigned seed);
// Everything a source holds, read in blocks of `blockFrames`.
std::vector<float> ReadAll(IUnknown* source, std::size_t blockFrames = 777);
LONGLONG LengthOf(IUnknown* source);

// An audio object filled with the samples at its resolution.
CComPtr<IAudioData> AudioWith(const std::vector<float>& samples, SHORT channels = 2, SHORT bits = 16);

} // namespace enginetest
