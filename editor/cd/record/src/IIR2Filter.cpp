/*
 * Computes the coefficients of a second-order filter, either a RIAA playback curve or a 1 Hz
 * high-pass, and evaluates its response at a given point. Both setups read the sample rate, so
 * SetSampleRate comes first, and a new rate needs the setup run again.
 */
#include "record/IIR2Filter.h"

#include <cmath>

void CIIR2Filter::SetSampleRate(int rate)
{
    m_nSampleRate = rate;
    Reset();
}

void CIIR2Filter::Reset()
{
    m_y1 = m_y2 = 0.0;
    m_x1 = m_x2 = 0.0f;
}

void CIIR2Filter::SetupRIAA()
{
    // The time constants as single precision holds them: the table of
    // coefficients users compare against was made with these values.
    const double fs = m_nSampleRate;
    const double t1 = 0.00318f;
    const double t2 = 0.000318f;
    const double t3 = 0.000075f;
    const double p1 = (t1 * fs) / (t1 * fs + 1.0);
    const double z1 = (t2 * fs) / (t2 * fs + 1.0);
    const double p2 = (t3 * fs) / (t3 * fs + 1.0);
    // Expands (1 - p2)(1 - z1*w) over (1 - p1*w)(1 - p2*w), with w the one-sample delay.
    m_b0 = 1.0 - p2;
    m_b1 = z1 * (p2 - 1.0);
    m_b2 = 0.0;
    m_a1 = -(p1 + p2);
    m_a2 = p1 * p2;
}

void CIIR2Filter::SetupDCFilter()
{
    constexpr double kCutoffHz = 1.0;
    const double pi = 3.1415927f;
    const double sqrt2 = 1.4142135f;
    const double k = std::tan(pi * kCutoffHz / m_nSampleRate);
    const double d = k * k;
    const double e = 1.0 / (d + sqrt2 * k + 1.0);
    // The numerator is e*(1 - w)^2, so a constant input (w = 1) gives exactly zero.
    m_b0 = e;
    m_b1 = -2.0 * e;
    m_b2 = e;
    m_a1 = 2.0 * (d - 1.0) * e;
    m_a2 = (d + 1.0 - sqrt2 * k) * e;
}

std::complex<float> CIIR2Filter::GetResponse(float re, float im)
{
    const std::complex<double> w(re, im);
    const std::complex<double> n = m_b0 + m_b1 * w + m_b2 * w * w;
    const std::complex<double> d = 1.0 + m_a1 * w + m_a2 * w * w;
    const double mag = std::norm(d);
    const double outRe = (n.real() * d.real() + n.imag() * d.imag()) / mag;
    const double outIm = (d.real() * n.imag() - n.real() * d.imag()) / mag;
    return {static_cast<float>(outRe), static_cast<float>(outIm)};
}
