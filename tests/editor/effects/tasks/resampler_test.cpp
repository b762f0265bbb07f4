// The resampler: exact copies at equal rates, exact pitch and length across
// rates, channel mixing, independence of block sizes, refused formats.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "effecttasks/AudioResampler.h"

namespace {

using Samples = std::vector<float>;

// Takes over the block: the samples are copied out and the array is destroyed, so the caller must
// not use it again. A null block, which the resampler may return when it has no output, becomes an
// empty vector.
Samples TakeBlock(SAFEARRAY* block)
{
    Samples out;
    if (!block) return out;
    out.resize(static_cast<std::size_t>(SafeArrayGetTotalCount(block)));
    void* data = nullptr;
    SafeArrayAccessData(block, &data);
    std::copy_n(static_cast<float*>(data), out.size(), out.begin());
    SafeArrayUnaccessData(block);
    SafeArrayDestroy(block);
    return out;
}

// Feeds `input` in blocks of the given sizes (cycled) and flushes.
Samples Convert(CAudioResampler& r, const Samples& input, int channels, const std::vector<std::size_t>& blockFrames)
{
    Samples out;
    std::size_t at = 0;
    std::size_t k = 0;
    const std::size_t frames = input.size() / static_cast<std::size_t>(channels);
    while (at < frames) {
        // The sizes repeat in turn and the last block is cut to what is left: 5003 frames with
        // sizes 1, 100, 16384 and 7 arrive as 1, 100 and 4902.
        const std::size_t n = std::min(blockFrames[k++ % blockFrames.size()], frames - at);
        // The pointer moves in samples while the count is in frames, hence the channel factor on
        // the offset only.
        EXPECT_TRUE(r.Write(input.data() + at * static_cast<std::size_t>(channels), static_cast<std::int64_t>(n)));
        at += n;
        const Samples part = TakeBlock(r.Read());
        out.insert(out.end(), part.begin(), part.end());
    }
    // The filter can hold back frames until it sees what follows them. Without this last step the
    // output would lack its tail and the exact length checks would fail.
    const Samples tail = TakeBlock(r.Flush());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Every channel carries the same signal, with phase zero at frame 0, so a test can compute the
// expected value at any output position directly.
Samples Sine(std::size_t frames, int channels, double frequency, double rate, double amplitude = 0.5)
{
    Samples out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    return out;
}

// Rounds up, for a >= 0 and b > 0. 22173 frames from 44100 to 48000 Hz make 24133.88 positions, so
// 24134 output frames.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

TEST(AudioResampler, EqualRatesCopyEveryFrameExactly)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Samples input(5003 * 2);
    for (auto& v : input) v = value(rng);
    CAudioResampler r;
    ASSERT_TRUE(r.Init(44100, 44100, 2, 2));
    // Exact equality covers three things at once: equal rates must not filter, shift or drop a
    // frame, whatever the block sizes.
    EXPECT_EQ(input, Convert(r, input, 2, {1, 100, 16384, 7})) << "no delay, no lost tail, no change";
}

// The frequency is in Hz and matters only to the sine test, where each lies well below half of
// both rates so that the filter should pass it. The noise test sets it to 0.
struct RatePair {
    int source;
    int target;
    double frequency;
};

TEST(AudioResampler, SineKeepsItsPitchAndTheStreamItsExactLength)
{
    // 44100 -> 44101 has 44101 distinct positions: the interpolated table.
    const RatePair pairs[] = {{44100, 48000, 1000}, {48000, 44100, 1000}, {8000, 192000, 1000},
                              {192000, 8000, 1000}, {44100, 22050, 3000}, {44100, 44101, 1000},
                              {22050, 44100, 5000}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p.source << " -> " << p.target);
        // The extra 123 frames keep most lengths from dividing evenly, so that rounding counts:
        // 22173 frames at half the rate are 11086.5, which must become 11087.
        const std::size_t frames = static_cast<std::size_t>(p.source) / 2 + 123;
        CAudioResampler r;
        ASSERT_TRUE(r.Init(p.source, p.target, 1, 1));
        const Samples out = Convert(r, Sine(frames, 1, p.frequency, p.source), 1, {4096});
        ASSERT_EQ(CeilDiv(static_cast<std::int64_t>(frames) * p.target, p.source), static_cast<std::int64_t>(out.size()))
            << "every source frame reaches the output";
        // Away from the edges (where the signal starts and stops abruptly)
        // the output is the same sine sampled at the new rate, in phase.
        const std::size_t margin = static_cast<std::size_t>(p.target) / 50 + 200;
        double worst = 0.0;
        // The margin is added on the left rather than subtracted from the size, which is unsigned
        // and would wrap around for an output shorter than the margin.
        for (std::size_t n = margin; n + margin < out.size(); ++n) {
            // Time is taken as n / target from the very first output frame, so a leftover filter
            // delay shows as an error. At 1000 Hz and 48000 Hz a shift of one frame already gives
            // about 0.065, over a thousand times the limit.
            const double expected = 0.5 * std::sin(2.0 * M_PI * p.frequency * static_cast<double>(n) / p.target);
            worst = std::max(worst, std::abs(out[n] - expected));
        }
        // 5e-5 against the amplitude of 0.5 is a ratio of 1e-4, which is -80 dB.
        EXPECT_LT(worst, 5e-5) << "within -80 dB of the ideal sine at every frame";
    }
}

