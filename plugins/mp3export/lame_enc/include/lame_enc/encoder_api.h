#pragma once
// The binary interface of liblame_enc.so, the MP3 encoder library that the
// export filter binds by name at run time.
//
// The library exports exactly seven C entry points (names below). A caller
// looks them up with dlsym and calls them through the pointer types declared
// here; nothing else of the library is visible. Everything is plain C layout
// on x86-64: stream handles are pointer-sized, counts are 32-bit.
//
// One encode goes:
//   beInitStream(config) -> samples per chunk S, output buffer size B, handle
//   beEncodeChunk(handle, n <= S, samples, buffer of B bytes) ... repeated
//   beDeinitStream(handle, buffer of B bytes)        last bytes of the stream
//   beCloseStream(handle)                            frees the stream
//   write the bytes to a file, close it, then
//   beWriteVBRHeader(path)                           fills in the first frame
//
// beWriteVBRHeader works on the stream most recently closed by the calling
// thread: the header's frame count and checksums are known only once the
// stream is finished, so the library keeps them past beCloseStream. Two
// exports on two threads therefore never mix their headers.
#include <cstddef>
#include <cstdint>

// Result of every call but beVersion: 0 on success.
using LameEncResult = std::uint32_t;
inline constexpr LameEncResult kLameEncOk = 0;
inline constexpr LameEncResult kLameEncBadConfig = 1;    // unknown kind, size or value
inline constexpr LameEncResult kLameEncBadParameter = 2; // null pointer, bad count
inline constexpr LameEncResult kLameEncBadHandle = 3;
inline constexpr LameEncResult kLameEncNoMemory = 4;
inline constexpr LameEncResult kLameEncEncodeFailed = 5;
inline constexpr LameEncResult kLameEncFileError = 6;    // header file missing, unreadable, unwritable
inline constexpr LameEncResult kLameEncNoStream = 7;     // no finished stream on this thread

// Opaque, pointer-sized stream handle; 0 is never a valid stream.
using LameEncStream = std::uintptr_t;

// Configuration kind of the record below (the only kind the library takes).
inline constexpr std::uint32_t kLameEncConfigKind = 256;
inline constexpr std::uint32_t kLameEncConfigVersion = 1;
inline constexpr std::uint32_t kLameEncConfigSize = 331;

// Stereo modes (field stereoMode). Mono means the samples hold one channel;
// every other mode means two interleaved channels, left first.
inline constexpr std::int32_t kLameEncStereo = 0;
inline constexpr std::int32_t kLameEncJointStereo = 1;
inline constexpr std::int32_t kLameEncDualChannel = 2;
inline constexpr std::int32_t kLameEncMono = 3;

#pragma pack(push, 1)
// Encoder configuration: a packed record of 331 bytes. Integers are 32-bit
// little-endian; every byte not named here must be 0.
struct LameEncConfig {
    std::uint32_t kind;            // +0   kLameEncConfigKind
    std::uint32_t version;         // +4   kLameEncConfigVersion
    std::uint32_t size;            // +8   kLameEncConfigSize
    std::uint32_t sampleRateHz;    // +12  input rate; the stream keeps it when MP3 has it
    std::uint8_t reserved16[4];    // +16
    std::int32_t stereoMode;       // +20  kLameEncStereo ... kLameEncMono
    std::uint32_t bitrateKbps;     // +24  fixed rate, or the least rate with variable rate
    std::uint32_t maxBitrateKbps;  // +28  greatest rate with variable rate; 0 = no limit
    std::int32_t qualityPreset;    // +32  -1 = encoder default, 0 (best) ... 9 (fastest)
    std::uint32_t mpegVersion;     // +36  1 = MPEG-1, 0 = MPEG-2; the rate decides in the end
    std::uint8_t reserved40[20];   // +40
    std::int32_t original;         // +60  "original" bit of every frame header
    std::int32_t writeVbrHeader;   // +64  reserve the first frame for the Xing/Info header
    std::int32_t vbrOn;            // +68  variable bit rate
    std::int32_t vbrQuality;       // +72  0 (smallest files) ... 9 (best sound)
    std::uint8_t reserved76[255];  // +76
};
#pragma pack(pop)
static_assert(sizeof(LameEncConfig) == kLameEncConfigSize);
static_assert(offsetof(LameEncConfig, stereoMode) == 20);
static_assert(offsetof(LameEncConfig, qualityPreset) == 32);
static_assert(offsetof(LameEncConfig, original) == 60);
static_assert(offsetof(LameEncConfig, vbrQuality) == 72);

