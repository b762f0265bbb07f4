#pragma once
// Conversion between the engine's float frames and the resolutions blocks
// are stored at.
//
// Integer resolutions use steps of 1/127 (8 bit, stored unsigned with 128 as
// zero), 1/32767 (16 bit) and 1/8388607 (24 bit, packed little-endian), the
// same factor both ways, so a stored value reads back as k / scale and a
// value written from such a reading is stored unchanged. Values beyond full
// scale clip to the integer range. 32 bit stores the floats as they are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv::engine {

// Bytes per sample of a resolution (8, 16, 24, 32); 0 for anything else.
std::size_t BytesPerSample(int bits);
bool IsValidBits(int bits);

// Error feedback and dither state of one stream, per channel.
class DitherState {
public:
    DitherState(int mode, int channels, std::uint32_t seed = 0x2545F491u);
    int Mode() const { return mode_; }
    // Quantises one sample of a channel to an integer step count.
    std::int32_t Quantise(float x, int channel, float scale, std::int32_t lo, std::int32_t hi);

private:
    float Triangular();
    int mode_;
    std::vector<float> error_;
    std::uint32_t rng_;
};

// Encodes frames x channels samples. dither may be null (plain rounding).
void EncodeSamples(const float* src, std::size_t samples, int channels, int bits, std::uint8_t* dst,
                   DitherState* dither);
void DecodeSamples(const std::uint8_t* src, std::size_t samples, int bits, float* dst);
// Replaces the samples, in place, by what storing them at `bits` and reading
// them back gives (DecodeSamples of EncodeSamples, with the same dither).
// raw, when given, receives the encoded samples (count x BytesPerSample).
void QuantiseSamples(float* samples, std::size_t count, int channels, int bits, DitherState* dither,
                     std::uint8_t* raw = nullptr);

// True when storing the samples at 16 bits and reading them back gives every
// value unchanged (each is a step count / 32767 within range): such samples
// lose nothing at 16 bits.
bool ExactAt16(const float* samples, std::size_t count);

} // namespace sv::engine