TEST(AudioResampler, ContentAboveTheNewNyquistFrequencyIsRemoved)
{
    // 15 kHz cannot exist at 22050 Hz; what comes out is aliasing.
    CAudioResampler r;
    ASSERT_TRUE(r.Init(44100, 22050, 1, 1));
    // If it were not filtered out, the 15 kHz tone would fold down to 22050 - 15000 = 7050 Hz and
    // be plainly present in the output.
    const Samples out = Convert(r, Sine(44100, 1, 15000, 44100, 1.0), 1, {16384});
    double energy = 0.0;
    std::size_t count = 0;
    // Leaves out 500 frames at each end, where the abrupt start and stop of the tone spread into
    // other frequencies. The count follows n and serves as the divisor of the mean.
    for (std::size_t n = 500; n + 500 < out.size(); ++n, ++count) energy += static_cast<double>(out[n]) * out[n];
    EXPECT_LT(std::sqrt(energy / static_cast<double>(count)), 3e-5) << "more than 90 dB down";
}

TEST(AudioResampler, OutputDoesNotDependOnHowTheInputIsCut)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Samples input(30011 * 2);
    for (auto& v : input) v = value(rng);
    // One pair going up, one going down, and one with too many distinct positions for a full
    // table, so both ways of finding filter coefficients are covered.
    for (const auto& p : {RatePair{44100, 48000, 0}, RatePair{48000, 44100, 0}, RatePair{44100, 44101, 0}}) {
        SCOPED_TRACE(p.target);
        CAudioResampler whole;
        ASSERT_TRUE(whole.Init(p.source, p.target, 2, 2));
        // The whole input in a single block is the reference. The comparison is exact, so each
        // output frame must come from the same arithmetic wherever the block borders fall.
        const Samples reference = Convert(whole, input, 2, {30011});
        CAudioResampler pieces;
        ASSERT_TRUE(pieces.Init(p.source, p.target, 2, 2));
        // Blocks shorter than the filter give nothing at first and lose nothing.
        EXPECT_EQ(reference, Convert(pieces, input, 2, {1, 3, 150, 17, 16384, 2}));
    }
}

TEST(AudioResampler, ChannelsAreMixedByTheLayoutTable)
{
    // 1 / sqrt(2) to four places, a drop of about 3 dB.
    constexpr float c = 0.7071f;
    struct Case {
        short source;
        short target;
        std::vector<float> frame;    // one source frame
        std::vector<float> expected; // the target frame
    };
    // Worked from the values: 2 to 1 gives (0.25 + 0.5) x c, about 0.530. In 6 to 2 the third
    // channel goes to both sides at c, the fifth and sixth to one side each at c, and the fourth
    // is dropped. In 6 to 1 the first two enter at c, the third in full and the last two at one
    // half. Going from 3 to 2 drops the third channel.
    const Case cases[] = {
        {1, 2, {0.5f}, {0.5f, 0.5f}},
        {2, 1, {0.25f, 0.5f}, {0.75f * c}},
        {2, 4, {0.25f, 0.5f}, {0.25f, 0.5f, 0.0f, 0.0f}},
        {6, 2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.1f + 0.3f * c + 0.5f * c, 0.2f + 0.3f * c + 0.6f * c}},
        {6, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.3f * c + 0.3f + 0.25f + 0.3f}},
        {8, 6, {.1f, .2f, .3f, .4f, .5f, .6f, .7f, .8f}, {.1f, .2f, .3f, .4f, (.5f + .7f) * c, (.6f + .8f) * c}},
        {3, 2, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.source << " -> " << k.target);
        // Equal rates test the mixing alone; 48000 tests it together with the filter.
        for (int targetRate : {44100, 48000}) {
            // A constant signal stays constant through the filter as well.
            Samples input;
            for (int i = 0; i < 2000; ++i) input.insert(input.end(), k.frame.begin(), k.frame.end());
            CAudioResampler r;
            ASSERT_TRUE(r.Init(44100, targetRate, k.source, k.target));
            const Samples out = Convert(r, input, k.source, {512});
            ASSERT_EQ(out.size() % static_cast<std::size_t>(k.target), 0u);
            // The middle frame is far from the start and end, where the filter reaches past the
            // signal and a constant does not stay constant.
            const std::size_t frame = out.size() / static_cast<std::size_t>(k.target) / 2; // the middle
            for (int t = 0; t < k.target; ++t)
                EXPECT_NEAR(k.expected[static_cast<std::size_t>(t)],
                            out[frame * static_cast<std::size_t>(k.target) + static_cast<std::size_t>(t)], 2e-5)
                    << "target channel " << t << " at " << targetRate;
        }
    }
}

