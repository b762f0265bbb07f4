// A stand-in for the encoder library: same entry points, no encoding. Built
// several times, each build leaving out one entry point (FAKE_OMIT_*), to see
// how the filter binds a library that lacks it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "fake_lame_control.h"
#include "lame_enc/encoder_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards the records below, which the encoder entry points fill and the control functions read or
// change.
std::mutex g_lock;
LameEncConfig g_config{};
std::vector<std::uint32_t> g_chunks;
int g_closeCount = 0;
int g_vbrCount = 0;
int g_failStage = kFakeNoFailure;
int g_failChunk = 0;

// What a stream handle points to: beInitStream allocates it and beCloseStream deletes it, so each
// successful init needs exactly one close.
struct FakeStream {
    std::uint32_t channels;
};

// Moves the caller's pointer past the copied bytes, so successive calls lay fields end to end. The
// attribute covers the build without beEncodeChunk, the sole caller.
[[maybe_unused]] void Put(std::uint8_t*& out, const void* bytes, std::size_t n)
{
    std::memcpy(out, bytes, n);
    out += n;
}

} // namespace

FAKE_EXPORT void FakeLameReset()
{
    std::lock_guard lock(g_lock);
    g_config = {};
    g_chunks.clear();
    g_closeCount = 0;
    g_vbrCount = 0;
    // Clears the planned failure as well; otherwise one set by an earlier test would still strike
    // in the next.
    g_failStage = kFakeNoFailure;
    g_failChunk = 0;
}

FAKE_EXPORT void FakeLameFailAt(int stage, int chunk)
{
    std::lock_guard lock(g_lock);
    g_failStage = stage;
    g_failChunk = chunk;
}

FAKE_EXPORT const std::uint8_t* FakeLameLastConfig()
{
    // Points at the live record, not a copy: a later beInitStream or FakeLameReset changes what is
    // seen through it.
    return reinterpret_cast<const std::uint8_t*>(&g_config);
}

FAKE_EXPORT int FakeLameChunkCount()
{
    std::lock_guard lock(g_lock);
    return static_cast<int>(g_chunks.size());
}

FAKE_EXPORT std::uint32_t FakeLameChunkSamples(int index)
{
    std::lock_guard lock(g_lock);
    // A negative index becomes a huge size_t, so at() throws for it as it does for one past the
    // end.
    return g_chunks.at(static_cast<std::size_t>(index));
}

FAKE_EXPORT int FakeLameCloseCount()
{
    std::lock_guard lock(g_lock);
    return g_closeCount;
}

FAKE_EXPORT int FakeLameVbrCount()
{
    std::lock_guard lock(g_lock);
    return g_vbrCount;
}

#ifndef FAKE_OMIT_INIT
FAKE_EXPORT LameEncResult beInitStream(const LameEncConfig* config, std::uint32_t* samplesPerChunk,
                                       std::uint32_t* outputBufferBytes, LameEncStream* stream)
{
    std::lock_guard lock(g_lock);
    // Stored before the failure check, so a refused init still shows its configuration.
    g_config = *config;
    if (g_failStage == kFakeFailInit) return kLameEncBadConfig;
    // Every mode but mono counts as two channels, giving chunks of 2304 samples against 1152 for
    // mono.
    const std::uint32_t channels = config->stereoMode == kLameEncMono ? 1 : 2;
    *samplesPerChunk = 1152 * channels;
    *outputBufferBytes = 64;
    *stream = reinterpret_cast<LameEncStream>(new FakeStream{channels});
    return kLameEncOk;
}
#endif

#ifndef FAKE_OMIT_ENCODE
FAKE_EXPORT LameEncResult beEncodeChunk(LameEncStream, std::uint32_t sampleCount, const std::int16_t* samples,
                                        std::uint8_t* output, std::uint32_t* outputBytes)
{
    std::lock_guard lock(g_lock);
    // The size is the index of the chunk now arriving: with g_failChunk 2, chunks 0 and 1 pass and
    // the third call fails. A failed chunk is not recorded, so calling again fails again.
    if (g_failStage == kFakeFailEncode && static_cast<int>(g_chunks.size()) == g_failChunk)
        return kLameEncEncodeFailed;
    g_chunks.push_back(sampleCount);
    std::uint8_t* out = output;
    // With no samples the pointer is not read, so it may be null; both values are then 0.
    const std::int16_t first = sampleCount ? samples[0] : 0;
    const std::int16_t last = sampleCount ? samples[sampleCount - 1] : 0;
    // The fields take 4 + 4 + 2 + 2 = 12 bytes, which must equal kFakeChunkRecordBytes and fit the
    // 64 bytes announced by beInitStream.
    Put(out, "CHNK", 4);
    Put(out, &sampleCount, 4);
    Put(out, &first, 2);
    Put(out, &last, 2);
    *outputBytes = kFakeChunkRecordBytes;
    return kLameEncOk;
}
#endif

#ifndef FAKE_OMIT_DEINIT
FAKE_EXPORT LameEncResult beDeinitStream(LameEncStream, std::uint8_t* output, std::uint32_t* outputBytes)
{
    std::lock_guard lock(g_lock);
    // The stream is not freed here, whether this fails or succeeds; beCloseStream still has to
    // follow.
    if (g_failStage == kFakeFailDeinit) return kLameEncEncodeFailed;
    std::memcpy(output, "DONE", 4);
    *outputBytes = 4;
    return kLameEncOk;
}
#endif

#ifndef FAKE_OMIT_CLOSE
FAKE_EXPORT LameEncResult beCloseStream(LameEncStream stream)
{
    std::lock_guard lock(g_lock);
    ++g_closeCount;
    delete reinterpret_cast<FakeStream*>(stream);
    return kLameEncOk;
}
#endif

#ifndef FAKE_OMIT_VERSION
FAKE_EXPORT void beVersion(LameEncVersion* version)
{
    *version = {};
}
#endif

#ifndef FAKE_OMIT_VBR
FAKE_EXPORT LameEncResult beWriteVBRHeader(const char* path)
{
    std::lock_guard lock(g_lock);
    // Counts attempts, including those that fail below.
    ++g_vbrCount;
    if (g_failStage == kFakeFailVbrHeader) return kLameEncFileError;
    // Neither O_CREAT nor O_TRUNC: a missing file is an error, and the existing content after the
    // first four bytes stays.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return kLameEncFileError;
    const bool ok = ::pwrite(fd, "VBRH", 4, 0) == 4;
    ::close(fd);
    return ok ? kLameEncOk : kLameEncFileError;
}
#endif

#ifndef FAKE_OMIT_INFOTAG
FAKE_EXPORT LameEncResult beWriteInfoTag(LameEncStream, const char*)
{
    return kLameEncOk;
}
#endif
