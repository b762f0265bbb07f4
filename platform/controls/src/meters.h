#pragma once
// Level meters with peak hold, the playback position display and the
// phase-correlation meter.
#include <chrono>
#include <vector>

#include "analyzer_base.h"
#include "scale_math.h"

namespace sv::controls {

class CLevelMeterCtrl final : public CComObject<CLevelMeterCtrl, IAnalyzer, IAnalyzerReadout, IWindowControl>,
                              public AnalyzerBase {
public:
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override { return DoProcess(position, block); }
    HRESULT SetFormat(LONG rate, SHORT channels) override;
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override;
    HRESULT GetReading(LONG channel, LONG kind, double* value) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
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

class CTimeDisplayCtrl final
    : public CComObject<CTimeDisplayCtrl, IAnalyzer, ITimeDisplayCtrl, IAnalyzerReadout, IWindowControl>,
      public AnalyzerBase {
public:
    CTimeDisplayCtrl() { fore_ = 0x40E060; }
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override { return DoProcess(position, block); }
    HRESULT SetFormat(LONG rate, SHORT channels) override { return DoSetFormat(rate, channels); }
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override;
    HRESULT SetTextColor(OLE_COLOR colour) override;
    HRESULT SetTimeFormat(LONG format) override;
    HRESULT GetReading(LONG channel, LONG kind, double* value) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }
    void Consume(std::int64_t position, std::span<const float> samples, int channels) override;
    void Paint(wxDC& dc, wxSize size) override;

private:
    std::string TextLocked() const;
    std::int64_t position_ = 0;
    int format_ = 0;
};

class CPhaseCorrelationCtrl final
    : public CComObject<CPhaseCorrelationCtrl, IAnalyzer, IAnalyzerReadout, IWindowControl>, public AnalyzerBase {
public:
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
    // picture and the correlation clear: nothing plays.
    bool Animate() override;

private:
    double CorrelationLocked() const;
    // Sums over a sliding time (exponentially weighted).
    double lr_ = 0, ll_ = 0, rr_ = 0;
    // Recent frames for the goniometer picture.
    std::vector<float> recent_;
};

} // namespace sv::controls
