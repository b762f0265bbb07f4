// The shared sample converters and the wrapper's own 8/16-bit conversions,
// against values worked out in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphfilters/SampleConverters.h"
#include "graphfilters/TransformWrapper.h"

namespace {

// Checks the conversions between little-endian integer samples and floats, one sample at a time,
// against byte patterns or results computed in double. Out and In wrap the shared converters, with
// Out sizing its buffer through ConverterBytesPerSample. The last test calls the wrapper's own
// static conversions, which differ at the bottom of the range: there -32768 comes back as -32767.
std::vector<std::uint8_t> Out(float x, int bits)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ConverterBytesPerSample(bits)));
    ConvertFloatToInt(&x, 1, bits, bytes.data());
    return bytes;
}

float In(std::vector<std::uint8_t> bytes, int bits)
{
    float x = 0;
    ConvertIntToFloat(bytes.data(), 1, bits, &x);
    return x;
}

TEST(SampleConverters, WidthFollowsBitsPerSample)
{
    // Bits are rounded up to whole bytes, so 20 bits take 3; even 0 bits give 1 byte.
    const struct { int bits; int bytes; } cases[] = {
        {4, 1}, {8, 1}, {9, 2}, {12, 2}, {16, 2}, {17, 3}, {20, 3}, {24, 3}, {25, 4}, {32, 4}, {0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, ConverterBytesPerSample(c.bits)) << c.bits;
}

TEST(SampleConverters, OutOfFloatMatchesTheRoundingRules)
{
    // At 8 bits the value is x * 127 + 128.5 cut to an integer and limited to 0..255: 0.5 gives
    // 192, and 2.0 would be 382 but gives 255. The 24-bit bytes equal the upper three of the
    // 32-bit rows, so -1.0 reaches the 24-bit minimum.
    const struct {
        float x;
        int bits;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0.0f, 8, {128}},
        {1.0f, 8, {255}},
        {-1.0f, 8, {1}},
        {2.0f, 8, {255}},
        {-2.0f, 8, {0}},
        {0.5f, 8, {static_cast<std::uint8_t>(std::trunc(0.5 * 127 + 128.5))}},
        {0.0f, 16, {0x00, 0x00}},
        {1.0f, 16, {0xFF, 0x7F}},
        {-1.0f, 16, {0x01, 0x80}},
        {-1.5f, 16, {0x00, 0x80}},
        {1.0f, 24, {0xFF, 0xFF, 0x7F}},
        {-1.0f, 24, {0x00, 0x00, 0x80}},
        {0.0f, 24, {0x00, 0x00, 0x00}},
        {1.0f, 32, {0xFD, 0xFF, 0xFF, 0x7F}}, // 0.9999999995 x (2^31 - 1), toward zero
        {-1.0f, 32, {0x01, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, Out(c.x, c.bits)) << c.x << " at " << c.bits;

    // Negative halves round toward zero after the offset, as the rules say.
    const double x = -0.25;
    // Here -8191.75 + 32768.5 = 24576.75, cut to 24576, which is -8192 after the offset is taken
    // off.
    const int expected16 = static_cast<int>(std::trunc(x * 32767.0 + 32768.5)) - 32768;
    const auto got16 = Out(static_cast<float>(x), 16);
    EXPECT_EQ(expected16, static_cast<std::int16_t>(got16[0] | (got16[1] << 8)));
}

TEST(SampleConverters, IntoFloatAndBackKeepsFullScale)
{
    EXPECT_EQ(0.0f, In({128}, 8));
    EXPECT_FLOAT_EQ(static_cast<float>(-128 / 127.0), In({0}, 8));
    const float low16 = In({0x00, 0x80}, 16);
    // The 16-bit minimum lies just below -1.0 and must not be limited on the way in, or it would
    // not return as the same bytes.
    EXPECT_LT(low16, -1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(-32768 / 32767.0), low16);
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0x80}), Out(low16, 16));
    EXPECT_EQ(-1.0f, In({0x00, 0x00, 0x80}, 24));
    // Three bytes are read as the upper part of a 32-bit integer and divided by 2^31, hence the
    // zero low byte.
    EXPECT_FLOAT_EQ(static_cast<float>(0x7FFFFF00 / 2147483648.0), In({0xFF, 0xFF, 0x7F}, 24));
    EXPECT_EQ(-1.0f, In({0x00, 0x00, 0x00, 0x80}, 32));
    EXPECT_FLOAT_EQ(0.5f, In({0x00, 0x00, 0x00, 0x40}, 32));
}

TEST(WrapperConversions, EightAndSixteenBitsTruncateTowardZero)
{
    CWaveFields f16;
    f16.formatTag = 1;
    f16.bitsPerSample = 16;
    CWaveFields f8 = f16;
    f8.bitsPerSample = 8;

    const std::uint8_t minimum[2] = {0x00, 0x80};
    float x = 0;
    CTransformWrapper::IntoFloats(minimum, 1, f16, &x);
    EXPECT_LT(x, -1.0f);
    std::uint8_t back[2] = {};
    CTransformWrapper::OutOfFloats(&x, 1, f16, back);
    EXPECT_EQ(-32767, static_cast<std::int16_t>(back[0] | (back[1] << 8)));

    const std::uint8_t mid = 128;
    CTransformWrapper::IntoFloats(&mid, 1, f8, &x);
    EXPECT_EQ(0.0f, x);
    std::uint8_t b = 0;
    CTransformWrapper::OutOfFloats(&x, 1, f8, &b);
    EXPECT_EQ(128, b);
    const float v = -0.5f;
    CTransformWrapper::OutOfFloats(&v, 1, f8, &b);
    // -63.5 is cut to -63, giving 65; rounding down would give 64.
    EXPECT_EQ(static_cast<int>(std::trunc(-0.5 * 127)) + 128, b);
}

} // namespace
