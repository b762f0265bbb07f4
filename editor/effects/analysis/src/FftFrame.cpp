/*
 * Turns one channel of interleaved samples into scaled FFT magnitudes, and a magnitude into
 * decibels with a floor. Create prepares the window and scale that Analyse applies, so it has to
 * succeed first. Analyse windows and transforms in the setup's own buffer, so calls on one object
 * must not overlap.
 */
#include "effectsanalysis/FftFrame.h"

#include <cmath>

DspStatus CFftFrame::Create(int points, short windowType, float windowParam)
{
    if (points < 2)
        points = 2;
    DspStatus status = m_setup.Create(points);
    if (status != DSP_OK)
        return status;
    const int n = m_setup.Points();
    m_window.assign(static_cast<size_t>(n), 0.0f);
    FillWindow(windowType, n, m_window.data(), windowParam);
    double sum = 0.0;
    for (float w : m_window)
        sum += w;
    // Dividing by the window's sum cancels its gain: 8 points of an all-ones window give sqrt(4) /
    // 8 = 0.25.
    m_fScale = sum > 0.0 ? static_cast<float>(std::sqrt(n * 0.5) / sum) : 0.0f;
    return DSP_OK;
}

void CFftFrame::Analyse(const float* block, int channels, int channel, float* magnitudes)
{
    const int n = m_setup.Points();
    float* buf = m_setup.Buffer();
    for (int i = 0; i < n; ++i)
        buf[i] = block[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    DspMultiply(buf, m_window.data(), buf, n);
    m_setup.Forward();
    const int bins = m_setup.Bins();
    DspMagnitude(buf, magnitudes, bins);
    for (int k = 0; k < bins; ++k)
        magnitudes[k] *= m_fScale;
}

float CFftFrame::LevelDb(float magnitude, float floorDb)
{
    const double threshold = std::pow(10.0, static_cast<double>(floorDb) / 20.0);
    // Compared before the logarithm, so zero never reaches log10.
    if (static_cast<double>(magnitude) > threshold)
        return static_cast<float>(20.0 * std::log10(static_cast<double>(magnitude)));
    return floorDb;
}
