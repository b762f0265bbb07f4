// Biquad designs shared by the equalizer, the phono filter and the crossovers.
#include "dsp.h"

namespace sv::fx {

BiquadCoefs DesignMatched(const AnalogSection& a, double rateHz, double matchHz)
{
    const double T = 1.0 / rateHz;
    BiquadCoefs c;
    // Poles mapped exactly.
    if (a.d0 == 0.0) {
        if (a.d1 != 0.0) {
            c.a1 = -std::exp(-a.d2 / a.d1 * T);
            c.a2 = 0.0;
        }
    } else {
        const double disc = a.d1 * a.d1 - 4.0 * a.d0 * a.d2;
        if (disc < 0.0) {
            const double sigma = -a.d1 / (2.0 * a.d0);
            const double omega = std::sqrt(-disc) / (2.0 * a.d0);
            c.a1 = -2.0 * std::exp(sigma * T) * std::cos(omega * T);
            c.a2 = std::exp(2.0 * sigma * T);
        } else {
            const double r = std::sqrt(disc);
            const double p1 = (-a.d1 + r) / (2.0 * a.d0), p2 = (-a.d1 - r) / (2.0 * a.d0);
            c.a1 = -(std::exp(p1 * T) + std::exp(p2 * T));
            c.a2 = std::exp((p1 + p2) * T);
        }
    }
    // Squared magnitudes are linear in phi0 = cos^2(w/2), phi1 = sin^2(w/2)
    // and phi2 = 4 phi0 phi1; match them at DC, matchHz and Nyquist.
    const double A0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
    const double A1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
    const double A2 = -4.0 * c.a2;
    const double twoPi = 2.0 * std::numbers::pi;
    const double h0 = a.Magnitude(0.0), h1 = a.Magnitude(std::numbers::pi * rateHz);
    const double wm = std::clamp(twoPi * matchHz / rateHz, 1e-4, std::numbers::pi - 1e-3);
    const double hm = a.Magnitude(wm * rateHz);
    const double phi1 = std::sin(wm / 2.0) * std::sin(wm / 2.0), phi0 = 1.0 - phi1, phi2 = 4.0 * phi0 * phi1;
    const double B0 = A0 * h0 * h0, B1 = A1 * h1 * h1;
    const double B2 = (hm * hm * (A0 * phi0 + A1 * phi1 + A2 * phi2) - B0 * phi0 - B1 * phi1) / phi2;
    const double r0 = std::sqrt(B0), r1 = std::sqrt(B1);
    const double W = 0.5 * (r0 + r1);
    c.b0 = 0.5 * (W + std::sqrt(std::max(0.0, W * W + B2)));
    c.b1 = 0.5 * (r0 - r1);
    c.b2 = c.b0 != 0.0 ? -B2 / (4.0 * c.b0) : 0.0;
    return c;
}

namespace {
BiquadCoefs Butterworth(double cornerHz, double rateHz, bool high)
{
    const double K = std::tan(std::numbers::pi * cornerHz / rateHz);
    const double q = std::numbers::sqrt2 / 2.0;
    const double norm = 1.0 / (1.0 + K / q + K * K);
    BiquadCoefs c;
    if (high) {
        c.b0 = norm;
        c.b1 = -2.0 * norm;
    } else {
        c.b0 = K * K * norm;
        c.b1 = 2.0 * c.b0;
    }
    c.b2 = c.b0;
    c.a1 = 2.0 * (K * K - 1.0) * norm;
    c.a2 = (1.0 - K / q + K * K) * norm;
    return c;
}
} // namespace

BiquadCoefs ButterworthLowpass(double cornerHz, double rateHz) { return Butterworth(cornerHz, rateHz, false); }
BiquadCoefs ButterworthHighpass(double cornerHz, double rateHz) { return Butterworth(cornerHz, rateHz, true); }

BiquadCoefs CrossoverAllpass(double cornerHz, double rateHz)
{
    BiquadCoefs c = Butterworth(cornerHz, rateHz, false);
    c.b0 = c.a2;
    c.b1 = c.a1;
    c.b2 = 1.0;
    return c;
}

} // namespace sv::fx

