#pragma once
// The wave display: the waveform of an audio object in one lane per channel,
// with selection, visible range (zoom), play cursor and playback.
//
// Positions are 64-bit frame indices. Events reach the host as CControlEvent
// (appui/window_control.h) with the control's window id; 64-bit positions
// travel as two VT_UI4 arguments, high half first.
//
//   1 SelectionChanged  (start, end)  the selection now shown
//   2 SelectionReplaced (start, end)  a user action replaced this selection
//   3 ViewChanged       (start, end)  the visible range now shown
//   4 ViewReplaced      (start, end)  a user action replaced this visible range
//   5 ContextMenuRequested ()         right click inside the display
//   6 AudioDropped      (object, extra, channel mask VT_I4, mode VT_I2, object VT_UNKNOWN)
//        audio dragged from another display (or this one) was dropped here.
//        "object" is the new audio object's address as a 64-bit value (two
//        VT_UI4, high half first); "extra" is the drop position in frames.
//        The last argument holds a reference to the same object, so a host
//        may keep it safely. mode 3 = mix (Ctrl held at the drop), else 1.
//   7 ContentChanged    ()            the audio's length or format changed
//
// Events 2 and 4 are raised only for what the user does (mouse, keys, wheel,
// ZoomIn/ZoomOut); the setters below raise 1 and 3 when the value changes.
#include "com/unknown.h"
#include "controls/control_ids.h"
#include "win32/types.h"

enum WaveDisplayEvent : int {
    WDE_SELECTION_CHANGED = 1,
    WDE_SELECTION_REPLACED = 2,
    WDE_VIEW_CHANGED = 3,
    WDE_VIEW_REPLACED = 4,
    WDE_CONTEXT_MENU = 5,
    WDE_AUDIO_DROPPED = 6,
    WDE_CONTENT_CHANGED = 7,
};

// Modes of SetMode.
inline constexpr LONG WDM_SELECT = 0;
inline constexpr LONG WDM_ZOOM = 1;
// Mode of event 6.
inline constexpr SHORT WDD_PASTE = 1;
inline constexpr SHORT WDD_MIX = 3;

// What the ruler learns from the display it is linked to.
struct IWaveDisplayLink : IUnknown {
    static constexpr IID iid = MakeGuid("{3B067DA1-3AFB-4001-A2B3-5CD064FEF810}");
    virtual HRESULT GetViewRange(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT GetCursor(LONGLONG* cursor) = 0;
    virtual HRESULT GetSelection(LONGLONG* start, LONGLONG* end) = 0;
    // The display's window, null before it is created (for a ruler that
    // wants to follow it on screen).
    virtual HRESULT GetWindowHandle(void** window) = 0;

protected:
    ~IWaveDisplayLink() = default;
};

struct IWaveDisplayCtrl : IUnknown {
    static constexpr IID iid = MakeGuid("{7D23AF39-E616-4E55-9BE3-48F8F389D32B}");

    // Play cursor; SetCursor clamps into [0, length] and moves a running
    // playback there.
    virtual HRESULT GetCursor(LONGLONG* cursor) = 0;
    virtual HRESULT SetCursor(LONGLONG cursor) = 0;
    // The audio object to show (IAudioData; null shows nothing). The display
    // holds one reference. Resets selection, cursor and channel mask and
    // shows the whole recording.
    virtual HRESULT SetData(IUnknown* data) = 0;
    // Length in frames, 0 without data.
    virtual HRESULT GetLength(LONGLONG* length) = 0;
    // Bit per selected channel (bit 0 = first channel).
    virtual HRESULT GetChannelMask(LONG* mask) = 0;
    // Halves (ZoomIn) or doubles (ZoomOut) the visible length around the
    // cursor when it is visible, else around the middle of the view. The
    // visible length never falls below kMinVisibleFrames nor exceeds the
    // length. Raise 4 then 3.
    virtual HRESULT ZoomIn() = 0;
    virtual HRESULT ZoomOut() = 0;
    // Option values are passed as the host stores them (non-zero = on).
    virtual HRESULT SetAllowChannelSelection(LONG allow) = 0;
    virtual HRESULT SetEnableDragAndDrop(LONG enable) = 0;

    // Selection; a start after the end pulls the end along (and the
    // reverse), both are clamped into [0, length].
    virtual HRESULT GetSelectionStart(LONGLONG* start) = 0;
    virtual HRESULT SetSelectionStart(LONGLONG start) = 0;
    virtual HRESULT GetSelectionEnd(LONGLONG* end) = 0;
    virtual HRESULT SetSelectionEnd(LONGLONG end) = 0;
    // Visible range, same rules as the selection; a range shorter than
    // kMinVisibleFrames is widened where the recording allows.
    virtual HRESULT GetViewStart(LONGLONG* start) = 0;
    virtual HRESULT SetViewStart(LONGLONG start) = 0;
    virtual HRESULT GetViewEnd(LONGLONG* end) = 0;
    virtual HRESULT SetViewEnd(LONGLONG end) = 0;
    // WDM_SELECT or WDM_ZOOM (dragging then zooms into the dragged range,
    // a click zooms in, a right click zooms out).
    virtual HRESULT GetMode(LONG* mode) = 0;
    virtual HRESULT SetMode(LONG mode) = 0;
    // Scrubbing: dragging plays the audio under the mouse.
    virtual HRESULT GetScrubbing(VARIANT_BOOL* on) = 0;
    virtual HRESULT SetScrubbing(VARIANT_BOOL on) = 0;
    virtual HRESULT SetChannelMask(LONG mask) = 0;
    // Vertical zoom in percent (100 = full scale fills the lane), 1 .. 100000.
    virtual HRESULT GetVerticalZoom(LONG* percent) = 0;
    virtual HRESULT SetVerticalZoom(LONG percent) = 0;
    // Plays through the output device (SetOutputDevice): with range non-zero
    // the selection (from the cursor when play-from-cursor is on and the
    // cursor lies inside it; an empty selection plays from its start to the
    // end), else the whole recording (from the cursor with play-from-cursor).
    // The cursor follows the playback. E_UNEXPECTED without data or device.
    virtual HRESULT Play(LONG range, LONG loop) = 0;
    virtual HRESULT Pause() = 0;
    // Stops; the cursor stays where playback was.
    virtual HRESULT Stop() = 0;
    virtual HRESULT IsPlaying(VARIANT_BOOL* playing) = 0;
    // Lines across the selection dividing it into n parts (0 = none).
    virtual HRESULT SetGridLineCount(LONG count) = 0;
    virtual HRESULT SetPlayFromCursor(LONG on) = 0;

    // Operations beyond the ones the editor names.
    // The playback device (IAudioOutputDevice) Play uses; one reference held.
    virtual HRESULT SetOutputDevice(IUnknown* device) = 0;
    // The audio object shown (a new reference, null when none).
    virtual HRESULT GetData(IUnknown** data) = 0;
    // Redraws from the audio object (after its content changed).
    virtual HRESULT Refresh() = 0;

protected:
    ~IWaveDisplayCtrl() = default;
};

// Smallest visible length the display zooms to.
inline constexpr LONGLONG kMinVisibleFrames = 10;
