#include "sample_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sv::engine {

namespace {
constexpr float kScale8 = 127.0f;
constexpr float kScale16 = 32767.0f;
constexpr float kScale24 = 8388607.0f;

inline std::int32_t RoundClip(float x, float scale, std::int32_t lo, std::int32_t hi)
{
    float v = x * scale;
    // NaN compares false both ways and lands on zero.
    if (!(v > static_cast<float>(lo))) return v == v ? lo : 0;
    if (!(v < static_cast<float>(hi))) return hi;
    return static_cast<std::int32_t>(std::lrintf(v));
}
// 24-bit steps are finer than float's rounding of x * scale; double keeps
// a stored value's round trip exact.
inline std::int32_t RoundClip24(float x)
{
    double v = static_cast<double>(x) * 8388607.0;
    if (!(v > -8388608.0)) return v == v ? -8388608 : 0;
    if (!(v < 8388607.0)) return 8388607;
    return static_cast<std::int32_t>(std::lrint(v));
}
} // namespace

std::size_t BytesPerSample(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

bool IsValidBits(int bits) { return BytesPerSample(bits) != 0; }

DitherState::DitherState(int mode, int channels, std::uint32_t seed)
    : mode_(mode), error_(static_cast<std::size_t>(std::max(channels, 1)), 0.0f), rng_(seed ? seed : 1u)
{
}

float DitherState::Triangular()
{
    // Two uniform values in [0, 1) from a xorshift generator; their
    // difference has a triangular density over (-1, 1) steps.
    auto next = [this] {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
    };
    float a = next();
    float b = next();
    return a - b;
}

std::int32_t DitherState::Quantise(float x, int channel, float scale, std::int32_t lo, std::int32_t hi)
{
    if (mode_ == 0)
        return RoundClip(x, scale, lo, hi);
    // First-order error feedback: the previous rounding error is subtracted
    // from the next sample, which moves the error's spectrum up in frequency.
    float& e = error_[static_cast<std::size_t>(channel)];
    float wanted = x * scale - e;
    float dithered = wanted + (mode_ >= 2 ? Triangular() : 0.0f);
    std::int32_t q;
    if (!(dithered > static_cast<float>(lo)))
        q = dithered == dithered ? lo : 0;
    else if (!(dithered < static_cast<float>(hi)))
        q = hi;
    else
        q = static_cast<std::int32_t>(std::lrintf(dithered));
    // Clipping errors are not fed back: they would ring after a clipped peak.
    float err = static_cast<float>(q) - wanted;
    e = std::clamp(err, -2.0f, 2.0f);
    return q;
}

void EncodeSamples(const float* src, std::size_t samples, int channels, int bits, std::uint8_t* dst,
                   DitherState* dither)
{
    if (bits == 32) {
        std::memcpy(dst, src, samples * sizeof(float));
        return;
    }
    const bool plain = dither == nullptr || dither->Mode() == 0;
    const int ch = std::max(channels, 1);
    switch (bits) {
    case 8:
        for (std::size_t i = 0; i < samples; ++i) {
            std::int32_t v = plain ? RoundClip(src[i], kScale8, -128, 127)
                                   : dither->Quantise(src[i], static_cast<int>(i % ch), kScale8, -128, 127);
            dst[i] = static_cast<std::uint8_t>(v + 128);
        }
        break;
    case 16: {
        if (plain) {
            for (std::size_t i = 0; i < samples; ++i) {
                float v = std::clamp(src[i] * kScale16, -32768.0f, 32767.0f);
                std::int16_t s = static_cast<std::int16_t>(std::lrintf(v == v ? v : 0.0f));
                std::memcpy(dst + 2 * i, &s, 2);
            }
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                std::int16_t s = static_cast<std::int16_t>(
                    dither->Quantise(src[i], static_cast<int>(i % ch), kScale16, -32768, 32767));
                std::memcpy(dst + 2 * i, &s, 2);
            }
        }
        break;
    }
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            std::int32_t v = plain ? RoundClip24(src[i])
                                   : dither->Quantise(src[i], static_cast<int>(i % ch), kScale24, -8388608, 8388607);
            std::uint32_t u = static_cast<std::uint32_t>(v);
            dst[3 * i] = static_cast<std::uint8_t>(u);
            dst[3 * i + 1] = static_cast<std::uint8_t>(u >> 8);
            dst[3 * i + 2] = static_cast<std::uint8_t>(u >> 16);
        }
        break;
    default:
        break;
    }
}

void DecodeSamples(const std::uint8_t* src, std::size_t samples, int bits, float* dst)
{
    switch (bits) {
    case 8:
        for (std::size_t i = 0; i < samples; ++i)
            dst[i] = static_cast<float>(static_cast<int>(src[i]) - 128) * (1.0f / kScale8);
        break;
    case 16:
        for (std::size_t i = 0; i < samples; ++i) {
            std::int16_t s;
            std::memcpy(&s, src + 2 * i, 2);
            dst[i] = static_cast<float>(s) * (1.0f / kScale16);
        }
        break;
    case 24:
        for (std::size_t i = 0; i < samples; ++i) {
            std::uint32_t u = static_cast<std::uint32_t>(src[3 * i]) | (static_cast<std::uint32_t>(src[3 * i + 1]) << 8) |
                              (static_cast<std::uint32_t>(src[3 * i + 2]) << 16);
            std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;
            dst[i] = static_cast<float>(static_cast<double>(v) / 8388607.0);
        }
        break;
    case 32:
        std::memcpy(dst, src, samples * sizeof(float));
        break;
    default:
        std::fill(dst, dst + samples, 0.0f);
        break;
    }
}

} // namespace sv::engine