namespace sv::fx {

namespace {
// Solves the 5 x 5 system m x = v in place (partial pivoting); false when
// it is singular.
bool Solve5(double (&m)[5][6])
{
    for (int c = 0; c < 5; ++c) {
        int p = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c])) p = r;
        if (std::abs(m[p][c]) < 1e-300) return false;
        if (p != c)
            for (int k = 0; k < 6; ++k) std::swap(m[c][k], m[p][k]);
        for (int r = 0; r < 5; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 6; ++k) m[r][k] -= f * m[c][k];
        }
    }
    for (int r = 0; r < 5; ++r) m[r][5] /= m[r][r];
    return true;
}

// The second-order polynomial (c0, c1, c2), c0 > 0, whose squared magnitude
// on the unit circle is P0 phi0 + P1 phi1 + P2 phi2 (minimum phase).
bool Factor(double P0, double P1, double P2, double& c0, double& c1, double& c2)
{
    if (!(P0 >= 0.0) || !(P1 >= 0.0)) return false;
    const double r0 = std::sqrt(P0), r1 = std::sqrt(P1), W = 0.5 * (r0 + r1);
    c0 = 0.5 * (W + std::sqrt(std::max(0.0, W * W + P2)));
    c1 = 0.5 * (r0 - r1);
    c2 = c0 > 0.0 ? -P2 / (4.0 * c0) : 0.0;
    return c0 > 0.0;
}

bool Stable(const BiquadCoefs& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::abs(c.a2) < 1.0 &&
           std::abs(c.a1) < 1.0 + c.a2;
}
} // namespace

BiquadCoefs FitBiquad(const AnalogSection& a, double rateHz, double topHz)
{
    BiquadCoefs c;
    if (FitBiquadTo([&a](double hz) { return a.Magnitude(2.0 * std::numbers::pi * hz); }, rateHz, topHz, c)) return c;
    return DesignMatched(a, rateHz, std::min(topHz, 0.25 * rateHz));
}

bool FitBiquadTo(const std::function<double(double)>& magnitudeAt, double rateHz, double topHz, BiquadCoefs& out)
{
    constexpr int kGrid = 200, kIterations = 20;
    constexpr double kLowHz = 5.0, kFloor = 1e-8; // below -80 dB the fit stops caring
    struct Point {
        double p0, p1, p2, t, w;
    };
    Point grid[kGrid];
    const double nyquist = 0.5 * rateHz;
    for (int i = 0; i < kGrid; ++i) {
        const double f = kLowHz * std::pow(nyquist / kLowHz, i / (kGrid - 1.0));
        const double s = std::sin(std::numbers::pi * f / rateHz);
        Point& p = grid[i];
        p.p1 = s * s;
        p.p0 = 1.0 - p.p1;
        p.p2 = 4.0 * p.p0 * p.p1;
        const double m = magnitudeAt(f);
        p.t = std::max(m * m, kFloor);
        p.w = f <= topHz ? 1.0 : 0.0;
    }
    // Squared magnitudes are linear in (phi0, phi1, phi2): fit
    // B(phi) / A(phi) to the target by reweighted linear least squares
    // (relative error), with minimax-leaning weights in the second half.
    double A[3] = {1.0, 0.0, 0.0}, B[3] = {1.0, 0.0, 0.0};
    for (int it = 0; it < kIterations; ++it) {
        double m[5][6] = {};
        for (const Point& p : grid) {
            if (p.w == 0.0) continue;
            const double den = std::max(std::abs(A[0] * p.p0 + A[1] * p.p1 + A[2] * p.p2), 1e-12) * p.t;
            const double w = p.w / den, w2 = w * w;
            const double row[5] = {-p.t * p.p1, -p.t * p.p2, p.p0, p.p1, p.p2};
            const double rhs = p.t * p.p0;
            for (int i = 0; i < 5; ++i) {
                m[i][5] += w2 * row[i] * rhs;
                for (int j = 0; j < 5; ++j) m[i][j] += w2 * row[i] * row[j];
            }
        }
        if (!Solve5(m)) break;
        A[1] = m[0][5];
        A[2] = m[1][5];
        B[0] = m[2][5];
        B[1] = m[3][5];
        B[2] = m[4][5];
        if (it >= kIterations / 2) {
            for (Point& p : grid) {
                if (p.w == 0.0) continue;
                const double fit = (B[0] * p.p0 + B[1] * p.p1 + B[2] * p.p2) /
                                   std::max(std::abs(A[0] * p.p0 + A[1] * p.p1 + A[2] * p.p2), 1e-300);
                p.w *= 1.0 + 50.0 * std::abs(fit / p.t - 1.0);
            }
        }
    }
    double a0, a1, a2, b0, b1, b2;
    if (Factor(A[0], A[1], A[2], a0, a1, a2) && Factor(B[0], B[1], B[2], b0, b1, b2)) {
        const BiquadCoefs c{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
        if (Stable(c)) {
            out = c;
            return true;
        }
    }
    return false;
}

double MaxErrorDb(const BiquadCoefs* digital, const AnalogSection* analog, int count, double rateHz, double topHz)
{
    constexpr int kPoints = 96;
    double worst = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double f = 20.0 * std::pow(topHz / 20.0, i / (kPoints - 1.0));
        double d = 0.0, an = 0.0;
        for (int k = 0; k < count; ++k) {
            d += GainToDb(digital[k].Magnitude(2.0 * std::numbers::pi * f / rateHz));
            an += GainToDb(analog[k].Magnitude(2.0 * std::numbers::pi * f));
        }
        worst = std::max(worst, std::abs(d - an));
    }
    return worst;
}

} // namespace sv::fx

