// Selection, visible range and zoom arithmetic of the wave display.
#include <gtest/gtest.h>

#include "wave_model.h"

using sv::controls::FrameRange;
using sv::controls::WaveModel;

TEST(WaveModel, SelectionSettersClampAndPullTheOtherEnd)
{
    struct Case {
        const char* what;
        FrameRange before;
        bool setStart;
        std::int64_t value;
        FrameRange after;
    };
    const Case cases[] = {
        {"start inside", {100, 400}, true, 200, {200, 400}},
        {"start after end pulls end", {100, 400}, true, 500, {500, 500}},
        {"end before start pulls start", {100, 400}, false, 50, {50, 50}},
        {"negative start clamps to 0", {100, 400}, true, -7, {0, 400}},
        {"end past length clamps", {100, 400}, false, 5000, {100, 1000}},
        {"start past length clamps both", {100, 400}, true, 99999, {1000, 1000}},
    };
    for (const Case& c : cases) {
        WaveModel m;
        m.Reset(1000);
        m.SetSelection(c.before.start, c.before.end);
        if (c.setStart)
            m.SetSelectionStart(c.value);
        else
            m.SetSelectionEnd(c.value);
        EXPECT_EQ(m.Selection(), c.after) << c.what;
    }
}

TEST(WaveModel, StartThenEndReachesAnyRangeFromAnyRange)
{
    // The editor sets start, then end; that must land on the range asked
    // for whether it lies before, after or around the old one.
    const FrameRange olds[] = {{0, 0}, {0, 100}, {800, 900}, {300, 600}};
    const FrameRange news[] = {{500, 600}, {10, 20}, {0, 1000}, {400, 400}};
    for (FrameRange o : olds)
        for (FrameRange n : news) {
            WaveModel m;
            m.Reset(1000);
            m.SetSelection(o.start, o.end);
            m.SetSelectionStart(n.start);
            m.SetSelectionEnd(n.end);
            EXPECT_EQ(m.Selection(), n) << o.start << "-" << o.end << " -> " << n.start << "-" << n.end;
        }
}

TEST(WaveModel, ZoomStepsHalveAndDoubleAroundTheAnchorWithinLimits)
{
    WaveModel m;
    m.Reset(1'000'000);
    m.SetCursor(250'000);
    ASSERT_TRUE(m.ZoomIn(m.ZoomAnchor()));
    EXPECT_EQ(m.View().Length(), 500'000);
    // The anchor keeps its place on screen (a quarter in).
    EXPECT_EQ(m.View().start, 125'000);
    // Zoom in to the limit, then no further.
    int steps = 0;
    while (m.ZoomIn(m.ZoomAnchor()))
        ++steps;
    EXPECT_EQ(m.View().Length(), WaveModel::kMinVisible);
    EXPECT_GT(steps, 10);
    EXPECT_LE(m.View().start, 250'000);
    EXPECT_GE(m.View().end, 250'000);
    // Zoom out back to the whole recording, then no further.
    while (m.ZoomOut(m.ZoomAnchor())) {
    }
    EXPECT_EQ(m.View(), (FrameRange{0, 1'000'000}));
    EXPECT_FALSE(m.ZoomOut(0));
}

TEST(WaveModel, ZoomOutNearTheEndStaysInsideTheContent)
{
    WaveModel m;
    m.Reset(1000);
    m.SetView(900, 1000);
    ASSERT_TRUE(m.ZoomOut(1000));
    EXPECT_EQ(m.View(), (FrameRange{800, 1000}));
    m.SetView(0, 300);
    ASSERT_TRUE(m.ZoomOut(0));
    EXPECT_EQ(m.View(), (FrameRange{0, 600}));
    ASSERT_TRUE(m.ZoomOut(0));
    EXPECT_EQ(m.View(), (FrameRange{0, 1000}));
}

TEST(WaveModel, ViewIsKeptInsideTheContentAndAtLeastTheMinimum)
{
    struct Case {
        std::int64_t a, b;
        FrameRange expect;
    };
    const Case cases[] = {
        {-50, 50, {0, 100}},      // moved right, length kept
        {950, 1100, {850, 1000}}, // moved left
        {500, 503, {500, 510}},   // widened to the minimum
        {998, 999, {990, 1000}},  // widened where there is room
        {700, 300, {300, 700}},   // ordered
        {0, 5000, {0, 1000}},     // cut to the content
    };
    for (const Case& c : cases) {
        WaveModel m;
        m.Reset(1000);
        m.SetView(c.a, c.b);
        EXPECT_EQ(m.View(), c.expect) << c.a << ".." << c.b;
    }
}

TEST(WaveModel, ShorterContentRefitsTheViewAndClampsSelectionAndCursor)
{
    WaveModel m;
    m.Reset(1000);
    m.SetView(600, 900);
    m.SetSelection(700, 950);
    m.SetCursor(990);
    m.SetLength(500);
    EXPECT_EQ(m.View(), (FrameRange{200, 500}));
    EXPECT_EQ(m.Selection(), (FrameRange{500, 500}));
    EXPECT_EQ(m.Cursor(), 500);
    // A whole view follows the content when it grows.
    m.SetView(0, 500);
    m.SetLength(2000);
    EXPECT_EQ(m.View(), (FrameRange{0, 2000}));
}

TEST(WaveModel, PixelMappingIsExactForLongRecordings)
{
    // Three hours at 96 kHz: frame positions beyond 2^30.
    const std::int64_t length = 3LL * 3600 * 96000;
    WaveModel m;
    m.Reset(length);
    EXPECT_EQ(m.XToFrame(0, 1920), 0);
    EXPECT_EQ(m.XToFrame(1920, 1920), length);
    EXPECT_EQ(m.XToFrame(960, 1920), length / 2);
    EXPECT_NEAR(m.FrameToX(length / 4, 1920), 480.0, 1e-6);
    m.SetView(length - 1000, length);
    EXPECT_EQ(m.XToFrame(1920, 1920), length);
    EXPECT_NEAR(m.FrameToX(length - 500, 1000), 500.0, 1e-6);
    // Clicks beyond the window clamp into the content.
    EXPECT_EQ(m.XToFrame(5000, 1000), length);
    m.SetView(0, 1000);
    EXPECT_EQ(m.XToFrame(-40, 1000), 0);
}
