#include <gtest/gtest.h>

#include "appcore/Section.h"

TEST(Section, FitIntoShiftsShrinksOrKeeps)
{
    struct Case {
        CSection range, bounds, expected;
    };
    const Case cases[] = {
        {{90, 110}, {0, 100}, {80, 100}},     // past the end: shifted left, length kept
        {{-5, 5}, {0, 100}, {0, 10}},         // before the start: shifted right
        {{200, 210}, {0, 100}, {90, 100}},    // wholly beyond the end
        {{-50, -40}, {10, 100}, {10, 20}},    // wholly before the start
        {{0, 200}, {0, 100}, {0, 100}},       // longer than the bounds: becomes them
        {{30, 130}, {0, 100}, {0, 100}},      // exactly as long: becomes them
        {{10, 20}, {0, 100}, {10, 20}},       // inside: unchanged
        {{0, 100}, {0, 0}, {0, 0}},           // empty document
        {{95, 100}, {0, 100}, {95, 100}},     // touching the end is inside
    };
    for (const Case& c : cases) {
        CSection s = c.range;
        s.FitInto(c.bounds);
        EXPECT_EQ(s.m_nStart, c.expected.m_nStart) << c.range.m_nStart << ".." << c.range.m_nEnd;
        EXPECT_EQ(s.m_nEnd, c.expected.m_nEnd) << c.range.m_nStart << ".." << c.range.m_nEnd;
    }
}

TEST(Section, PositionsAreSixtyFourBit)
{
    const std::int64_t big = std::int64_t{1} << 40;
    CSection s(big, big + 5);
    EXPECT_EQ(s.GetLength(), 5);
    s.FitInto(CSection(0, big + 2));
    EXPECT_EQ(s, CSection(big - 3, big + 2));
}
