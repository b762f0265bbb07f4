// Statistics: the table for known signals, channel counts with and without
// speaker names, block boundaries, short reads, abort, and the empty range.
#include <gtest/gtest.h>

#include <cmath>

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