TEST(AudioResampler, FormatsOutsideTheSupportedRangeAreRefused)
{
    struct Case {
        int source, target;
        short sc, tc;
    };
    // Each row breaks one limit: a rate of zero, below zero or one above 512000, or a channel
    // count of zero, nine or below zero.
    const Case refused[] = {{0, 44100, 2, 2},  {44100, 0, 2, 2},      {-44100, 44100, 2, 2}, {44100, 512001, 2, 2},
                            {44100, 48000, 0, 2}, {44100, 48000, 2, 0}, {44100, 48000, 9, 2}, {44100, 48000, 2, -1}};
    for (const auto& k : refused) {
        CAudioResampler r;
        EXPECT_FALSE(r.Init(k.source, k.target, k.sc, k.tc)) << k.source << " " << k.target << " " << k.sc << " " << k.tc;
        const float frame[2] = {0.1f, 0.2f};
        EXPECT_FALSE(r.Write(frame, 1)) << "unusable after a refused Init";
        EXPECT_EQ(nullptr, r.Read());
    }
    // One object serves all the remaining steps, so every Init here also has to clear the stream
    // that was flushed before it.
    CAudioResampler r;
    // The extremes themselves are fine, a constant stays constant, and the
    // length is exact.
    for (auto [from, to] : {std::pair{1, 512000}, std::pair{512000, 1}, std::pair{512000, 7}}) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        ASSERT_TRUE(r.Init(from, to, 1, 1));
        // Three seconds of input must give three seconds of output: 3 frames become 1,536,000 and
        // the reverse.
        std::vector<float> seconds(static_cast<std::size_t>(from) * 3, 0.25f);
        ASSERT_TRUE(r.Write(seconds.data(), from * 3));
        Samples out = TakeBlock(r.Read());
        const Samples tail = TakeBlock(r.Flush());
        out.insert(out.end(), tail.begin(), tail.end());
        ASSERT_EQ(static_cast<std::size_t>(to) * 3, out.size());
        // Going up from 1 Hz there are just three source frames, so no part of the output is clear
        // of the edges. Going down, the middle is frame 1 of 3 or frame 10 of 21.
        if (from > to) {
            EXPECT_NEAR(0.25f, out[out.size() / 2], 1e-4);
        }
    }
    ASSERT_TRUE(r.Init(44100, 48000, 1, 1));
    const Samples tail = TakeBlock(r.Flush());
    EXPECT_TRUE(tail.empty()) << "an empty stream gives nothing";
    // Flush ends the stream even when nothing was written; only another Init opens it again.
    const float one = 0.5f;
    EXPECT_FALSE(r.Write(&one, 1)) << "no writes after the end of the stream";
}

TEST(AudioResampler, InitStartsAFreshStream)
{
    CAudioResampler r;
    ASSERT_TRUE(r.Init(44100, 48000, 1, 1));
    const Samples first = Convert(r, Sine(3000, 1, 440, 44100), 1, {700});
    // The first run ended with a flush, so this Init must reopen the object as well as drop its
    // filter history and position. Any remainder would change the first samples of the second run.
    ASSERT_TRUE(r.Init(44100, 48000, 1, 1));
    EXPECT_EQ(first, Convert(r, Sine(3000, 1, 440, 44100), 1, {700})) << "nothing of the earlier stream remains";
}

} // namespace
