/*
 * Shows the spectrum of the latest sound as bars on a logarithmic frequency axis. Consume mixes
 * incoming frames to mono into a ring, and Spectrum copies the ring under the lock, then windows
 * and transforms the copy without it. Paint and GetReading both start from Spectrum, so the
 * picture and the readings come from the same calculation. Once blocks stop coming, Animate
 * empties the ring.
 */
#include "fft_analyzer.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>

#include "colour.h"
#include "dsp/fft_setup.h"
#include "dsp/window.h"

namespace sv::controls {

CFFTAnalyzerCtrl::CFFTAnalyzerCtrl() : AnalyzerControl(200, 100), ring_(kPoints, 0.0f) {}

void CFFTAnalyzerCtrl::ResetLocked(int)
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    // With filled_ at 0, Spectrum returns nothing until a block in the new format arrives, so
    // samples of two rates never share a transform.
    write_ = filled_ = 0;
}

void CFFTAnalyzerCtrl::Consume(std::int64_t, std::span<const float> samples, int channels)
{
    std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    // Averages the channels instead of adding them, so the level does not grow with their number:
    // 0.5 and 0.25 give 0.375.
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        ring_[write_] = sum * scale;
        write_ = (write_ + 1) % ring_.size();
    }
    // Stops at the ring's size; longer input has simply overwritten the oldest samples.
    filled_ = std::min(ring_.size(), filled_ + frames);
}

bool CFFTAnalyzerCtrl::Animate()
{
    std::lock_guard lock(mutex_);
    // The test of filled_ makes the clearing happen once per pause; later idle ticks return false
    // and cause no repaint.
    if (!IdleLocked(std::chrono::steady_clock::now()) || filled_ == 0)
        return false;
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = filled_ = 0;
    return true;
}

std::vector<float> CFFTAnalyzerCtrl::Spectrum(LONG* rate)
{
    std::vector<float> frame(kPoints);
    {
        std::lock_guard lock(mutex_);
        if (filled_ == 0)
            return {};
        // write_ is the next slot to be overwritten, hence the oldest sample. Starting there puts
        // the frame in time order, with zeros in front while the ring is not yet full. In a ring
        // of 8 with write_ at 3, the order is 3 to 7, then 0 to 2.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = ring_[(write_ + i) % ring_.size()];
        if (rate)
            *rate = rate_;
    }
    // Setup and window are built on a thread's first call and reused. Being per thread, they need
    // no lock although the transform works in their shared buffer.
    static thread_local CFftSetup fft;
    static thread_local std::vector<float> window;
    if (!fft.IsReady() || fft.Points() != kPoints) {
        if (fft.Create(kPoints) != DSP_OK)
            return {};
        window.resize(kPoints);
        FillWindow(WINDOW_HANN, kPoints, window.data(), 0.0f);
    }
    float* buf = fft.Buffer();
    double windowSum = 0;
    for (int i = 0; i < kPoints; ++i) {
        buf[i] = frame[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(i)];
        windowSum += window[static_cast<std::size_t>(i)];
    }
    if (fft.Forward() != DSP_OK)
        return {};
    std::vector<float> mags(static_cast<std::size_t>(fft.Bins()));
    DspMagnitude(buf, mags.data(), fft.Bins());
    // The transform is scaled by 1/sqrt(N); a sine of amplitude A gives a
    // bin of A * sum(window) / 2 before that scaling.
    const float toAmplitude = static_cast<float>(std::sqrt(double(kPoints)) * 2.0 / windowSum);
    for (float& m : mags)
        m *= toAmplitude;
    return mags;
}

// Must be called without the lock: Spectrum takes mutex_ itself, and a std::mutex cannot be locked
// twice by one thread. Kind 0 gives the frequency of the strongest bin in Hz, kind 1 its level in
// dB, with -200 standing for silence. The channel is ignored because the ring is mono.
HRESULT CFFTAnalyzerCtrl::GetReading(LONG, LONG kind, double* value)
{
    if (!value)
        return E_POINTER;
    if (kind != 0 && kind != 1)
        return E_INVALIDARG;
    LONG rate = 0;
    std::vector<float> mags = Spectrum(&rate);
    if (mags.size() < 2)
        return E_FAIL;
    // The strongest bin above DC.
    auto it = std::max_element(mags.begin() + 1, mags.end());
    auto bin = static_cast<double>(it - mags.begin());
    *value = kind == 0 ? bin * rate / kPoints : (*it > 1e-10f ? 20.0 * std::log10(*it) : -200.0);
    return S_OK;
}

void CFFTAnalyzerCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(wxBrush(ColourFromRef(back_)));
    dc.Clear();
    // Below this size only the background is drawn; from here on the plot is at least 16 pixels
    // wide and 4 high, so the divisions by its width hold.
    if (size.x < 20 || size.y < 20)
        return;
    // Spectrum leaves this value alone when it has no samples, so the grid is then drawn for 44100
    // Hz.
    LONG rate = 44100;
    std::vector<float> mags = Spectrum(&rate);
    const int left = 2, right = size.x - 2, top = 2, bottom = size.y - 14;
    // The axis ends at half the sample rate, but not below 40 Hz, which keeps the logarithm in
    // xOf's divisor above zero.
    const double fLo = 20, fHi = std::max(fLo * 2, rate / 2.0);
    const double floorDb = -90;
    // Equal frequency ratios take equal widths. At 44100 Hz and a width of 200, 1000 Hz lies 0.558
    // along the 196 pixels, at x = 111.
    auto xOf = [&](double f) { return left + (std::log10(f / fLo) / std::log10(fHi / fLo)) * (right - left); };
    dc.SetPen(wxPen(wxColour(60, 60, 60)));
    dc.SetTextForeground(wxColour(160, 160, 160));
    wxFont font = dc.GetFont();
    font.SetPointSize(7);
    dc.SetFont(font);
    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        if (f > fHi)
            break;
        int x = static_cast<int>(xOf(f));
        dc.DrawLine(x, top, x, bottom);
        dc.DrawText(f >= 1000 ? wxString::Format("%gk", f / 1000) : wxString::Format("%g", f), x + 1, bottom + 1);
    }
    if (mags.empty())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourFromRef(fore_)));
    // One bar per pixel column: the strongest bin that falls into it.
    const double binHz = double(rate) / kPoints;
    for (int x = left; x < right; ++x) {
        double f0 = fLo * std::pow(fHi / fLo, double(x - left) / (right - left));
        double f1 = fLo * std::pow(fHi / fLo, double(x + 1 - left) / (right - left));
        // Starts at bin 1 to leave out DC. As b1 is never below b0, narrow columns at the low end
        // still read a bin, and neighbours may show the same one.
        auto b0 = static_cast<std::size_t>(std::max(1.0, std::floor(f0 / binHz)));
        auto b1 = static_cast<std::size_t>(std::max(double(b0), std::ceil(f1 / binHz)));
        float m = 0;
        for (std::size_t b = b0; b <= b1 && b < mags.size(); ++b)
            m = std::max(m, mags[b]);
        double db = m > 1e-10f ? 20.0 * std::log10(m) : floorDb;
        // Maps -90 dB to 0 and 0 dB to 1, cutting off what lies outside. At a height of 100, -45
        // dB gives 0.5 and a bar 42 pixels high.
        double t = std::clamp((db - floorDb) / -floorDb, 0.0, 1.0);
        int y = bottom - static_cast<int>(t * (bottom - top));
        if (y < bottom)
            dc.DrawRectangle(x, y, 1, bottom - y);
    }
}

} // namespace sv::controls
