#pragma once
// CValueAxisCtrl: the value axis (CLSID_ValueAxisCtrl) and its window.
#include <string>

#include <wx/window.h>

#include "appui/window_control.h"
#include "controls/scales.h"
#include "scale_math.h"

namespace sv::controls {

class CValueAxisCtrl final : public CComObject<CValueAxisCtrl, IValueAxisCtrl, IValueAxisRange, IWindowControl> {
public:
    HRESULT SetCaption(BSTR caption) override;
    HRESULT GetMinimum(LONG* value) override;
    HRESULT SetMinimum(LONG value) override;
    HRESULT GetMaximum(LONG* value) override;
    HRESULT SetMaximum(LONG value) override;
    HRESULT SetHorizontal(LONG horizontal) override;
    HRESULT SetAxisStyle(LONG style) override;
    HRESULT SetMarginLeft(LONG pixels) override;
    HRESULT SetMarginTop(LONG pixels) override;
    HRESULT SetMarginRight(LONG pixels) override;
    HRESULT SetMarginBottom(LONG pixels) override;
    HRESULT SetLogarithmic(LONG on) override;
    HRESULT SetChannelCount(LONG channels) override;
    HRESULT SetLabelStyle(LONG style) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT SetForeColor(OLE_COLOR colour) override;
    HRESULT SetTopMargin(LONG pixels) override { return SetMarginTop(pixels); }
    HRESULT SetBottomMargin(LONG pixels) override { return SetMarginBottom(pixels); }
    HRESULT SetDecibelScale(VARIANT_BOOL on) override;
    HRESULT SetRange(double minimum, double maximum) override;
    HRESULT GetTickFractions(LONG length, double* fractions, LONG capacity, LONG* count) override;

    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }

    // The kind of scale drawn.
    AxisKind Kind() const;
    // Pixel spans of the lanes along the scale for a window size: one per
    // channel for a vertical axis, one for a horizontal axis. first is the
    // pixel of the maximum end (top, or right for horizontal), second of the
    // minimum end.
    std::vector<std::pair<int, int>> Lanes(wxSize size) const;
    // Ticks of one lane of `length` pixels (for tests).
    std::vector<AxisTick> Ticks(int length) const;
    void Paint(wxDC& dc, wxSize size);

private:
    void Redraw();

    LONG min_ = -100;
    LONG max_ = 100;
    double low_ = -100.0;  // the ends drawn (fractional when SetRange set them)
    double high_ = 100.0;
    bool horizontal_ = false;
    LONG style_ = 0;
    LONG marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
    bool log_ = false;
    bool decibel_ = false;
    LONG channels_ = 1;
    LONG labelStyle_ = 0;
    DWORD back_ = 0xFFEEE8;
    DWORD fore_ = 0xB49678;
    std::string caption_;
    wxWindow* window_ = nullptr;
};

} // namespace sv::controls
