/*
 * Checks how CTimeString turns sample positions into text in six display modes and how it reads
 * text back into positions. An object needs its parameters first, then Format followed by GetText,
 * or SetText followed by Parse. Two helpers run these sequences on a new object per call, and
 * tables of cases feed them. The remaining tests cover what an object keeps between calls,
 * divisors of zero or less, the limits of 64-bit arithmetic, and the loss when a position is
 * formatted and parsed again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "appcore/TimeString.h"

namespace {

// The last two arguments matter only to the bar and beat mode, so the other cases can leave them
// at 1.
std::string FormatAs(int mode, std::int64_t position, std::int64_t rate, std::int64_t beatsPerBar = 1,
                     std::int64_t samplesPerBeat = 1)
{
    CTimeString t;
    t.SetParameters(mode, rate, beatsPerBar, samplesPerBeat);
    t.Format(position);
    return t.GetText();
}

// Sets the parameters before the text, because Parse needs both the mode and the rate to turn
// fields into samples.
std::int64_t ParseAt(const std::string& text, std::int64_t rate)
{
    CTimeString t;
    t.SetParameters(CTimeString::ModeHmsMs, rate, 1, 1);
    t.SetText(text);
    return t.Parse();
}

} // namespace

TEST(TimeString, FormatsEachDisplayMode)
{
    struct Case {
        int mode;
        std::int64_t position, rate, beatsPerBar, samplesPerBeat;
        const char* expected;
    };
    const std::int64_t r = 44100;
    // In the second row, 4000000 / 44100 gives 90 s with 31000 samples left, and 31000 * 1000 /
    // 44100 is cut to 702 ms. In the second bar row, beat index 5 with 4 beats per bar is bar
    // index 1, beat index 1, shown as 2:2; the 11025 samples left are half a beat, 500. Mode 3
    // ends in twenty-fifths of a second, so half a second is 12.
    const Case cases[] = {
        {0, 0, r, 1, 1, "00:00:00:000"},
        {0, 4000000, r, 1, 1, "00:01:30:702"},
        {0, 44099, r, 1, 1, "00:00:00:999"},          // truncated, never rounded up
        {0, r * 3600 * 100, r, 1, 1, "100:00:00:000"}, // hours in full width
        {1, 4000000, r, 1, 1, "1m 30s:702"},
        {1, r * 60 * 75 + r * 5 + 441, r, 1, 1, "75m 05s:010"}, // minutes not wrapped at the hour
        {1, 8159850, r, 1, 1, "3m 05s:030"},
        {2, 0, r, 4, 22050, "1:1:000"},               // bars and beats count from 1
        {2, 22050 * 5 + 11025, r, 4, 22050, "2:2:500"},
        {3, r * 3661 + 22050, r, 1, 1, "01:01:01:12"},
        {3, r - 1, r, 1, 1, "00:00:00:24"},
        {4, 0, r, 1, 1, "0"},
        {4, 123, r, 1, 1, "123"},
        {4, 1234, r, 1, 1, "1 234"},
        {4, 1234567, r, 1, 1, "1 234 567"},
        {4, 2147483648LL, r, 1, 1, "2 147 483 648"}, // beyond 32 bits, not negative
        {4, -123456, r, 1, 1, "-123 456"},            // the sign is no group of its own
        {4, -12, r, 1, 1, "-12"},
        {5, 44099, r, 1, 1, "999 ms"},
        {5, r * 3600 * 1000, r, 1, 1, "3600000000 ms"}, // beyond 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAs(c.mode, c.position, c.rate, c.beatsPerBar, c.samplesPerBeat), c.expected)
            << "mode " << c.mode << " position " << c.position;
}

TEST(TimeString, UnknownModeKeepsTextAndParametersCopyWithoutText)
{
    CTimeString t;
    t.SetText("keep");
    t.SetParameters(6, 44100, 1, 1);
    t.Format(12345);
    EXPECT_EQ(t.GetText(), "keep");
    t.SetParameters(-1, 44100, 1, 1);
    t.Format(12345);
    EXPECT_EQ(t.GetText(), "keep");

    CTimeString source;
    source.SetParameters(CTimeString::ModeBarBeat, 48000, 3, 24000);
    source.SetText("source text");
    t.CopyParameters(source);
    EXPECT_EQ(t.GetText(), "keep");
    // The mode, the beats per bar and the beat length all came from the source. 96000 / 24000 is
    // beat index 4, which at 3 beats per bar is bar index 1, beat index 1, shown as 2:2.
    t.Format(24000 * 4);
    EXPECT_EQ(t.GetText(), "2:2:000");
}

TEST(TimeString, NonPositiveDivisorsActAsOne)
{
    // A zero rate or beat length must never divide by zero.
    EXPECT_EQ(FormatAs(5, 7, 0), "7000 ms");
    // Both divisors become 1, so position 5 is beat index 5 and bar index 5, shown as bar 6, beat
    // 1. In the case above, a rate of 1 makes position 7 seven seconds.
    EXPECT_EQ(FormatAs(2, 5, 44100, 0, -3), "6:1:000");
}

TEST(TimeString, ExtremePositionsDoNotOverflow)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // 9223372036854775807 / 44100 = 209146758205323 s, remainder 31507 (714 ms).
    EXPECT_EQ(FormatAs(0, max, 44100), "58096321723:42:03:714");
    // Position times 1000 would not fit in 64 bits, yet the result does: 209146758205323 s make
    // the leading digits and the 714 ms the last three.
    EXPECT_EQ(FormatAs(5, max, 44100), "209146758205323714 ms");
    EXPECT_EQ(FormatAs(4, max, 44100), "9 223 372 036 854 775 807");
    // Rate 1: the millisecond count does not fit and saturates.
    EXPECT_EQ(FormatAs(5, max, 1), "9223372036854775807 ms");
}

TEST(TimeString, ParsesHoursMinutesSecondsMilliseconds)
{
    struct Case {
        const char* text;
        std::int64_t rate;
        std::int64_t expected;
    };
    const std::int64_t r = 48000;
    // The first row is 3600 + 120 + 3 = 3723 s, plus 4 ms at 48 samples each, which is 192. In the
    // last row, 999 * 44100 / 1000 = 44055.9 is cut to 44055.
    const Case cases[] = {
        {"01:02:03:004", r, 3723 * r + 192},
        {"00:00:01:5", r, r + r / 2},          // last field is a fraction: 500 ms
        {"00:00:01:05", r, r + r / 20},        // 50 ms
        {"00:00:01:", r, r},                   // empty fraction is 0
        {"1:00:00:000", r, 3600 * r},          // one-digit hours are one hour, not ten
        {"0:5:0:0", r, 300 * r},               // five minutes, not fifty
        {"0:0:7:0", r, 7 * r},
        {"100:00:00:000", r, 360000 * r},
        {" 2: +3 : 4x:250", r, (2 * 3600 + 3 * 60 + 4) * r + r / 4}, // C-style field reading
        {"-1:00:00:000", r, -3600 * r},
        {"0:0:0:4:5", r, 4 * r / 1000},        // text after a fourth ':' is ignored
        {"ab:cd:ef:gh", r, 0},                 // fields without digits are 0
        {"12:34", r, 0},                       // too few separators
        {"12:34:56", r, 0},
        {"123456", r, 0},
        {"", r, 0},
        {"00:00:00:999", 44100, 44055},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAt(c.text, c.rate), c.expected) << '"' << c.text << '"';
}

TEST(TimeString, ParseOnlyInHourMinuteSecondMode)
{
    for (int mode : {1, 2, 3, 4, 5, 7}) {
        CTimeString t;
        t.SetParameters(mode, 44100, 1, 1);
        // This text gives a nonzero position in ModeHmsMs, so a 0 here comes from the mode and not
        // from the text.
        t.SetText("01:02:03:004");
        EXPECT_EQ(t.Parse(), 0) << "mode " << mode;
    }
}

TEST(TimeString, ParseSaturatesInsteadOfOverflowing)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Fields beyond 32 bits stop at the 32-bit limits; the product then
    // exceeds 64 bits at a huge rate.
    EXPECT_EQ(ParseAt("99999999999999999999:0:0:0", std::int64_t{1} << 40), max);
    EXPECT_EQ(ParseAt("-99999999999999999999:0:0:0", std::int64_t{1} << 40), min);
    // At rate 1 the product is 7730941129200, which fits in 64 bits, so the limit put on the hours
    // field shows by itself.
    EXPECT_EQ(ParseAt("99999999999999999999:0:0:0", 1), 2147483647LL * 3600);
}

TEST(TimeString, FormatThenParseLandsWithinOneMillisecondBefore)
{
    for (std::int64_t rate : {std::int64_t{8000}, std::int64_t{44100}, std::int64_t{48000}, std::int64_t{96000}}) {
        for (std::int64_t position : {std::int64_t{0}, std::int64_t{1}, rate - 1, rate, rate * 3599 + rate - 1,
                                      rate * 7322 + 12345, rate * 3600 * 150 + 77}) {
            CTimeString t;
            t.SetParameters(CTimeString::ModeHmsMs, rate, 1, 1);
            t.Format(position);
            const std::int64_t back = t.Parse();
            EXPECT_LE(back, position) << t.GetText() << " at " << rate;
            // Compares the loss with one millisecond without dividing. At 44100, position 44099
            // becomes 999 ms and returns as 44055; the 44 lost samples give 44000, just below
            // 44100.
            EXPECT_LT((position - back) * 1000, rate) << t.GetText() << " at " << rate;
        }
    }
}
