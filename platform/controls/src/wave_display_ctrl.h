#pragma once
// CWaveDisplayCtrl: the wave display's object (CLSID_WaveDisplayCtrl) and
// its window. The object holds the state (WaveModel, options, the audio and
// the device); the window draws it and turns mouse, keys and wheel into
// changes of that state and into events.
#include <functional>
#include <utility>
#include <vector>

#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "appui/window_control.h"
#include "canvas.h"
#include "controls/wave_display.h"
#include "engine/audio_data.h"
#include "enginedevices/audio_devices.h"
#include "wave_model.h"
#include "wave_render.h"

namespace sv::controls {

class CWaveDisplayWindow;

class CWaveDisplayCtrl final : public CComObject<CWaveDisplayCtrl, IWaveDisplayCtrl, IWindowControl, IWaveDisplayLink> {
public:
    ~CWaveDisplayCtrl() override;

    // IWaveDisplayCtrl
    HRESULT GetCursor(LONGLONG* cursor) override;
    HRESULT SetCursor(LONGLONG cursor) override;
    HRESULT SetData(IUnknown* data) override;
    HRESULT GetLength(LONGLONG* length) override;
    HRESULT GetChannelMask(LONG* mask) override;
    HRESULT ZoomIn() override;
    HRESULT ZoomOut() override;
    HRESULT SetAllowChannelSelection(LONG allow) override;
    HRESULT SetEnableDragAndDrop(LONG enable) override;
    HRESULT GetSelectionStart(LONGLONG* start) override;
    HRESULT SetSelectionStart(LONGLONG start) override;
    HRESULT GetSelectionEnd(LONGLONG* end) override;
    HRESULT SetSelectionEnd(LONGLONG end) override;
    HRESULT GetViewStart(LONGLONG* start) override;
    HRESULT SetViewStart(LONGLONG start) override;
    HRESULT GetViewEnd(LONGLONG* end) override;
    HRESULT SetViewEnd(LONGLONG end) override;
    HRESULT GetMode(LONG* mode) override;
    HRESULT SetMode(LONG mode) override;
    HRESULT GetScrubbing(VARIANT_BOOL* on) override;
    HRESULT SetScrubbing(VARIANT_BOOL on) override;
    HRESULT SetChannelMask(LONG mask) override;
    HRESULT GetVerticalZoom(LONG* percent) override;
    HRESULT SetVerticalZoom(LONG percent) override;
    HRESULT Play(LONG range, LONG loop) override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT IsPlaying(VARIANT_BOOL* playing) override;
    HRESULT SetGridLineCount(LONG count) override;
    HRESULT SetPlayFromCursor(LONG on) override;
    HRESULT SetOutputDevice(IUnknown* device) override;
    HRESULT GetData(IUnknown** data) override;
    HRESULT Refresh() override;

    // IWindowControl
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override;

    // IWaveDisplayLink
    HRESULT GetViewRange(LONGLONG* start, LONGLONG* end) override;
    HRESULT GetSelection(LONGLONG* start, LONGLONG* end) override;
    HRESULT GetWindowHandle(void** window) override;

    // Inside the library: observers of view, cursor and selection changes
    // (the linked rulers). key identifies the observer for removal.
    void AddObserver(const void* key, std::function<void()> onChange);
    void RemoveObserver(const void* key);

    // State used by the window.
    WaveModel& Model() { return model_; }
    IAudioData* Data() const { return data_; }
    int Channels() const { return channels_; }
    LONG SampleRate() const { return rate_; }
    std::uint32_t ChannelMask() const { return mask_; }
    std::uint32_t AllChannels() const { return channels_ >= 32 ? 0xFFFFFFFFu : ((1u << channels_) - 1u); }
    bool AllowChannelSelection() const { return allowChannels_; }
    bool DragAndDropEnabled() const { return dragDrop_; }
    LONG Mode() const { return mode_; }
    bool Scrubbing() const { return scrubbing_; }
    LONG VerticalZoom() const { return vzoom_; }
    LONG GridLines() const { return grid_; }
    IAudioOutputDevice* Device() const { return device_; }
    bool PlayingNow() const { return playing_ && !paused_; }

