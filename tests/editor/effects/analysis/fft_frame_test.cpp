// The shared FFT frame: for every window type the bin-centre peak of a
// full-scale tone, the peak of a tone half a bin off, the highest sidelobe
// (relative to the peak) and the leakage of a half-bin tone 50 bins away,
// against figures from a double-precision reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis_fixture.h"
#include "effectsanalysis/FftFrame.h"

namespace {

using analysistest::Tone;

constexpr int kN = 4096;
constexpr int kBin = 1000;

// Level in dB at bin `at` of a unit tone at `toneBin`.
double LevelAt(CFftFrame& frame, double toneBin, int at)
{
    std::vector<float> x(kN);
    for (int i = 0; i < kN; ++i)
        x[static_cast<size_t>(i)] = Tone(1.0, toneBin, kN, i);
    std::vector<float> mags(static_cast<size_t>(frame.Bins()));
    frame.Analyse(x.data(), 1, 0, mags.data());
    return 20.0 * std::log10(std::max(1e-30, static_cast<double>(mags[static_cast<size_t>(at)])));
}

struct WindowCase {
    const char* name;
    short type;
    float param;
    double mainLobeBins; // half width of the main lobe
    double centre, halfBin, sidelobe, leakage;
};

TEST(FftFrame, WindowTable)
{
    const WindowCase cases[] = {
        {"Hamming", WINDOW_HAMMING, 0.0f, 2.0, -9.03, -10.78, -42.7, -71.4},
        {"Hann", WINDOW_HANN, 0.0f, 2.0, -9.03, -10.45, -31.5, -120.7},
        {"Blackman", WINDOW_BLACKMAN, 0.0f, 3.0, -9.03, -10.13, -58.1, -128.1},
        {"Blackman-Harris", WINDOW_BLACKMAN_HARRIS, 0.0f, 4.0, -9.03, -9.86, -92.0, -132.6},
        {"Kaiser 8", WINDOW_KAISER, 8.0f, 2.73, -9.03, -10.21, -58.7, -100.4},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFftFrame frame;
        ASSERT_EQ(frame.Create(kN, c.type, c.param), DSP_OK);
        ASSERT_EQ(frame.Bins(), kN / 2 + 1);
        const double centre = LevelAt(frame, kBin, kBin);
        EXPECT_NEAR(centre, c.centre, 0.05);
        EXPECT_NEAR(LevelAt(frame, kBin + 0.5, kBin), c.halfBin, 0.05);
        // The window's response away from its main lobe: bin kBin seen from
        // tones further and further off.
        double sidelobe = -400.0;
        for (double d = c.mainLobeBins + 0.01; d < c.mainLobeBins + 12.0; d += 0.02)
            sidelobe = std::max(sidelobe, LevelAt(frame, kBin + d, kBin));
        EXPECT_NEAR(sidelobe - centre, c.sidelobe, 0.5);
        const double leakage = LevelAt(frame, kBin + 0.5, kBin + 50);
        if (c.leakage < -110.0)
            EXPECT_LT(leakage, -110.0);
        else
            EXPECT_NEAR(leakage, c.leakage, 2.0);
    }
}

TEST(FftFrame, LevelFloorIsExact)
{
    // At or below 10^(A/20) the level is exactly A; above it 20 log10(m).
    EXPECT_EQ(CFftFrame::LevelDb(1e-5f, -100.0f), -100.0f);
    EXPECT_EQ(CFftFrame::LevelDb(0.0f, -100.0f), -100.0f);
    EXPECT_NEAR(CFftFrame::LevelDb(1.01e-5f, -100.0f), -99.91, 0.01);
    EXPECT_NEAR(CFftFrame::LevelDb(0.5f, -100.0f), -6.02, 0.01);
}

} // namespace
