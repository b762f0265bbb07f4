// NaN and infinities in the input, over every built-in effect, channel
// count and rate: each bad sample must act as silence. The run with a burst
// of them gives, bit for bit, what the same run with zeros in their place
// gives (so nothing non-finite got into any state and no effect went quiet
// or wild after it), and nothing is written to the error stream.
#include <limits>
#include <random>
#include <string>

#include "effect_support.h"
#include "engineeffects/effect_info.h"

namespace {

using namespace fxtest;
namespace fx = sv::fx;

// Tone and noise at a modest level with two bursts of bad samples: a run of
// NaN, +inf and -inf in turn, and one lone NaN later. `bad` false puts zeros
// there instead.
std::vector<float> Signal(int rate, int channels, bool bad)
{
    const int frames = rate / 4;
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> v(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[static_cast<std::size_t>(f * channels + c)] =
                0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(f) / static_cast<float>(rate)) + noise(rng);
    const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    const int burstAt = frames / 3, burstFrames = 97;
    for (int f = burstAt; f < burstAt + burstFrames; ++f)
        for (int c = 0; c < channels; ++c)
            v[static_cast<std::size_t>(f * channels + c)] = bad ? kBad[(f + c) % 3] : 0.0f;
    v[static_cast<std::size_t>((2 * frames / 3) * channels + channels - 1)] = bad ? kBad[0] : 0.0f;
    return v;
}

struct Format {
    int rate;
    int channels;
};

class BadSamples : public ::testing::TestWithParam<const fx::EffectInfo*> {};

TEST_P(BadSamples, ActAsSilenceAtEveryRateAndChannelCountWithoutAWordOnStderr)
{
    const fx::EffectInfo& info = *GetParam();
    for (Format format : {Format{8000, 1}, Format{44100, 8}, Format{96000, 1}, Format{192000, 8}}) {
        SCOPED_TRACE(std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) + " channels");
        auto e = MakeEffect(*info.clsid);
        ASSERT_EQ(S_OK, e->SetFormat(format.rate, static_cast<SHORT>(format.channels)));
        const int frames = format.rate / 4;
        e->SetSection(0, frames);
        // Blocks that do not line up with the burst.
        const std::vector<int> blocks = {1000, 333};
        const auto clean = RunBlocks(e, Signal(format.rate, format.channels, false), format.channels, blocks);
        ::testing::internal::CaptureStderr();
        const auto dirty = RunBlocks(e, Signal(format.rate, format.channels, true), format.channels, blocks);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ("", said);
        ASSERT_EQ(clean.size(), dirty.size());
        std::size_t nonFinite = 0, differ = 0;
        for (std::size_t i = 0; i < dirty.size(); ++i) {
            nonFinite += std::isfinite(dirty[i]) ? 0 : 1;
            differ += dirty[i] == clean[i] ? 0 : 1;
        }
        EXPECT_EQ(0u, nonFinite);
        EXPECT_EQ(0u, differ) << "of " << dirty.size() << " samples";
    }
}

std::string Name(const ::testing::TestParamInfo<const fx::EffectInfo*>& p)
{
    std::string s;
    for (const char* c = p.param->name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) s += *c;
    return s;
}

INSTANTIATE_TEST_SUITE_P(AllEffects, BadSamples, ::testing::ValuesIn(fx::AllEffectInfos().begin(), fx::AllEffectInfos().end()),
                         Name);

} // namespace
