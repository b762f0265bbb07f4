/*
 * Converts interleaved little-endian integer samples to floats of about -1 to 1 and back.
 * ConverterBytesPerSample picks the width for both directions, so the integer buffer must hold
 * that many bytes for each sample. One byte is unsigned around 128; the wider forms are signed.
 */
#include "graphfilters/SampleConverters.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwo31 = 2147483648.0;

std::int32_t ToInt32(double x)
{
    // The upper limit lies just under 1, so 1.0 becomes 2147483645 and -1.0 becomes -2147483647,
    // both inside the integer's range.
    x = std::clamp(x, -1.0, 0.9999999995);
    return static_cast<std::int32_t>(std::trunc(x * 2147483647.0));
}

} // namespace

// Odd depths round up to whole bytes: 12 bits take 2 and 20 bits take 3.
int ConverterBytesPerSample(int bits)
{
    if (bits >= 25) return 4;
    if (bits >= 17) return 3;
    if (bits <= 8) return 1;
    return 2;
}

void ConvertIntToFloat(const std::uint8_t* in, std::size_t samples, int bits, float* out)
{
    switch (ConverterBytesPerSample(bits)) {
    case 1:
        // 255 gives 1.0 and 128 gives 0, while 0 lands slightly below -1.
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>((in[i] - 128) / 127.0);
        break;
    case 2:
        for (std::size_t i = 0; i < samples; ++i) {
            const auto s = static_cast<std::int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
            out[i] = static_cast<float>(s / 32767.0);
        }
        break;
    case 3:
        for (std::size_t i = 0; i < samples; ++i) {
            // The three bytes fill the top of the word, which puts their sign bit at bit 31: 00 00
            // 80 reads as -1.0.
            const std::uint32_t u = (std::uint32_t{in[3 * i]} << 8) | (std::uint32_t{in[3 * i + 1]} << 16) |
                                    (std::uint32_t{in[3 * i + 2]} << 24);
            out[i] = static_cast<float>(static_cast<std::int32_t>(u) / kTwo31);
        }
        break;
    default:
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint32_t u = std::uint32_t{in[4 * i]} | (std::uint32_t{in[4 * i + 1]} << 8) |
                                    (std::uint32_t{in[4 * i + 2]} << 16) | (std::uint32_t{in[4 * i + 3]} << 24);
            out[i] = static_cast<float>(static_cast<std::int32_t>(u) / kTwo31);
        }
        break;
    }
}

void ConvertFloatToInt(const float* in, std::size_t samples, int bits, std::uint8_t* out)
{
    switch (ConverterBytesPerSample(bits)) {
    case 1:
        for (std::size_t i = 0; i < samples; ++i) {
            // The extra half turns truncation into rounding: 0.5 gives 63.5 + 128.5 = 192, and 1.0
            // is held at 255.
            const double v = std::clamp(in[i] * 127.0 + 128.5, 0.0, 255.0);
            out[i] = static_cast<std::uint8_t>(std::trunc(v));
        }
        break;
    case 2:
        for (std::size_t i = 0; i < samples; ++i) {
            // Shifted into positive numbers first, so truncation rounds the same way on both sides
            // of zero; 32768 is taken off afterwards.
            const double v = std::clamp(in[i] * 32767.0 + 32768.5, 0.0, 65535.0);
            const auto s = static_cast<std::uint16_t>(static_cast<int>(std::trunc(v)) - 32768);
            out[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
        }
        break;
    case 3:
        for (std::size_t i = 0; i < samples; ++i) {
            const auto a = static_cast<std::uint32_t>(ToInt32(in[i]));
            // The lowest of the four bytes is dropped.
            out[3 * i] = static_cast<std::uint8_t>(a >> 8);
            out[3 * i + 1] = static_cast<std::uint8_t>(a >> 16);
            out[3 * i + 2] = static_cast<std::uint8_t>(a >> 24);
        }
        break;
    default:
        for (std::size_t i = 0; i < samples; ++i) {
            const auto a = static_cast<std::uint32_t>(ToInt32(in[i]));
            for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(a >> (8 * b));
        }
        break;
    }
}
