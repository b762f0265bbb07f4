// Statistics: the table for known signals, channel counts with and without
// speaker names, block boundaries, short reads, abort, and the empty range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "analysis_fixture.h"
#include "effectsanalysis/StatisticsTask.h"

namespace {

using namespace analysistest;

class StatisticsTest : public AnalysisTest {};

enum Row { Header, Rms, MaxPeak, MinPeak, MaxPos, MinPos, Dc, Crossings, Rate, RowCount };

CStatisticsRows Measure(IAudioSource* source, CSection range)
{
    CStatisticsRows rows;
    CStatisticsTask task(source, &rows, range);
    if (task.Start())
        task.Wait();
    return rows;
}

TEST_F(StatisticsTest, KnownSignals)
{
    struct Case {
        const char* name;
        int frames;
        std::function<float(int, int)> signal;
        std::vector<std::string> want; // RMS .. rate, one channel
    };
    const int rate = 44100;
    const Case cases[] = {
        {"silence", 1000, [](int, int) { return 0.0f; },
         {"-144.00 dB", "-144.00 dB", "-144.00 dB", "00:00:00:000", "00:00:00:000", "0.000 %", "0", "0.00 Hz"}},
        {"full-scale square", 1000, [](int, int i) { return i % 2 ? -1.0f : 1.0f; },
         {"0.00 dB", "0.00 dB", "0.00 dB", "00:00:00:000", "00:00:00:000", "0.000 %", "999", "44055.90 Hz"}},
        {"DC 0.5", 1000, [](int, int) { return 0.5f; },
         {"-6.02 dB", "-6.02 dB", "-6.02 dB", "00:00:00:000", "00:00:00:000", "50.000 %", "0", "0.00 Hz"}},
        // 1 kHz at 48 kHz for one second: about 2 f sign changes (the
        // samples at the quarter periods are rounding noise of either sign,
        // and so is the mean).
        {"1 kHz cosine", 48000,
         [&](int, int i) { return static_cast<float>(std::cos(2 * M_PI * i / 48.0)); },
         {"-3.01 dB", "0.00 dB", "0.00 dB", "00:00:00:000", "00:00:00:000", "-0.000 %", "2000", "2000.00 Hz"}},
    };
    for (const Case& c : cases) {
        auto source = CMemorySource::Create(Make(c.frames, 1, c.signal), 1, c.frames == 48000 ? 48000 : rate);
        CStatisticsRows rows = Measure(source, {0, c.frames});
        ASSERT_EQ(rows.size(), size_t{RowCount}) << c.name;
        EXPECT_EQ(rows[Header], (std::vector<std::string>{"Value", "Front center"}));
        for (int r = Rms; r < RowCount; ++r) {
            ASSERT_EQ(rows[static_cast<size_t>(r)].size(), 2u) << c.name;
            EXPECT_EQ(rows[static_cast<size_t>(r)][1], c.want[static_cast<size_t>(r - 1)]) << c.name << " row " << r;
        }
    }
    // Peaks and their earliest positions.
    auto source = CMemorySource::Create(Make(2000, 1, [](int, int i) { return i == 441 ? 0.9f : (i == 882 || i == 1764 ? -0.9f : 0.0f); }), 1, 44100);
    CStatisticsRows rows = Measure(source, {0, 2000});
    EXPECT_EQ(rows[MaxPos][1], "00:00:00:010");
    EXPECT_EQ(rows[MinPos][1], "00:00:00:020");
}

TEST_F(StatisticsTest, CrossingAtABlockBoundaryCountsOnce)
{
    // The sign changes exactly between the first and the second block; the
    // source hands out odd-sized reads besides.
    const int frames = static_cast<int>(CStatisticsTask::kBlockFrames) + 10;
    auto source = CMemorySource::Create(
        Make(frames, 1, [](int, int i) { return i < CStatisticsTask::kBlockFrames ? 0.25f : -0.25f; }), 1, 48000);
    source->maxFramesPerRead = 4097;
    CStatisticsRows rows = Measure(source, {0, frames});
    EXPECT_EQ(rows[Crossings][1], "1");
    EXPECT_EQ(rows[Dc][1], "24.992 %");
}

// Against a plain model that walks sample by sample: lengths around the
// measuring loop's four-sample steps, one and three channels, short reads,
// a NaN (never an extreme, negative for the crossings), ties of the extremes
// (the first place counts) and zeros (negative for the crossings). At 1000
// frames per second a position prints as its frame number in milliseconds.
TEST_F(StatisticsTest, AgreesWithASampleBySampleModel)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> step(-4, 4);
    for (int frames : {1, 2, 3, 4, 5, 7, 8, 9, 13, 4099}) {
        for (int channels : {1, 3}) {
            Samples s = Make(frames, channels, [&](int, int) { return static_cast<float>(step(rng)) / 4.0f; });
            if (frames > 5)
                s[5 * static_cast<size_t>(channels)] = std::numeric_limits<float>::quiet_NaN();
            auto source = CMemorySource::Create(s, channels, 1000);
            source->maxFramesPerRead = 7;
            CStatisticsRows rows = Measure(source, {0, frames});
            ASSERT_EQ(rows.size(), size_t{RowCount});
            for (int c = 0; c < channels; ++c) {
                double sum = 0, squares = 0, high = -1, low = 1;
                int highAt = 0, lowAt = 0, crossings = 0, previous = 0;
                for (int i = 0; i < frames; ++i) {
                    const double x = s[static_cast<size_t>(i * channels + c)];
                    sum += x;
                    squares += x * x;
                    if (x > high)
                        high = x, highAt = i;
                    if (x < low)
                        low = x, lowAt = i;
                    const int sign = x > 0.0 ? 1 : -1;
                    crossings += previous == -sign;
                    previous = sign;
                }
                const auto cell = [&](Row r) { return rows[static_cast<size_t>(r)][static_cast<size_t>(c) + 1]; };
                const auto at = [](int frame) {
                    char text[32];
                    std::snprintf(text, sizeof text, "00:00:%02d:%03d", frame / 1000, frame % 1000);
                    return std::string(text);
                };
                const std::string where = std::to_string(frames) + " frames, channel " + std::to_string(c);
                EXPECT_EQ(cell(Crossings), std::to_string(crossings)) << where;
                EXPECT_EQ(cell(MaxPos), at(highAt)) << where;
                EXPECT_EQ(cell(MinPos), at(lowAt)) << where;
                if (std::isnan(sum))
                    continue; // the NaN spoils the sums alike
                EXPECT_NEAR(std::atof(cell(Dc).c_str()), sum / frames * 100.0, 1e-3) << where;
                const double rms = squares > 0 ? 20.0 * std::log10(std::sqrt(squares / frames)) : -144.0;
                EXPECT_NEAR(std::atof(cell(Rms).c_str()), rms, 1e-2) << where;
            }
        }
    }
}

