#pragma once
// Small signal-processing pieces the built-in effects share: level
// conversions, a per-sample ramp, biquads and their designs.
//
// Biquads run in double precision (transposed direct form II): low corners
// at high rates put poles within 1e-4 of the unit circle, where float
// coefficients would move the response audibly.
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace sv::fx {

inline double DbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double GainToDb(double g) { return 20.0 * std::log10(std::max(g, 1e-30)); }

// Moves linearly to a target over a number of samples; per sample, so the
// result does not depend on how a run is cut into blocks.
struct Ramp {
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int left = 0;

    void Snap(float v) { value = target = v; left = 0; step = 0.0f; }
    void Set(float v, int samples)
    {
        if (v == target && left == 0 && value == v) return;
        target = v;
        left = std::max(1, samples);
        step = (target - value) / static_cast<float>(left);
    }
    float Next()
    {
        if (left > 0) {
            if (--left == 0) value = target;
            else value += step;
        }
        return value;
    }
    bool Moving() const { return left > 0; }
};

struct BiquadCoefs {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Magnitude at normalised angular frequency w (radians per sample).
    double Magnitude(double w) const
    {
        std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

struct BiquadState {
    double s1 = 0, s2 = 0;
    void Clear() { s1 = s2 = 0; }
    double Run(const BiquadCoefs& c, double x)
    {
        double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// An analog second-order section H(s) = (n0 s^2 + n1 s + n2) / (d0 s^2 + d1 s + d2)
// in rad/s. d0 may be 0 (one pole).
struct AnalogSection {
    double n0 = 0, n1 = 0, n2 = 1, d0 = 0, d1 = 0, d2 = 1;

    double Magnitude(double omega) const
    {
        std::complex<double> s(0.0, omega);
        return std::abs((n0 * s * s + n1 * s + n2) / (d0 * s * s + d1 * s + d2));
    }
};

// A digital biquad whose magnitude follows the analog section up to the
// Nyquist frequency: the poles are mapped exactly (z = e^(sT)) and the
// numerator is chosen so that the magnitude matches the analog one at DC,
// at matchHz and at the Nyquist frequency. Unlike the bilinear transform
// this does not squeeze the response towards the Nyquist frequency.
BiquadCoefs DesignMatched(const AnalogSection& a, double rateHz, double matchHz);

// A digital biquad fitted to the analog section's magnitude from DC to
// topHz (reweighted least squares on the squared magnitude, which is linear
// in the coefficients' magnitude terms); falls back to DesignMatched when the
// fit cannot be realised. Costs about a millisecond; for parameter changes,
// not per block.
BiquadCoefs FitBiquad(const AnalogSection& a, double rateHz, double topHz);
// The same fit to any magnitude (a function of Hz); false, leaving `out`
// alone, when the fit cannot be realised as a stable biquad.
bool FitBiquadTo(const std::function<double(double)>& magnitudeAt, double rateHz, double topHz, BiquadCoefs& out);
// Largest difference (dB) between a digital cascade and the analog one from
// 20 Hz to topHz.
double MaxErrorDb(const BiquadCoefs* digital, const AnalogSection* analog, int count, double rateHz, double topHz);

// Bilinear transform of the analog section, prewarped so that warpHz lands
// where it belongs (warpHz <= 0: no prewarping).
BiquadCoefs DesignBilinear(const AnalogSection& a, double rateHz, double warpHz);
// Poles and finite zeros mapped exactly (z = e^(sT)); a zero at infinity
// goes to the Nyquist frequency. The gain is set afterwards.
BiquadCoefs DesignPoleZero(const AnalogSection& a, double rateHz);

// Where magnitudes below this are compared as this: a stop band deeper than
// -60 dB is deep enough, wherever it lies.
inline constexpr double kCompareFloor = 1e-3;
// Largest difference (dB, magnitudes floored at kCompareFloor) between a
// biquad and the analog section from 10 Hz to topHz, densely around
// focusHz (a section's centre or corner, where narrow peaks sit).
double SectionErrorDb(const BiquadCoefs& c, const AnalogSection& a, double rateHz, double topHz, double focusHz);

// The biquad that follows the analog section most closely from 10 Hz to
// topHz: the best of the bilinear transform (prewarped at focusHz, and
// plain), the exact pole-zero mapping, magnitude-matched designs and the
// least-squares fit, each with its overall gain set for the smallest
// largest error. errorDb, when given, gets that error (SectionErrorDb).
// Costs up to a millisecond (parameter changes, not blocks).
BiquadCoefs DesignSection(const AnalogSection& a, double rateHz, double topHz, double focusHz, double* errorDb = nullptr);

// Bilinear Butterworth sections for the crossovers (Q = 1/sqrt 2).
BiquadCoefs ButterworthLowpass(double cornerHz, double rateHz);
BiquadCoefs ButterworthHighpass(double cornerHz, double rateHz);
// The second-order allpass that a Linkwitz-Riley low and high pair at the
// same corner sum to.
BiquadCoefs CrossoverAllpass(double cornerHz, double rateHz);

} // namespace sv::fx
