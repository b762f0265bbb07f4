// Finding the value whose text reads what the user typed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "vsthost/ParamValueSearch.h"

namespace {

// A probe over a value-to-text function that remembers the last value set.
struct Probe {
    std::function<std::string(float)> show;
    float value = -1.0f;
    int calls = 0;
    std::function<std::string(float)> Fn()
    {
        // The function holds a pointer to this probe, so the probe must outlive it. The count goes
        // on across searches that share one probe.
        return [this](float x) {
            value = x;
            ++calls;
            return show(x);
        };
    }
};

std::string Decibels(float v)
{
    // The logarithm has no value at 0, so the lowest position shows a word instead. Above it the
    // text rises steadily: 0.25 shows -6.0, 0.5 shows 0.0 and 1 shows 6.0.
    if (v <= 0.0f) return "-oo";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(2.0 * v));
    return text;
}

TEST(ParamValueSearch, TellsNumbersFromText)
{
    // The cases fix the rule: digits with an optional leading minus and at most one point, which
    // may not come first. A unit or an exponent turns the entry into text.
    const struct {
        const char* typed;
        bool number;
    } cases[] = {
        {"-6.0", true}, {"12", true}, {"0.25", true}, {"0", true}, {"0.0", true}, {"00", true},
        {"off", false}, {"", false}, {"0.0.0", false}, {".0", false}, {"6dB", false}, {"1e3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTypedNumber(c.typed), c.number) << c.typed;
}

TEST(ParamValueSearch, BisectsARisingDecibelParameter)
{
    Probe probe{Decibels};
    const auto found = SearchParameterValue("-6.0", probe.Fn());
    ASSERT_TRUE(found);
    EXPECT_EQ(Decibels(*found), "-6.0");
    EXPECT_LT(probe.calls, 200) << "bisection, not a scan";
}

TEST(ParamValueSearch, BisectsAFallingParameterWithinTolerance)
{
    // Shows 100 .. 1 falling, with three decimals: 50 appears only approximately.
    auto falling = [](float v) {
        char text[32];
        // The text reads 50.000 near v = 50 / 99, about 0.505, so the typed 50 never equals it as
        // a string. The numbers have to be compared, with some tolerance.
        std::snprintf(text, sizeof text, "%.3f", 100.0 - 99.0 * v + 0.0004);
        return std::string(text);
    };
    Probe probe{falling};
    const auto found = SearchParameterValue("50", probe.Fn());
    ASSERT_TRUE(found);
    EXPECT_NEAR(100.0 - 99.0 * *found, 50.0, 0.1);
}

TEST(ParamValueSearch, ScansWordsAndNonMonotonicNumbers)
{
    auto onOff = [](float v) { return std::string(v < 0.3f || v > 0.7f ? "OFF" : "ON"); };
    Probe words{onOff};
    const auto off = SearchParameterValue("off", words.Fn());
    ASSERT_TRUE(off);
    // OFF also appears above 0.7, but the scan starts at 0 and keeps the first match.
    EXPECT_EQ(*off, 0.0f) << "the first probe whose text matches";
    const auto on = SearchParameterValue("on", words.Fn());
    ASSERT_TRUE(on);
    EXPECT_EQ(onOff(*on), "ON");

    // Second pass: the typed text matches the beginning of a longer text.
    auto modes = [](float v) { return std::string(v < 0.5f ? "Sine wave" : "Square wave"); };
    Probe prefix{modes};
    // No text equals "squ", so the first pass finds nothing and the comparison of beginnings
    // decides.
    const auto square = SearchParameterValue("squ", prefix.Fn());
    ASSERT_TRUE(square);
    EXPECT_EQ(modes(*square), "Square wave");
}

TEST(ParamValueSearch, AValueNeverShownIsNotFound)
{
    Probe numbers{Decibels};
    // The scale ends at 20 * log10(2), about 6.0, so no position can show 40.
    EXPECT_FALSE(SearchParameterValue("+40.0", numbers.Fn()));
    Probe words{[](float) { return std::string("ON"); }};
    EXPECT_FALSE(SearchParameterValue("maybe", words.Fn()));
}

} // namespace
