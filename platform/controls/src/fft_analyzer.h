#pragma once
// The FFT analyzer: the spectrum of the last 2048 frames played (channels
// mixed), Hann-windowed, on a logarithmic frequency scale in dB.
#include <vector>

#include "analyzer_base.h"

namespace sv::controls {

class CFFTAnalyzerCtrl final : public AnalyzerControl<CFFTAnalyzerCtrl> {
public:
    static constexpr int kPoints = 2048;
    CFFTAnalyzerCtrl();
    // Kind 0 the strongest frequency above DC in Hz, 1 its level in dB;
    // runs the transform outside the lock.
    HRESULT GetReading(LONG channel, LONG kind, double* value) override;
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
    void ResetLocked(int) override;
    std::vector<float> ring_;
    std::size_t write_ = 0;
    std::size_t filled_ = 0;
};

} // namespace sv::controls