namespace sv::fx {

BiquadCoefs DesignBilinear(const AnalogSection& a, double rateHz, double warpHz)
{
    // s = K (1 - z^-1) / (1 + z^-1).
    double K = 2.0 * rateHz;
    if (warpHz > 0.0 && warpHz < 0.5 * rateHz) K = 2.0 * std::numbers::pi * warpHz / std::tan(std::numbers::pi * warpHz / rateHz);
    const double K2 = K * K;
    const double b0 = a.n0 * K2 + a.n1 * K + a.n2, b1 = 2.0 * (a.n2 - a.n0 * K2), b2 = a.n0 * K2 - a.n1 * K + a.n2;
    const double a0 = a.d0 * K2 + a.d1 * K + a.d2, a1 = 2.0 * (a.d2 - a.d0 * K2), a2 = a.d0 * K2 - a.d1 * K + a.d2;
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

namespace {
// The monic polynomial 1 + c1 z^-1 + c2 z^-2 whose roots are e^(rT) for the
// roots r of p0 s^2 + p1 s + p2; a missing root (p0 = 0, or p0 = p1 = 0)
// lies at infinity and maps to z = -1.
void MapRoots(double p0, double p1, double p2, double T, double& c1, double& c2)
{
    if (p0 == 0.0) {
        const double z1 = p1 != 0.0 ? std::exp(-p2 / p1 * T) : -1.0;
        const double z2 = -1.0;
        c1 = -(z1 + z2);
        c2 = z1 * z2;
        return;
    }
    const double disc = p1 * p1 - 4.0 * p0 * p2;
    if (disc < 0.0) {
        const double sigma = -p1 / (2.0 * p0), omega = std::sqrt(-disc) / (2.0 * p0);
        c1 = -2.0 * std::exp(sigma * T) * std::cos(omega * T);
        c2 = std::exp(2.0 * sigma * T);
    } else {
        const double r = std::sqrt(disc);
        // The root of smaller size from the product, so that a root at 0
        // (p2 = 0) comes out exactly.
        const double big = (-p1 - std::copysign(r, p1)) / (2.0 * p0);
        const double small = big != 0.0 ? p2 / (p0 * big) : 0.0;
        const double z1 = std::exp(big * T), z2 = std::exp(small * T);
        c1 = -(z1 + z2);
        c2 = z1 * z2;
    }
}

// Sample points for SectionErrorDb: a log grid from 10 Hz to topHz and a
// dense one around focusHz.
template <typename F>
void ForEachCheckPoint(double topHz, double focusHz, F&& f)
{
    constexpr int kGrid = 160, kFocus = 48;
    constexpr double kLowHz = 10.0;
    if (topHz <= kLowHz) return;
    for (int i = 0; i < kGrid; ++i) f(kLowHz * std::pow(topHz / kLowHz, i / (kGrid - 1.0)));
    if (focusHz > kLowHz && focusHz < topHz)
        for (int i = 0; i < kFocus; ++i) {
            const double hz = focusHz * std::pow(2.0, (i - kFocus / 2) / (kFocus / 2.0) * 0.5);
            if (hz < topHz) f(hz);
        }
}

double FlooredDb(double magnitude) { return GainToDb(std::max(magnitude, kCompareFloor)); }

// Scales c's numerator so that the largest error above and below the analog
// curve are equal; answers the error left.
double BalanceGain(BiquadCoefs& c, const AnalogSection& a, double rateHz, double topHz, double focusHz)
{
    if (!(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2))) return 1e9;
    double lo = 1e9, hi = -1e9;
    const double twoPi = 2.0 * std::numbers::pi;
    ForEachCheckPoint(topHz, focusHz, [&](double hz) {
        const double an = a.Magnitude(twoPi * hz);
        // Points in the floored stop band say nothing about the gain.
        if (an <= kCompareFloor) return;
        const double d = GainToDb(c.Magnitude(twoPi * hz / rateHz)) - GainToDb(an);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    });
    if (lo <= hi) {
        const double g = DbToGain(-0.5 * (lo + hi));
        c.b0 *= g;
        c.b1 *= g;
        c.b2 *= g;
    }
    return SectionErrorDb(c, a, rateHz, topHz, focusHz);
}
} // namespace

BiquadCoefs DesignPoleZero(const AnalogSection& a, double rateHz)
{
    const double T = 1.0 / rateHz;
    BiquadCoefs c;
    MapRoots(a.d0, a.d1, a.d2, T, c.a1, c.a2);
    double n1 = 0.0, n2 = 0.0;
    MapRoots(a.n0, a.n1, a.n2, T, n1, n2);
    c.b0 = 1.0;
    c.b1 = n1;
    c.b2 = n2;
    return c;
}

double SectionErrorDb(const BiquadCoefs& c, const AnalogSection& a, double rateHz, double topHz, double focusHz)
{
    double worst = 0.0;
    const double twoPi = 2.0 * std::numbers::pi;
    ForEachCheckPoint(topHz, focusHz, [&](double hz) {
        const double e = std::abs(FlooredDb(c.Magnitude(twoPi * hz / rateHz)) - FlooredDb(a.Magnitude(twoPi * hz)));
        worst = std::max(worst, std::isfinite(e) ? e : 1e9);
    });
    return worst;
}

BiquadCoefs DesignSection(const AnalogSection& a, double rateHz, double topHz, double focusHz, double* errorDb)
{
    // Good enough to stop looking.
    constexpr double kGoodDb = 0.01;
    BiquadCoefs best;
    double bestErr = 1e300;
    auto consider = [&](BiquadCoefs c, bool balance) {
        if (!Stable(c)) return;
        const double e = balance ? BalanceGain(c, a, rateHz, topHz, focusHz) : SectionErrorDb(c, a, rateHz, topHz, focusHz);
        if (e < bestErr) {
            bestErr = e;
            best = c;
        }
    };
    // The plain bilinear transforms keep the gains at DC (and prewarped, at
    // the focus) exactly: taken as they are first.
    consider(DesignBilinear(a, rateHz, focusHz), false);
    if (bestErr > kGoodDb) consider(DesignBilinear(a, rateHz, focusHz), true);
    if (bestErr > kGoodDb) consider(DesignPoleZero(a, rateHz), true);
    for (double m : {focusHz, 0.25 * rateHz, 2.0 * focusHz, 0.5 * focusHz})
        if (bestErr > kGoodDb) consider(DesignMatched(a, rateHz, std::min(m, 0.49 * rateHz)), true);
    if (bestErr > kGoodDb) consider(DesignBilinear(a, rateHz, 0.0), true);
    if (bestErr > kGoodDb) {
        BiquadCoefs fit;
        if (FitBiquadTo([&a](double hz) { return a.Magnitude(2.0 * std::numbers::pi * hz); }, rateHz, topHz, fit))
            consider(fit, true);
    }
    if (bestErr == 1e300) best = DesignMatched(a, rateHz, std::min(focusHz, 0.25 * rateHz));
    if (errorDb) *errorDb = bestErr;
    return best;
}

} // namespace sv::fx
