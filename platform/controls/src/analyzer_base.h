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
#include <string>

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

// The object every analyzer display is: IAnalyzer (first, so it is the
// object's identity), the interfaces of its own (Extra), the readout and a
// window of its own, with a fixed preferred size in pixels. A display that
// keeps state per format forgets it in ResetLocked.
template <class Derived, class... Extra>
class AnalyzerControl : public CComObject<Derived, IAnalyzer, Extra..., IAnalyzerReadout, IWindowControl>,
                        public AnalyzerBase {
public:
    HRESULT Process(LONGLONG position, SAFEARRAY* block) override { return DoProcess(position, block); }
    HRESULT SetFormat(LONG rate, SHORT channels) override
    {
        HRESULT hr = DoSetFormat(rate, channels);
        if (SUCCEEDED(hr)) {
            std::lock_guard lock(mutex_);
            ResetLocked(channels);
        }
        return hr;
    }
    HRESULT GetPreferredSize(LONG* cx, LONG* cy) override
    {
        if (!cx || !cy)
            return E_POINTER;
        *cx = preferredWidth_;
        *cy = preferredHeight_;
        return S_OK;
    }
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override
    {
        return MakeWindow(parent, id, rect, static_cast<IAnalyzer*>(this));
    }
    wxWindow* GetControlWindow() override { return window_; }
    // IAnalyzerReadout
    HRESULT GetReading(LONG channel, LONG kind, double* value) override
    {
        if (!value)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        return ReadingLocked(channel, kind, value);
    }
    HRESULT GetText(BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        *text = SysAllocString(TextLocked());
        return S_OK;
    }

protected:
    AnalyzerControl(LONG preferredWidth, LONG preferredHeight)
        : preferredWidth_(preferredWidth), preferredHeight_(preferredHeight)
    {
    }
    // Forgets what was gathered in the old format; under the lock.
    virtual void ResetLocked(int channels) {}
    // A reading of the display (E_INVALIDARG for a channel or kind it does
    // not give); under the lock.
    virtual HRESULT ReadingLocked(LONG channel, LONG kind, double* value) { return E_INVALIDARG; }
    // What the display shows in words (empty: nothing); under the lock.
    virtual std::string TextLocked() const { return {}; }

private:
    LONG preferredWidth_;
    LONG preferredHeight_;
};

} // namespace sv::controls
