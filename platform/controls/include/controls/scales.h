#pragma once
// The time ruler's and the value axis's operations.
#include "com/unknown.h"
#include "controls/control_ids.h"
#include "win32/bstr.h"
#include "win32/types.h"

struct IAnchorCollection;
struct IWaveDisplayLink;

// Time formats of SetTimeFormat (the editor's time display modes).
enum TimeFormat : LONG {
    TF_HMS_MS = 0,   // 00:01:30:702
    TF_MIN_SEC = 1,  // 1m 30s:702
    TF_BAR_BEAT = 2, // 1:1:000
    TF_SMPTE25 = 3,  // 00:01:30:17
    TF_SAMPLES = 4,  // 4 000 000
    TF_MS = 5,       // 90702 ms
};

// A time scale above a wave display or a plot. Tick labels follow the time
// format; markers of an anchor collection show as flags.
struct ITimeRulerCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{799D54F6-677A-4356-B903-FEC866B553F0}");
    virtual HRESULT SetViewStart(LONGLONG start) = 0;
    virtual HRESULT SetViewEnd(LONGLONG end) = 0;
    // 0 draws ticks below the labels (a ruler above a display); 1 draws them
    // above (a ruler below a plot).
    virtual HRESULT SetRulerOption(LONG option) = 0;
    // Frames per second; values below 1 count as 1.
    virtual HRESULT SetSampleRate(LONG rate) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;
    virtual HRESULT SetForeColor(OLE_COLOR colour) = 0;

    // Bar and beat format; values below 1 count as 1.
    virtual HRESULT SetBeatsPerBar(LONG beats) = 0;
    virtual HRESULT SetSamplesPerBeat(LONGLONG frames) = 0;
    virtual HRESULT SetTimeFormat(LONG format) = 0;
    // Markers to draw (one reference held; null draws none). Read at every
    // paint, so changes show with the next repaint.
    virtual HRESULT SetAnchors(IUnknown* anchors) = 0;
    // Follows the display's visible range and shows its cursor and
    // selection (one reference held; null unlinks).
    virtual HRESULT LinkWaveDisplay(IUnknown* link) = 0;
    virtual HRESULT GetViewStart(LONGLONG* start) = 0;
    virtual HRESULT GetViewEnd(LONGLONG* end) = 0;

protected:
    ~ITimeRulerCtrl() = default;
};

// A value scale beside a plot: vertical (one scale per channel lane) or
// horizontal, linear, decibel or logarithmic.
struct IValueAxisCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{22B34BEF-5F1D-462A-94C9-69EEDE3BD198}");
    virtual HRESULT SetCaption(BSTR caption) = 0;
    virtual HRESULT GetMinimum(LONG* value) = 0;
    virtual HRESULT SetMinimum(LONG value) = 0;
    virtual HRESULT GetMaximum(LONG* value) = 0;
    virtual HRESULT SetMaximum(LONG value) = 0;
    virtual HRESULT SetHorizontal(LONG horizontal) = 0;
    // 0 ticks and labels, 1 ticks, labels and a line along the scale, 2 the
    // same with a frame around each lane.
    virtual HRESULT SetAxisStyle(LONG style) = 0;
    // Pixels between the window's edges and the ends of the scale.
    virtual HRESULT SetMarginLeft(LONG pixels) = 0;
    virtual HRESULT SetMarginTop(LONG pixels) = 0;
    virtual HRESULT SetMarginRight(LONG pixels) = 0;
    virtual HRESULT SetMarginBottom(LONG pixels) = 0;
    virtual HRESULT SetLogarithmic(LONG on) = 0;
    // Vertical axes repeat the scale for each channel lane (at least 1).
    virtual HRESULT SetChannelCount(LONG channels) = 0;
    // Label size: 6 and more give characters about that many pixels high
    // (a font cell two pixels taller); smaller values keep the window's font.
    virtual HRESULT SetLabelStyle(LONG style) = 0;
    virtual HRESULT SetBackColor(OLE_COLOR colour) = 0;
    virtual HRESULT SetForeColor(OLE_COLOR colour) = 0;

    // Other names of the margin setters.
    virtual HRESULT SetTopMargin(LONG pixels) = 0;
    virtual HRESULT SetBottomMargin(LONG pixels) = 0;
    // Labels in dB relative to the maximum magnitude (the scale is
    // symmetric around 0, as for a waveform), instead of linear values.
    virtual HRESULT SetDecibelScale(VARIANT_BOOL on) = 0;

protected:
    ~IValueAxisCtrl() = default;
};

// A value axis's range in fractional values (a plot from -1 to 1, or over
// fractions of a decibel), and where its ticks fall, so that a plot beside
// it can draw its grid lines under the labels.
struct IValueAxisRange : IUnknown {
    static constexpr IID iid = MakeGuid("{4C1D7A93-2E6B-4F05-9A38-D5B20E71C6F4}");
    // Sets both ends at once (the LONG setters set whole values); refused
    // (E_INVALIDARG) unless minimum < maximum and both are finite.
    virtual HRESULT SetRange(double minimum, double maximum) = 0;
    // The ticks along one lane of `length` pixels, each as a fraction of the
    // scale (0 at the minimum end, 1 at the maximum): at most `capacity`
    // written, *count set to how many there are.
    virtual HRESULT GetTickFractions(LONG length, double* fractions, LONG capacity, LONG* count) = 0;

protected:
    ~IValueAxisRange() = default;
};
