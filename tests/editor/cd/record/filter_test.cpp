// The recording filters against the coefficients users compare with and
// against their own transfer function.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "record/IIR2Filter.h"

namespace {

struct CoefficientCase {
    const char* name;
    int rate;
    bool riaa;
    double b0, b1, b2, a1, a2, tolerance;
};

TEST(IIR2Filter, CoefficientTable)
{
    const CoefficientCase cases[] = {
        {"RIAA 44.1 kHz", 44100, true, 0.232153, -0.216701, 0.0, -1.760767, 0.762410, 1e-6},
        {"RIAA 48 kHz", 48000, true, 0.217391, -0.204025, 0.0, -1.776100, 0.777515, 1e-6},
        {"DC 44.1 kHz", 44100, false, 0.999899259, -1.999798519, 0.999899259, -1.999798509, 0.999798529, 1e-9},
    };
    for (const auto& c : cases) {
        CIIR2Filter f;
        f.SetSampleRate(c.rate);
        c.riaa ? f.SetupRIAA() : f.SetupDCFilter();
        // The table is rounded to its last digit.
        const double tol = c.tolerance * 0.5 + 1e-12;
        EXPECT_NEAR(f.GetB0(), c.b0, tol) << c.name;
        EXPECT_NEAR(f.GetB1(), c.b1, tol) << c.name;
        EXPECT_NEAR(f.GetB2(), c.b2, tol) << c.name;
        EXPECT_NEAR(f.GetA1(), c.a1, tol) << c.name;
        EXPECT_NEAR(f.GetA2(), c.a2, tol) << c.name;
    }
}

TEST(IIR2Filter, ResponseAtZeroAndNyquist)
{
    CIIR2Filter riaa;
    riaa.SetSampleRate(44100);
    riaa.SetupRIAA();
    // w = z^-1: 1 at 0 Hz, -1 at half the rate.
    const auto dcGain = riaa.GetResponse(1.0f, 0.0f);
    const auto nyquist = riaa.GetResponse(-1.0f, 0.0f);
    EXPECT_NEAR(std::abs(dcGain), 9.40, 0.01);
    EXPECT_NEAR(std::abs(nyquist), 0.127, 0.001);
    EXPECT_NEAR(dcGain.imag(), 0.0f, 1e-6);

    CIIR2Filter dc;
    dc.SetSampleRate(44100);
    dc.SetupDCFilter();
    EXPECT_NEAR(std::abs(dc.GetResponse(1.0f, 0.0f)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(dc.GetResponse(-1.0f, 0.0f)), 1.0, 1e-4);

    // Off the real axis: the response equals the filter's own output for a
    // long sine at that frequency.
    const double freq = 1000.0, rate = 44100.0, omega = 2 * std::numbers::pi * freq / rate;
    const auto h = riaa.GetResponse(float(std::cos(omega)), float(-std::sin(omega)));
    riaa.Reset();
    double peak = 0.0;
    for (int n = 0; n < 44100; ++n) {
        const float y = riaa.Process(float(std::sin(omega * n)));
        if (n > 22050)
            peak = std::max(peak, double(std::fabs(y)));
    }
    EXPECT_NEAR(peak, std::abs(h), 0.01);
}

TEST(IIR2Filter, PassesSamplesUnchangedBeforeASetUp)
{
    CIIR2Filter f;
    const float samples[] = {0.0f, 1.0f, -0.5f, 0.25f, 1e-7f, -1.0f};
    for (float x : samples)
        EXPECT_EQ(f.Process(x), x);
    f.SetSampleRate(96000);
    for (float x : samples)
        EXPECT_EQ(f.Process(x), x);
}

TEST(IIR2Filter, SetSampleRateClearsHistoryButKeepsCoefficients)
{
    CIIR2Filter a, b;
    a.SetSampleRate(44100);
    a.SetupRIAA();
    b.SetSampleRate(44100);
    b.SetupRIAA();
    for (int i = 0; i < 100; ++i)
        a.Process(0.5f);
    a.SetSampleRate(48000);
    EXPECT_EQ(a.GetSampleRate(), 48000);
    EXPECT_EQ(a.GetB0(), b.GetB0());
    EXPECT_EQ(a.GetA1(), b.GetA1());
    // The history is gone: both now give the same output for the same input.
    for (int i = 0; i < 10; ++i) {
        const float x = float(i) * 0.1f - 0.3f;
        EXPECT_EQ(a.Process(x), b.Process(x)) << i;
    }
}

TEST(IIR2Filter, AConstantDecaysThroughTheDCFilter)
{
    CIIR2Filter f;
    f.SetSampleRate(44100);
    f.SetupDCFilter();
    float y = 1.0f;
    // A 1 Hz high-pass settles within a few seconds.
    for (int n = 0; n < 44100 * 5; ++n)
        y = f.Process(0.5f);
    EXPECT_LT(std::fabs(y), 1e-3f);
}

} // namespace
