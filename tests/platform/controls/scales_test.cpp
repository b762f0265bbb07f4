// Tick labels of the time ruler in each time format and of the value axis
// in linear, decibel and logarithmic scales.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "scale_math.h"

using namespace sv::controls;

TEST(TimeFormat, EachFormatWritesPositionsAsTheTimeDisplayDoes)
{
    // The rate is in frames per second and the position in frames.
    struct Case {
        int format;
        std::int64_t position;
        std::int64_t rate;
        const char* text;
    };
    // Worked through: 4,000,000 / 44100 is 90.7029 s, so 1 min 30 s and 702 ms. In format 3 half a
    // second is 12.5 frames at 25 per second, cut to 12. 2147483648 is one more than a signed
    // 32-bit integer holds, so positions have to stay 64 bits wide.
    const Case cases[] = {
        {0, 4'000'000, 44100, "00:01:30:702"},
        {0, 44099, 44100, "00:00:00:999"}, // truncated, never rounded up
        {0, 44100LL * 3600 * 100, 44100, "100:00:00:000"},
        {1, 44100LL * 60 * 75 + 44100 * 3 + 441, 44100, "75m 03s:010"},
        {3, 44100LL * 3661 + 22050, 44100, "01:01:01:12"},
        {4, 2147483648LL, 44100, "2 147 483 648"},
        {4, 123, 44100, "123"},
        {4, -1234567, 44100, "-1 234 567"},
        {5, 88200, 44100, "2000 ms"},
    };
    for (const Case& c : cases) {
        TimeScale s;
        s.format = c.format;
        s.sampleRate = c.rate;
        EXPECT_EQ(FormatTime(c.position, s), c.text) << "format " << c.format << " position " << c.position;
    }
    // Bars and beats count from 1 and the last field is thousandths of a beat. 22050 * 5 + 11025
    // is 5.5 beats: one full bar of four, then one and a half beats, which gives "2:2:500".
    TimeScale bars;
    bars.format = 2;
    bars.beatsPerBar = 4;
    bars.samplesPerBeat = 22050;
    EXPECT_EQ(FormatTime(0, bars), "1:1:000");
    EXPECT_EQ(FormatTime(22050 * 5 + 11025, bars), "2:2:500");
}

namespace {
// Checks the properties every ruler must have and returns the majors.
std::vector<RulerTick> CheckedTicks(std::int64_t start, std::int64_t end, int width, const TimeScale& s, int minPx)
{
    std::vector<RulerTick> ticks = ComputeRulerTicks(start, end, width, s, minPx);
    std::vector<RulerTick> majors;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const RulerTick& t = ticks[i];
        EXPECT_GE(t.frame, start);
        EXPECT_LE(t.frame, end);
        // The x position has to come from the tick's rounded frame, not from the ideal time, so
        // that a tick sits exactly over the sample it names.
        EXPECT_NEAR(t.x, double(t.frame - start) * width / double(end - start), 1e-6);
        // Strictly rising frames also rule out a major and a minor tick on the same frame.
        if (i > 0) {
            EXPECT_GT(t.frame, ticks[i - 1].frame);
        }
        if (t.major) {
            EXPECT_EQ(t.label, FormatTime(t.frame, s)) << "label of frame " << t.frame;
            if (!majors.empty()) {
                // One pixel of slack, because rounding ticks to whole frames can bring two labels
                // slightly closer than the step itself.
                EXPECT_GE(t.x - majors.back().x, minPx - 1) << "labels overlap at " << t.label;
            }
            majors.push_back(t);
        }
    }
    return majors;
}
} // namespace

TEST(RulerTicks, LabelsFallOnRoundTimesInEachFormatAtSeveralZooms)
{
    const std::int64_t rate = 44100;
    struct Case {
        int format;
        std::int64_t start, end;
        int width;
        const char* firstLabelAtOrAfterStart; // the first major's text
        const char* secondLabel;
    };
    // Each expected step is the first round one at least 100 pixels wide. Two seconds over 1000
    // pixels is 2 ms per pixel, so 200 ms; 100000 frames give 100 per pixel, so 10 000. In the
    // SMPTE row a video frame is 80 pixels wide, too narrow, so two are taken.
    const Case cases[] = {
        // Ten minutes over 1000 pixels with 100-pixel labels: one minute steps.
        {0, 0, rate * 600, 1000, "00:00:00:000", "00:01:00:000"},
        // Half a second: 50 ms steps.
        {0, rate * 10, rate * 10 + rate / 2, 1000, "00:00:10:000", "00:00:10:050"},
        {1, 0, rate * 600, 1000, "0m 00s:000", "1m 00s:000"},
        // SMPTE close up: two frames of 1/25 s per label.
        {3, 0, rate / 2, 1000, "00:00:00:00", "00:00:00:02"},
        {4, 0, 100000, 1000, "0", "10 000"},
        {5, 0, rate * 2, 1000, "0 ms", "200 ms"},
    };
    for (const Case& c : cases) {
        TimeScale s;
        s.format = c.format;
        s.sampleRate = rate;
        auto majors = CheckedTicks(c.start, c.end, c.width, s, 100);
        // Has to be fatal, since majors[1] is read below.
        ASSERT_GE(majors.size(), 2u) << c.format;
        EXPECT_EQ(majors[0].label, c.firstLabelAtOrAfterStart) << "format " << c.format;
        EXPECT_EQ(majors[1].label, c.secondLabel) << "format " << c.format;
    }
}

