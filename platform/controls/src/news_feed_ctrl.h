#pragma once
// CNewsFeedCtrl: the news panel (CLSID_NewsFeedCtrl). Load runs the fetch on
// a worker thread; the result comes back to the user-interface thread as a
// queued call that holds only a weak reference, so a panel destroyed in
// the meantime is never touched. The destructor cancels and joins the
// worker.
#include <atomic>
#include <memory>
#include <thread>

#include <wx/window.h>

#include "appui/window_control.h"
#include "controls/news_feed.h"
#include "rss_feed.h"

namespace sv::controls {

class CNewsFeedCtrl final : public CComObject<CNewsFeedCtrl, INewsFeedCtrl, IWindowControl> {
public:
    CNewsFeedCtrl();
    ~CNewsFeedCtrl() override;
    HRESULT Load(BSTR url) override;
    HRESULT GetChannelCount(LONG* count) override;
    HRESULT GetChannelName(LONG index, BSTR* name) override;
    HRESULT GetCurrentChannel(LONG* index) override;
    HRESULT SetCurrentChannel(LONG index) override;
    HRESULT SetMinimumBuild(LONG build) override;
    HRESULT GetItemCount(LONG* count) override;
    HRESULT ClickItem(LONG index) override;
    HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) override;
    wxWindow* GetControlWindow() override { return window_; }

    // Time-out and size limit of the next Load (tests use small ones).
    void SetLimits(const FetchLimits& limits) { limits_ = limits; }
    void Paint(wxDC& dc, wxSize size);
    // The shown item under a point, -1 for none.
    int ItemAt(wxPoint p) const;

private:
    struct Shared {
        std::atomic<bool> cancel{false};
        CNewsFeedCtrl* owner = nullptr; // cleared by the destructor (UI thread)
    };
    void Deliver(std::vector<FeedChannel> channels);
    std::vector<const FeedItem*> Shown() const;
    void Redraw();

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    FetchLimits limits_;
    std::vector<FeedChannel> channels_;
    LONG current_ = 0;
    LONG minimumBuild_ = 0;
    std::vector<wxRect> itemRects_;
    wxWindow* window_ = nullptr;
};

} // namespace sv::controls