// Version record filled by beVersion.
struct LameEncVersion {
    std::uint8_t libraryMajor;  // this binding
    std::uint8_t libraryMinor;
    std::uint8_t encoderMajor;  // the encoder engine underneath
    std::uint8_t encoderMinor;
    char encoderText[60];       // NUL-terminated, possibly cut
};

extern "C" {

// Opens a stream. samplesPerChunk: 16-bit samples over all channels that one
// beEncodeChunk takes at most; outputBufferBytes: the size the output buffer
// of beEncodeChunk and beDeinitStream must have.
using PFN_beInitStream = LameEncResult (*)(const LameEncConfig* config, std::uint32_t* samplesPerChunk,
                                           std::uint32_t* outputBufferBytes, LameEncStream* stream);
// Encodes sampleCount 16-bit samples (interleaved for two channels, so an even
// count; at most samplesPerChunk) into output; *outputBytes is what was written.
using PFN_beEncodeChunk = LameEncResult (*)(LameEncStream stream, std::uint32_t sampleCount,
                                            const std::int16_t* samples, std::uint8_t* output,
                                            std::uint32_t* outputBytes);
// Flushes the encoder: the last bytes of the stream.
using PFN_beDeinitStream = LameEncResult (*)(LameEncStream stream, std::uint8_t* output,
                                             std::uint32_t* outputBytes);
// Frees the stream; its Xing/Info frame stays with the calling thread for
// beWriteVBRHeader.
using PFN_beCloseStream = LameEncResult (*)(LameEncStream stream);
using PFN_beVersion = void (*)(LameEncVersion* version);
// Overwrites the first MP3 frame of the finished file at path (UTF-8) with the
// Xing/Info frame of the stream this thread closed last. Success and nothing
// written when that stream was opened without writeVbrHeader.
using PFN_beWriteVBRHeader = LameEncResult (*)(const char* path);
// As beWriteVBRHeader, for a stream that is flushed but not yet closed.
using PFN_beWriteInfoTag = LameEncResult (*)(LameEncStream stream, const char* path);

LameEncResult beInitStream(const LameEncConfig* config, std::uint32_t* samplesPerChunk,
                           std::uint32_t* outputBufferBytes, LameEncStream* stream);
LameEncResult beEncodeChunk(LameEncStream stream, std::uint32_t sampleCount, const std::int16_t* samples,
                            std::uint8_t* output, std::uint32_t* outputBytes);
LameEncResult beDeinitStream(LameEncStream stream, std::uint8_t* output, std::uint32_t* outputBytes);
LameEncResult beCloseStream(LameEncStream stream);
void beVersion(LameEncVersion* version);
LameEncResult beWriteVBRHeader(const char* path);
LameEncResult beWriteInfoTag(LameEncStream stream, const char* path);

} // extern "C"

// Names the export filter looks up.
inline constexpr const char* kLameEncEntryInitStream = "beInitStream";
inline constexpr const char* kLameEncEntryEncodeChunk = "beEncodeChunk";
inline constexpr const char* kLameEncEntryDeinitStream = "beDeinitStream";
inline constexpr const char* kLameEncEntryCloseStream = "beCloseStream";
inline constexpr const char* kLameEncEntryVersion = "beVersion";
inline constexpr const char* kLameEncEntryWriteVBRHeader = "beWriteVBRHeader";
inline constexpr const char* kLameEncEntryWriteInfoTag = "beWriteInfoTag";
inline constexpr const char* kLameEncLibraryName = "liblame_enc.so";