    // Changes made for the user: raise the "replaced" event when the value
    // changed, then the "changed" one.
    void UserSetSelection(FrameRange before, std::int64_t a, std::int64_t b, std::uint32_t mask);
    void UserSetView(FrameRange before, std::int64_t a, std::int64_t b);
    void UserScroll(std::int64_t delta);
    void UserZoom(bool in, std::int64_t anchor);
    void SetMaskQuiet(std::uint32_t mask) { mask_ = mask & AllChannels(); }
    // Plays a short stretch from a frame (scrubbing).
    void Scrub(std::int64_t frame);
    // Follows the device while playing and watches the content's length.
    void Tick();
    // Raises event 6 on this display for audio dropped from `source`.
    void AcceptDrop(CWaveDisplayCtrl* source, std::int64_t frame, bool mix);

    void FireSelectionChanged();
    void FireViewChanged();
    void Fire(int dispid, std::vector<CComVariant> args = {});
    void Changed(); // repaint and tell the observers
    void OnWindowDestroyed();

private:
    friend class CComObject<CWaveDisplayCtrl, IWaveDisplayCtrl, IWindowControl, IWaveDisplayLink>;
    CWaveDisplayCtrl() = default;
    void ReadFormat();
    void StopPlayback(bool keepCursor);
    // Raises a "replaced" event carrying the range as it was.
    void FireReplaced(int dispid, FrameRange before);
    // Moves one edge of the selection or the view for the host; the
    // "changed" event and the repaint follow only when the range moved.
    HRESULT HostMoveEdge(const FrameRange& (WaveModel::*range)() const,
                         void (WaveModel::*move)(std::int64_t), std::int64_t frame);

    WaveModel model_;
    CComPtr<IAudioData> data_;
    CComPtr<IAudioOutputDevice> device_;
    int channels_ = 0;
    LONG rate_ = 0;
    std::uint32_t mask_ = 0;
    bool allowChannels_ = true;
    bool dragDrop_ = true;
    LONG mode_ = WDM_SELECT;
    bool scrubbing_ = false;
    LONG vzoom_ = 100;
    LONG grid_ = 0;
    bool playFromCursor_ = false;
    bool playing_ = false;
    bool paused_ = false;
    std::int64_t playStart_ = 0;
    wxWindow* window_ = nullptr;
    std::vector<std::pair<const void*, std::function<void()>>> observers_;
};

// The window of a wave display.
class CWaveDisplayWindow final : public wxWindow {
public:
    CWaveDisplayWindow(CWaveDisplayCtrl* ctrl, wxWindow* parent, int id, const wxRect& rect);
    ~CWaveDisplayWindow() override;

    // Draws the current state into the canvas (the paint handler shows it).
    void RenderTo(Canvas& canvas, int width, int height);
    // Height of the wave area (client height less the scroll bar when shown).
    int WaveHeight() const;
    void UpdateScrollBar();
    void StartTimer(int ms);

    // Mouse and key handling; public so tests can drive them directly.
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnRightDown(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);

    static CWaveDisplayWindow* FromWindow(wxWindow* w);

private:
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnScroll(wxScrollEvent& e);
    void OnTimer(wxTimerEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    std::uint32_t MaskForRows(int y0, int y1) const;
    void EndDrag();
    // A selection dropped outside the wave displays: a copy to the audio
    // drop target under the pointer (controls/audio_drop.h).
    void HandOverSelection(wxWindow* under, wxPoint screen);

    enum class Drag { None, Select, Zoom, Scrub, MaybeMove, Move };
    CWaveDisplayCtrl* ctrl_;
    wxScrollBar* scroll_ = nullptr;
    wxTimer timer_;
    Canvas canvas_;
    WaveRenderer renderer_;
    Drag drag_ = Drag::None;
    std::int64_t anchor_ = 0;
    int downX_ = 0;
    int downY_ = 0;
    int zoomX_ = 0;
    FrameRange selBefore_;
    std::uint32_t maskBefore_ = 0;
};

} // namespace sv::controls
