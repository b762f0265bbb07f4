#pragma once
// What the analyzer displays share: the format, the block hand-over from the
// device's thread and a window that redraws about 30 times a second when
// something new came in.
//
// Process runs on the device's thread: it copies what the analyzer needs
// under the analyzer's lock and sets a flag. The window's timer, on the
// user-interface thread, repaints when the flag is set or when the analyzer
// asks for it (Animate), so the device thread never touches a window.
#include <atomic>
#include <chrono>
#include <mutex>
#include <span>

#include <wx/timer.h>
#include <wx/window.h>

#include "appui/window_control.h"
#include "controls/analyzers.h"

namespace sv::controls {

class AnalyzerBase {
public:
    virtual ~AnalyzerBase() = default;
    // Called by Process with the block's samples (interleaved) under the lock.
    virtual void Consume(std::int64_t position, std::span<const float> samples, int channels) = 0;
    virtual void Paint(wxDC& dc, wxSize size) = 0;
    // Called by the window's timer on the user-interface thread about 30
    // times a second, also when no block came: a display that changes by
    // itself (levels falling back once playback stops) does it here and
    // answers true to be redrawn.
    virtual bool Animate() { return false; }

    HRESULT DoProcess(LONGLONG position, SAFEARRAY* block);
    HRESULT DoSetFormat(LONG rate, SHORT channels);
    HRESULT MakeWindow(wxWindow* parent, int id, const wxRect& rect, IUnknown* self);
    wxWindow* Window() const { return window_; }
    void OnWindowDestroyed() {}
    void Redraw();

protected:
    // Once no block has come for this long, playback has stopped or paused
    // and a display lets what it shows fall back (Animate).
    static constexpr double kIdleSeconds = 0.1;
    // Whether no block has come for kIdleSeconds; under the lock.
    bool IdleLocked(std::chrono::steady_clock::time_point now) const;
    // When the last block came (set by DoProcess under the lock).
    std::chrono::steady_clock::time_point lastBlock_{};

    std::mutex mutex_;
    LONG rate_ = 44100;
    int channels_ = 2;
    std::atomic<bool> dirty_{false};
    DWORD back_ = 0x202020;
    DWORD fore_ = 0x40E060;
    wxWindow* window_ = nullptr;
};

} // namespace sv::controls
