/*
 * Carries sample blocks from the caller of DoProcess to the drawing code of a concrete analyzer.
 * DoProcess checks the array, hands its samples to Consume under the lock and then raises the
 * dirty flag. The timer of the window made by MakeWindow polls that flag and Animate. The paint
 * handler calls Paint without the lock, so a Paint that reads gathered data must lock for itself.
 */
#include "analyzer_base.h"

#include <wx/dcbuffer.h>

#include "control_window.h"
#include "win32/safearray.h"

namespace sv::controls {

namespace {
class AnalyzerWindow final : public wxWindow {
public:
    AnalyzerWindow(AnalyzerBase* a, wxWindow* parent, int id, const wxRect& r, std::atomic<bool>& dirty)
        : wxWindow(parent, id, r.GetPosition(), r.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          analyzer_(a), dirty_(dirty), timer_(this)
    {
        // wxAutoBufferedPaintDC needs this background style, set before the first paint.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            analyzer_->Paint(dc, GetClientSize());
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            const bool animated = analyzer_->Animate();
            // The exchange stands first so that it runs on each tick; behind the ||, an animated
            // tick would skip it and leave the flag set for one more repaint.
            if (dirty_.exchange(false) || animated)
                Refresh(false);
        });
        timer_.Start(33);
    }
    ~AnalyzerWindow() override { timer_.Stop(); }

private:
    AnalyzerBase* analyzer_;
    std::atomic<bool>& dirty_;
    wxTimer timer_;
};
} // namespace

HRESULT AnalyzerBase::DoProcess(LONGLONG position, SAFEARRAY* block)
{
    if (!block)
        return E_POINTER;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(block, &vt)) || vt != VT_R4 || SafeArrayGetDim(block) != 1)
        return DISP_E_BADVARTYPE;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(block, &data)))
        return E_FAIL;
    auto count = static_cast<std::size_t>(SafeArrayGetTotalCount(block));
    {
        std::lock_guard lock(mutex_);
        int ch = std::max(channels_, 1);
        // Drops an incomplete last frame, so Consume gets whole frames: 7 samples in stereo become
        // 6.
        count -= count % static_cast<std::size_t>(ch);
        Consume(position, std::span<const float>(static_cast<const float*>(data), count), ch);
        lastBlock_ = std::chrono::steady_clock::now();
    }
    SafeArrayUnaccessData(block);
    dirty_ = true;
    return S_OK;
}

bool AnalyzerBase::IdleLocked(std::chrono::steady_clock::time_point now) const
{
    using Clock = std::chrono::steady_clock;
    return now > lastBlock_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kIdleSeconds));
}

HRESULT AnalyzerBase::DoSetFormat(LONG rate, SHORT channels)
{
    if (rate <= 0 || channels <= 0 || channels > 32)
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    rate_ = rate;
    channels_ = channels;
    dirty_ = true;
    return S_OK;
}

HRESULT AnalyzerBase::MakeWindow(wxWindow* parent, int id, const wxRect& rect, IUnknown* self)
{
    if (HRESULT hr = CheckNewWindow(window_, parent); FAILED(hr))
        return hr;
    // The window's raw analyzer pointer and flag reference rely on the reference TieWindow holds
    // on self until the window is destroyed.
    TieWindow(self, new AnalyzerWindow(this, parent, id, rect, dirty_), window_);
    return S_OK;
}

void AnalyzerBase::Redraw() { RedrawWindow(window_); }

} // namespace sv::controls
