#pragma once
// Audio handed to the running editor by another process, over the
// single-instance socket (single_instance.h).
//
// The sender connects, writes the request line "HANDOVER\n", the 32-byte
// block header below and then n bytes of audio by value: the image of a WAV
// file with 32-bit float samples and its markers. The editor writes the bytes
// as they arrive to a new temporary file of its own (exclusive, 0600), checks
// the image and answers "2\n" in every case; the sender may close once it has
// read the answer. Nothing but bytes crosses: no object, no path, no handle.
//
// Everything in the block comes from another process and is checked here
// before the editor acts on it: a header whose mask or byte count is out of
// range, a byte count beyond the free space of the temporary folder, a
// connection that ends early or stalls, or an image that is not a float WAV
// file opens nothing and leaves no file behind.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The block header. Little-endian, packed; the offsets are part of the
// exchange: 0 drop point x, 4 drop point y (screen coordinates), 8 sender's
// window (0 here: windows are not shared between processes), 12 reserved
// (12 bytes, zero), 24 channel mask, 28 byte count n of the image that
// follows. The drop point and the sender's window are read only by the CD
// project view; the editor's frame reads the mask and n.
struct AUDIOHANDOVERDATA {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t senderWindow = 0;
    std::uint32_t channelMask = 0;
    std::uint32_t byteCount = 0;
};

inline constexpr std::size_t kAudioHandoverHeaderBytes = 32;
// The mask that asks for a new document holding the whole object. Any other
// valid mask (1 to 0xFF, one bit per channel switch) pastes those channels
// into the active view.
inline constexpr std::uint32_t kHandoverNewDocument = 0xFFFF;
// Smallest image that can be a WAV file: RIFF header, "fmt " and "data".
inline constexpr std::uint32_t kMinHandoverImageBytes = 44;

void WriteAudioHandoverHeader(const AUDIOHANDOVERDATA& data, unsigned char out[kAudioHandoverHeaderBytes]);
// Reads a header; false (with the reason) when its mask is neither 0xFFFF
// nor 1..0xFF or n is smaller than a WAV file can be.
bool ReadAudioHandoverHeader(const unsigned char in[kAudioHandoverHeaderBytes], AUDIOHANDOVERDATA* data,
                             std::string* error);

// The format a handed-over image must have, read from its chunks.
struct HandoverWavInfo {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint64_t frames = 0;
};
// Checks the WAV image in the file fd (size bytes, read with pread): a RIFF
// "WAVE" whose chunks all lie inside the image, one "fmt " chunk of IEEE
// float (format 3, or 0xFFFE with the float sub-format) with 32 bits, 1 or 2
// channels, a rate of 1 Hz to 768 kHz and block align and byte rate that
// agree with them, and one "data" chunk that holds whole frames. Markers
// ("cue ", "LIST", "smpl") and other chunks are left to the import filter.
bool CheckHandoverWavImage(int fd, std::uint64_t size, HandoverWavInfo* info, std::string* error);

// What a completed hand-over left: the header and the checked image in a
// temporary file that the receiver of this struct now owns and removes.
struct ReceivedAudioHandover {
    AUDIOHANDOVERDATA header;
    HandoverWavInfo format;
    std::string path;
};

struct AudioHandoverLimits {
    // Longest wait for the next bytes of a connection that has not ended.
    std::chrono::milliseconds idleTimeout{5000};
    // Bytes that must stay free in the temporary folder after the image.
    std::uint64_t reserveBytes = 64ull << 20;
};

// Reads a hand-over from the connected socket fd (after its request line;
// `prefix` holds bytes of the block already read with the line). The image
// goes to a new exclusive file in `folder` (empty: the user's temporary
// folder). stopFd (or -1) ends the wait early once it is readable. True with
// `out` filled when a whole, valid image arrived; false with the reason and
// no file left otherwise. Does not write the answer: the caller does.
bool ReceiveAudioHandover(int fd, const std::string& prefix, const std::string& folder,
                          const AudioHandoverLimits& limits, int stopFd, ReceivedAudioHandover* out,
                          std::string* error);

// Sends the WAV file at wavPath to the editor listening on socketPath with
// the given header (its byte count is set from the file's size): true when
// the editor answered "2" after taking the bytes. The listener must be a
// process of the same user.
bool SendAudioHandover(const std::string& socketPath, AUDIOHANDOVERDATA header, const std::string& wavPath,
                       std::string* error = nullptr);
