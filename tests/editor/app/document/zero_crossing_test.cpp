// Zero crossings: only rising crossings of the first channel count, the
// nearest one within reach wins, and the position stays when there is none.
#include "doc_fixture.h"

namespace doctest {
namespace {

using ZeroCrossingTest = DocTest;

TEST_F(ZeroCrossingTest, FindsTheNearestRisingCrossingOfTheFirstChannel)
{
    // 1000 stereo frames at 10 kHz. The first channel is 0.5 everywhere but:
    // frames 99..102 read -0.2, -0.1, 0.0, 0.3 (a rising crossing at 101);
    // frames 700..701 read -0.3, 0.2 (rising at 701); from frame 900 on it
    // reads -0.4 (a falling crossing, never taken). The second channel rises
    // every other frame and must be ignored.
    constexpr int kFrames = 1000;
    std::vector<float> s(2 * kFrames, 0.5f);
    auto first = [&](int f, float v) { s[size_t(2 * f)] = v; };
    first(99, -0.2f);
    first(100, -0.1f);
    first(101, 0.0f);
    first(102, 0.3f);
    first(700, -0.3f);
    first(701, 0.2f);
    for (int f = 0; f < kFrames; ++f)
        s[size_t(2 * f + 1)] = (f % 2) ? 0.5f : -0.5f;
    for (int f = 900; f < kFrames; ++f)
        first(f, -0.4f);
    CAudioDoc doc;
    Fill(doc, s, 10000, 2);

    struct Case {
        const char* name;
        std::int64_t position;
        int reach;
        std::int64_t expected;
    };
    for (const Case& c : {
             Case{"back from just after the crossing", 102, -1000, 101},
             Case{"back from the crossing itself", 101, -1000, 101},
             Case{"back skips the falling edge", 950, -1000, 701},
             Case{"back out of reach", 650, -500, 650},
             Case{"back from the end", 1000, -1000, 701},
             Case{"forward from before", 50, 1000, 101},
             Case{"forward at the crossing", 101, 1000, 101},
             Case{"forward skips the falling edge", 702, 1000, 702},
             Case{"forward out of reach", 102, 500, 102},
             Case{"forward to the next one", 102, 1000, 701},
             Case{"forward from frame 0", 0, 200, 101},
             Case{"back from frame 0", 0, -1000, 0},
             Case{"beyond the end", 1200, -1000, 1200},
             Case{"negative position", -5, 100, -5},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.FindZeroCrossing(c.position, c.reach), c.expected);
    }
}

TEST_F(ZeroCrossingTest, AnEmptyDocumentKeepsThePosition)
{
    CAudioDoc doc;
    EXPECT_EQ(doc.FindZeroCrossing(0, 4410), 0);
    EXPECT_EQ(doc.FindZeroCrossing(10, -4410), 10);
}

} // namespace
} // namespace doctest
