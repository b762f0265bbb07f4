#pragma once
// Level meters with peak hold, the playback position display and the
// phase-correlation meter.
#include <chrono>
#include <vector>

#include "analyzer_base.h"
#include "scale_math.h"

namespace sv::controls {

class CLevelMeterCtrl final : public AnalyzerControl<CLevelMeterCtrl> {
public:
    CLevelMeterCtrl() : AnalyzerControl(60, 120) {}
    void Consume(std::int64_t position, std::span<const float> samples, int channels) override;
    void Paint(wxDC& dc, wxSize size) override;
    bool Animate() override;

    // Held peaks fall back after this long.
    static constexpr double kHoldSeconds = 2.0;
    // Once no block has come for kIdleSeconds (playback stopped or paused),
    // the bars and the held peak fall by kFallDbPerSecond until they are
    // below the scale; the next block shows its own level at once. Only a
    // meter with a window falls back (its timer drives it).
    static constexpr double kFallDbPerSecond = 30.0;

private:
    void ResetLocked(int channels) override { levels_.assign(static_cast<std::size_t>(channels), {}); }
    // Kind 0 the peak, 1 the RMS, 2 the held peak, in dB.
    HRESULT ReadingLocked(LONG channel, LONG kind, double* value) override;
    struct Channel {
        float peak = 0, rms = 0, held = 0;
        std::int64_t heldAt = 0; // frame count when the hold was set
        // Squares of the last kRmsSeconds of samples; RMS is over them.
        std::vector<float> squares;
        std::size_t next = 0, filled = 0;
        double sum = 0;
    };
    static constexpr double kRmsSeconds = 0.05;
    std::vector<Channel> levels_;
    std::int64_t frames_ = 0;
    // Up to when the fall has been applied.
    std::chrono::steady_clock::time_point fallenTo_{};
};

class CTimeDisplayCtrl final : public AnalyzerControl<CTimeDisplayCtrl, ITimeDisplayCtrl> {
public:
    CTimeDisplayCtrl() : AnalyzerControl(160, 40) { fore_ = 0x40E060; }
    HRESULT SetTextColor(OLE_COLOR colour) override;
    HRESULT SetTimeFormat(LONG format) override;
    void Consume(std::int64_t position, std::span<const float> samples, int channels) override;
    void Paint(wxDC& dc, wxSize size) override;

private:
    // Kind 0: the position in frames.
    HRESULT ReadingLocked(LONG channel, LONG kind, double* value) override;
    std::string TextLocked() const override;
    std::int64_t position_ = 0;
    int format_ = 0;
};

class CPhaseCorrelationCtrl final : public AnalyzerControl<CPhaseCorrelationCtrl> {
public:
    CPhaseCorrelationCtrl() : AnalyzerControl(80, 80) {}
    void Consume(std::int64_t position, std::span<const float> samples, int channels) override;
    void Paint(wxDC& dc, wxSize size) override;
    // Once playback has stopped or paused (kIdleSeconds without a block) the
    // picture and the correlation clear: nothing plays.
    bool Animate() override;

private:
    void ResetLocked(int) override
    {
        lr_ = ll_ = rr_ = 0;
        recent_.clear();
    }
    // Kind 0: the correlation, -1 to +1.
    HRESULT ReadingLocked(LONG channel, LONG kind, double* value) override;
    std::string TextLocked() const override;
    double CorrelationLocked() const;
    // Sums over a sliding time (exponentially weighted).
    double lr_ = 0, ll_ = 0, rr_ = 0;
    // Recent frames for the goniometer picture.
    std::vector<float> recent_;
};

} // namespace sv::controls
