// Sample encoding against a plain scalar statement of the rounding rules:
// the vector paths must give the very same integers, ties to even included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "sample_codec.h"

namespace {

using sv::engine::DecodeSamples;
using sv::engine::EncodeSamples;
using sv::engine::QuantiseSamples;

struct Resolution {
    int bits;
    double scale;
    double lo, hi;
};

// The stored integer for x: x * scale (in float, or double for 24 bits),
// NaN as zero, clipped to [lo, hi], rounded half to even.
std::int32_t Expected(const Resolution& r, float x)
{
    double v = r.bits == 24 ? static_cast<double>(x) * r.scale
                            : static_cast<double>(x * static_cast<float>(r.scale));
    if (std::isnan(v)) return 0;
    v = std::clamp(v, r.lo, r.hi);
    return static_cast<std::int32_t>(std::nearbyint(v));
}

std::int32_t Stored(const std::vector<std::uint8_t>& raw, int bits, std::size_t i)
{
    switch (bits) {
    case 8: return static_cast<std::int32_t>(raw[i]) - 128;
    case 16: {
        std::int16_t s;
        std::memcpy(&s, &raw[2 * i], 2);
        return s;
    }
    default: {
        const std::uint32_t u = raw[3 * i] | (raw[3 * i + 1] << 8) | (static_cast<std::uint32_t>(raw[3 * i + 2]) << 16);
        return static_cast<std::int32_t>(u << 8) >> 8;
    }
    }
}

// Values whose scaled product is exactly halfway between two steps.
std::vector<float> Halfways(const Resolution& r)
{
    std::vector<float> out;
    for (int k : {-100, -3, -2, -1, 0, 1, 2, 3, 40, 101}) {
        const double want = k + 0.5;
        float x = static_cast<float>(want / r.scale);
        for (int step = -8; step <= 8; ++step) {
            float y = x;
            for (int s = 0; s < std::abs(step); ++s) y = std::nextafter(y, step < 0 ? -1.0f : 1.0f);
            const double v = r.bits == 24 ? static_cast<double>(y) * r.scale : static_cast<double>(y * static_cast<float>(r.scale));
            if (v == want) out.push_back(y);
        }
    }
    return out;
}

TEST(SampleCodecTest, EncodingMatchesTheRoundingRulesExactly)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Resolution& r : {Resolution{8, 127.0, -128.0, 127.0}, Resolution{16, 32767.0, -32768.0, 32767.0},
                                Resolution{24, 8388607.0, -8388608.0, 8388607.0}}) {
        SCOPED_TRACE(r.bits);
        std::vector<float> in = {0.0f, -0.0f, 1.0f, -1.0f, 1.0001f, -1.0001f, 1.5f, -1.5f, 1e30f, -1e30f, inf, -inf, nan,
                                 -nan, 1e-40f, -1e-40f, 0.5f, -0.5f, 127.5f / 127.0f, -128.5f / 127.0f};
        const auto halves = Halfways(r);
        if (r.bits != 24) {
            EXPECT_FALSE(halves.empty()) << "the table reaches ties";
        }
        in.insert(in.end(), halves.begin(), halves.end());
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> any(-1.2f, 1.2f);
        for (int i = 0; i < 5000; ++i) in.push_back(any(rng));
        // Odd lengths and starts: the vector loops' tails and unaligned loads.
        for (std::size_t skip : {0u, 1u, 3u}) {
            const std::vector<float> part(in.begin() + static_cast<std::ptrdiff_t>(skip), in.end() - 1);
            std::vector<std::uint8_t> raw(part.size() * static_cast<std::size_t>(r.bits / 8));
            EncodeSamples(part.data(), part.size(), 1, r.bits, raw.data(), nullptr);
            std::vector<float> decoded(part.size());
            DecodeSamples(raw.data(), part.size(), r.bits, decoded.data());
            std::vector<float> quantised = part;
            QuantiseSamples(quantised.data(), quantised.size(), 1, r.bits, nullptr);
            for (std::size_t i = 0; i < part.size(); ++i) {
                const std::int32_t want = Expected(r, part[i]);
                ASSERT_EQ(want, Stored(raw, r.bits, i)) << "value " << part[i] << " at " << i;
                // Decoding is a single multiply by the inverse step for 8 and
                // 16 bits, a double division for 24.
                const float back = r.bits == 24 ? static_cast<float>(static_cast<double>(want) / r.scale)
                                                : static_cast<float>(want) * (1.0f / static_cast<float>(r.scale));
                ASSERT_EQ(back, decoded[i]) << "value " << part[i];
                ASSERT_EQ(back, quantised[i]) << "quantising in place equals storing and reading back";
            }
        }
    }
}

TEST(SampleCodecTest, DitheredQuantisingInPlaceEqualsEncodingThenDecoding)
{
    // The in-place form works a stretch at a time; the dither's error feedback
    // and channel order must run on across stretches as in one encode.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int channels : {1, 2, 3}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, mode " << mode);
            std::vector<float> in(static_cast<std::size_t>(channels) * 9001);
            for (auto& v : in) v = any(rng);
            sv::engine::DitherState a(mode, channels), b(mode, channels);
            std::vector<std::uint8_t> raw(in.size() * 2);
            EncodeSamples(in.data(), in.size(), channels, 16, raw.data(), &a);
            std::vector<float> want(in.size());
            DecodeSamples(raw.data(), in.size(), 16, want.data());
            std::vector<float> got = in;
            QuantiseSamples(got.data(), got.size(), channels, 16, &b);
            EXPECT_EQ(want, got);
        }
    }
}

} // namespace
