/*
 * Declares a COM control that holds a frame range, a time scale and colours, and draws them as a
 * ruler in a window it creates on request. The range comes from the view setters or from a linked
 * wave display, whichever wrote last. Painting reads the stored state and asks Ticks for the tick
 * positions.
 */
#pragma once
// CTimeRulerCtrl: the time ruler (CLSID_TimeRulerCtrl) and its window.
#include <wx/window.h>

#include "appui/window_control.h"
#include "controls/scales.h"
#include "engine/anchors.h"
#include "scale_math.h"

namespace sv::controls {

class CWaveDisplayCtrl;

class CTimeRulerCtrl final : public CComObject<CTimeRulerCtrl, ITimeRulerCtrl, IWindowControl> {
public:
    ~CTimeRulerCtrl() override;
    HRESULT SetViewStart(LONGLONG start) override;
    HRESULT SetViewEnd(LONGLONG end) override;
    HRESULT SetRulerOption(LONG option) override;
    HRESULT SetSampleRate(LONG rate) override;
    HRESULT SetBackColor(OLE_COLOR colour) override;
    HRESULT SetForeColor(OLE_COLOR colour) override;
    HRESULT SetBeatsPerBar(LONG beats) override;
    HRESULT SetSamplesPerBeat(LONGLONG frames) override;
    HRESULT SetTimeFormat(LONG format) override;
    HRESULT SetAnchors(IUnknown* anchors) override;
    HRESULT LinkWaveDisplay(IUnknown* link) override;
    HRESULT GetViewStart(LONGLONG* start) override;
    HRESULT GetViewEnd(LONGLONG* end) override;

    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }

    // The ticks the window draws at a width (for tests).
    std::vector<RulerTick> Ticks(int width) const;
    void Paint(wxDC& dc, wxSize size);

private:
    void Redraw();
    void PullFromLink();

    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    TimeScale scale_;
    // 0 draws the ticks along the bottom edge; other values draw them along the top.
    LONG option_ = 0;
    DWORD back_ = 0xFFEEE8;
    DWORD fore_ = 0xB49678;
    CComPtr<IAnchorCollection> anchors_;
    // Keeps the linked display alive; linked_ relies on this reference.
    CComPtr<IWaveDisplayLink> link_;
    // The same object as link_ when that is a CWaveDisplayCtrl, else null; used to add and remove
    // the observer.
    CWaveDisplayCtrl* linked_ = nullptr;
    wxWindow* window_ = nullptr;
};

} // namespace sv::controls