TEST(RulerTicks, BarsAndBeatsStepByBeatsThenBars)
{
    TimeScale s;
    s.format = 2;
    s.sampleRate = 44100;
    s.beatsPerBar = 4;
    s.samplesPerBeat = 22050; // 120 beats per minute
    // A beat is wider than the 80 pixels a label needs, so each beat can have its own.
    auto close = CheckedTicks(0, 22050 * 16, 1600, s, 80); // 100 px per beat
    ASSERT_GE(close.size(), 3u);
    EXPECT_EQ(close[1].label, "1:2:000");
    // A bar is only 10 pixels wide here, so a label needs a step of at least eight bars.
    auto far = CheckedTicks(0, 22050 * 400, 1000, s, 80); // 2.5 px per beat
    ASSERT_GE(far.size(), 2u);
    // Steps of whole bars: every label sits on beat 1.
    for (const auto& t : far)
        EXPECT_NE(t.label.find(":1:000"), std::string::npos) << t.label;
}

TEST(RulerTicks, MillisecondLabelsNeverReadOneUnitShort)
{
    // 1 ms is 44.1 frames: the tick frame is rounded up so the label is the
    // round value, not 0.999 of it.
    TimeScale s;
    s.format = 5;
    s.sampleRate = 44100;
    // 4410 frames are 100 ms, or 20 pixels per ms, so 60 pixels need 3 ms and the next round step
    // is 5. That is 220.5 frames: frame 220 would read as 4 ms, frame 221 reads as 5.
    for (const auto& t : CheckedTicks(0, 4410, 2000, s, 60)) {
        // stoll stops at the space before "ms".
        std::int64_t ms = std::stoll(t.label);
        EXPECT_EQ(ms % 5, 0) << t.label; // the 5 ms step is chosen here
    }
}

TEST(AxisTicks, LinearLabelsAreRoundAndSpaced)
{
    // One pixel per unit, with labels at least 20 pixels apart.
    auto ticks = ComputeAxisTicks(-100, 100, 200, AxisKind::Linear, 20);
    ASSERT_FALSE(ticks.empty());
    std::vector<std::string> labels;
    for (auto& t : ticks)
        labels.push_back(t.label);
    EXPECT_EQ(labels.front(), "-100");
    EXPECT_EQ(labels.back(), "100");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "0"), labels.end());
    // The small tolerance absorbs floating-point error in the fractions.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE((ticks[i].fraction - ticks[i - 1].fraction) * 200, 20 - 1e-9);
    // The zero label sits in the middle.
    for (auto& t : ticks) {
        if (t.label == "0") {
            EXPECT_DOUBLE_EQ(t.fraction, 0.5);
        }
    }
}

TEST(AxisTicks, DecibelLabelsMirrorAroundTheZeroLine)
{
    auto ticks = ComputeAxisTicks(-100, 100, 400, AxisKind::Decibel, 14);
    // Collects the fractions of all ticks with this label in tick order, so for a mirrored pair
    // [0] is the lower half and [1] the upper.
    auto find = [&](const std::string& label) {
        std::vector<double> at;
        for (auto& t : ticks)
            if (t.label == label)
                at.push_back(t.fraction);
        return at;
    };
    auto inf = find("-inf");
    // Silence is the centre line itself and appears once, while finite levels appear once on each
    // side.
    ASSERT_EQ(inf.size(), 1u);
    EXPECT_DOUBLE_EQ(inf[0], 0.5);
    auto zero = find("0");
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_DOUBLE_EQ(zero[0], 0.0);
    EXPECT_DOUBLE_EQ(zero[1], 1.0);
    auto six = find("-6");
    ASSERT_EQ(six.size(), 2u);
    // The level becomes an amplitude in percent: 50.12 lies at (50.12 + 100) / 200 = 0.7506, and
    // its mirror image at 0.2494.
    const double half = 100 * std::pow(10.0, -6 / 20.0); // 50.1 %
    EXPECT_NEAR(six[1], (half + 100) / 200, 1e-9);
    EXPECT_NEAR(six[0], (100 - half) / 200, 1e-9);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE((ticks[i].fraction - ticks[i - 1].fraction) * 400, 14 - 1e-9);

    // Vertical zoom 200 %: the scale ends at 50 %, so 0 dB and -3 dB are gone.
    auto zoomed = ComputeAxisTicks(-50, 50, 400, AxisKind::Decibel, 14);
    // -3 dB is 70.8 % of full scale, outside the visible 50 %.
    for (auto& t : zoomed) {
        EXPECT_NE(t.label, "0");
        EXPECT_NE(t.label, "-3");
    }
    // Without this the loop above would pass on an empty result.
    EXPECT_FALSE(zoomed.empty());
}

TEST(AxisTicks, LogarithmicScaleLabelsDecadesCompactly)
{
    auto ticks = ComputeAxisTicks(20, 20000, 600, AxisKind::Logarithmic, 30);
    std::vector<std::string> labels;
    // Ticks may come without a label on this scale; those are skipped.
    for (auto& t : ticks)
        if (!t.label.empty())
            labels.push_back(t.label);
    for (const char* want : {"100", "1k", "10k", "20k"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
    for (auto& t : ticks) {
        if (t.label == "1k") {
            // 20 to 20000 spans three decades, so 1k lies at log10(50) / 3, about 0.566 of the
            // way.
            EXPECT_NEAR(t.fraction, std::log10(1000.0 / 20) / std::log10(1000.0), 1e-9);
        }
    }
    // The flag selects the short form with "k" for thousands.
    EXPECT_EQ(FormatAxisValue(1500, true), "1.5k");
    EXPECT_EQ(FormatAxisValue(-0.25, false), "-0.25");
}