TEST_F(StatisticsTest, OnlyFramesTheSourceHandedOutAreMeasured)
{
    // The source claims 1000 frames of DC 0.5 but hands out 600: nothing
    // stands in for the rest (no zeros with their -144 dB minimum), while
    // the quotients still use the range's length.
    auto source = CMemorySource::Create(Make(1000, 1, [](int, int) { return 0.5f; }), 1, 44100);
    source->endsAt = 600;
    source->maxFramesPerRead = 250;
    CStatisticsRows rows = Measure(source, {0, 1000});
    ASSERT_EQ(rows.size(), size_t{RowCount});
    EXPECT_EQ(rows[MinPeak][1], "-6.02 dB");
    EXPECT_EQ(rows[Dc][1], "30.000 %");
    EXPECT_EQ(rows[Crossings][1], "0");
}

TEST_F(StatisticsTest, ChannelCounts)
{
    struct Case {
        int channels;
        std::vector<std::string> header;
    };
    const Case cases[] = {
        {1, {"Value", "Front center"}},
        {2, {"Value", "Front left", "Front right"}},
        {4, {"Value", "Channel 1", "Channel 2", "Channel 3", "Channel 4"}},
        {6, {"Value", "Front left", "Front right", "Front center", "Low frequency effect (LFE)", "Back left",
             "Back right"}},
        {8, {"Value", "Front left", "Front right", "Front center", "Low frequency effect (LFE)", "Back left",
             "Back right", "Auxillary left", "Auxillary right"}},
        {12, {"Value", "Channel 1", "Channel 2", "Channel 3", "Channel 4", "Channel 5", "Channel 6", "Channel 7",
              "Channel 8", "Channel 9", "Channel 10", "Channel 11", "Channel 12"}},
    };
    for (const Case& c : cases) {
        // Channel k holds DC (k + 1) / 16, so each column is its own channel.
        auto source = CMemorySource::Create(Make(300, c.channels, [](int ch, int) { return (ch + 1) / 16.0f; }),
                                            c.channels, 44100);
        CStatisticsRows rows = Measure(source, {0, 300});
        ASSERT_EQ(rows.size(), size_t{RowCount}) << c.channels;
        EXPECT_EQ(rows[Header], c.header);
        for (const auto& row : rows)
            EXPECT_EQ(row.size(), static_cast<size_t>(c.channels) + 1) << c.channels;
        for (int ch = 0; ch < c.channels; ++ch) {
            char want[32];
            std::snprintf(want, sizeof want, "%.3f %%", (ch + 1) / 16.0 * 100.0);
            EXPECT_EQ(rows[Dc][static_cast<size_t>(ch) + 1], want) << c.channels << "/" << ch;
        }
    }
}

TEST_F(StatisticsTest, AbortAndEmptyRange)
{
    const int frames = 5 * static_cast<int>(CStatisticsTask::kBlockFrames);
    auto source = CMemorySource::Create(Make(frames, 2, [](int, int) { return 0.1f; }), 2, 44100);
    CStatisticsRows rows;
    CStatisticsTask task(source, &rows, {0, frames});
    int reads = 0;
    source->onRead = [&] {
        if (++reads == 2)
            task.Abort();
    };
    ASSERT_TRUE(task.Start());
    task.Wait();
    EXPECT_EQ(reads, 2); // stops before the next block
    EXPECT_EQ(rows.size(), size_t{RowCount});
    EXPECT_LT(task.GetProgress(), 1.0f);
    source->onRead = nullptr;

    CStatisticsRows none;
    CStatisticsTask empty(source, &none, {100, 100});
    EXPECT_FALSE(empty.Start());
    EXPECT_FALSE(empty.IsRunning());
    EXPECT_EQ(none.size(), 1u); // the header only
    EXPECT_EQ(empty.GetDescription(), "Gathering Statistics");
}

} // namespace
