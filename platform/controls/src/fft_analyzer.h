#pragma once
// The FFT analyzer: the spectrum of the last 2048 frames played (channels
// mixed), Hann-windowed, on a logarithmic frequency scale in dB.
#include <vector>

#include "analyzer_base.h"

namespace sv::controls {

class CFFTAnalyzerCtrl final : public CComObject<CFFTAnalyzerCtrl, IAnalyzer, IAnalyzerReadout, IWindowControl>,
                               public AnalyzerBase {
public:
    static constexpr int kPoints = 2048;
    CFFTAnalyzerCtrl();
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override { return DoProcess(position, block); }
    HRESULT SetFormat(LONG rate, SHORT channels) override;
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override;
    HRESULT GetReading(LONG channel, LONG kind, double* value) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
    void Consume(std::int64_t position, std::span<const float> samples, int channels) override;
    void Paint(wxDC& dc, wxSize size) override;
    // Once playback has stopped or paused (kIdleSeconds without a block) the
    // frames held are dropped and the spectrum clears.
    bool Animate() override;

    // Amplitude spectrum (full-scale sine = 1.0) of the frames held now;
    // kPoints / 2 + 1 bins, bin i at i * rate / kPoints Hz. Empty before
    // any frames came in. Runs the transform on the caller's thread.
    std::vector<float> Spectrum(LONG* rate);

private:
    std::vector<float> ring_;
    std::size_t write_ = 0;
    std::size_t filled_ = 0;
};

} // namespace sv::controls
