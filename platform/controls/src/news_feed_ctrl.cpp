/*
 * Fetches a feed in the background and shows one of its channels as a list of clickable items.
 * Load starts a worker that fetches and parses, and the result is queued to Deliver, which
 * replaces channels_ and fires event 2. Shown then filters the current channel, and item counts,
 * item indexes and Paint all go through it. Paint also records a rectangle for each item drawn;
 * ItemAt searches these for the mouse handlers, and ClickItem fires event 1 with the item's data.
 */
#include "news_feed_ctrl.h"

#include <wx/app.h>

#include "control_window.h"
#include "com/out_value.h"

namespace sv::controls {

CNewsFeedCtrl::CNewsFeedCtrl() : shared_(std::make_shared<Shared>()) { shared_->owner = this; }

CNewsFeedCtrl::~CNewsFeedCtrl()
{
    // The flag must be set before the join, because the running transfer stops early only when it
    // sees it. The worker merely queues its result and never waits for this thread, so the join
    // cannot deadlock on it.
    shared_->cancel = true;
    shared_->owner = nullptr;
    if (worker_.joinable())
        worker_.join();
}

HRESULT CNewsFeedCtrl::CreateControlWindow(wxWindow* parent, int id, const wxRect& rect)
{
    if (HRESULT hr = CheckNewWindow(window_, parent); FAILED(hr))
        return hr;
    wxWindow* window = NewPaintedWindow(this, parent, id, rect);
    // Both handlers rely on the rectangles of the last Paint; before the first one no point hits
    // an item.
    window->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        int i = ItemAt(e.GetPosition());
        if (i >= 0)
            ClickItem(i);
    });
    window->Bind(wxEVT_MOTION, [this, window](wxMouseEvent& e) {
        window->SetCursor(wxCursor(ItemAt(e.GetPosition()) >= 0 ? wxCURSOR_HAND : wxCURSOR_ARROW));
    });
    TieWindow(this, window, window_);
    return S_OK;
}

void CNewsFeedCtrl::Redraw() { RedrawWindow(window_); }

HRESULT CNewsFeedCtrl::Load(BSTR url)
{
    // A load in progress is given up; its result never arrives.
    shared_->cancel = true;
    shared_->owner = nullptr;
    if (worker_.joinable())
        worker_.join();
    // Each load gets its own Shared. A result still queued from the load before refers to the old
    // one and so cannot reach the new list.
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    // Cleared right away, so the panel is empty while the new feed loads.
    channels_.clear();
    current_ = 0;
    Redraw();
    // The address and the limits are copied for the worker, which runs on after this call returns.
    // A later SetLimits does not affect a load already started.
    std::string address = BstrToUtf8(url);
    std::weak_ptr<Shared> weak = shared_;
    std::shared_ptr<Shared> mine = shared_;
    FetchLimits limits = limits_;
    // The strong reference keeps the cancel flag alive during the fetch; the weak one is what
    // travels with the queued result.
    worker_ = std::thread([address, limits, weak, mine]() mutable {
        std::string body;
        std::vector<FeedChannel> channels;
        // A failed fetch leaves the list empty but is delivered all the same, so event 2 then
        // reports 0 channels.
        if (FetchUrl(address, limits, mine->cancel, body))
            channels = ParseRss(body);
        // Given up before queueing, so that from here on the worker no longer keeps Shared alive.
        mine.reset();
        if (!wxTheApp)
            return;
        wxTheApp->CallAfter([weak, channels = std::move(channels)]() mutable {
            if (auto s = weak.lock())
                if (s->owner && !s->cancel)
                    s->owner->Deliver(std::move(channels));
        });
    });
    // Success means that the load has started, not that a feed has arrived.
    return S_OK;
}

void CNewsFeedCtrl::Deliver(std::vector<FeedChannel> channels)
{
    channels_ = std::move(channels);
    current_ = 0;
    Redraw();
    // Fired after the new list is in place. The count travels as a SHORT and is therefore capped
    // at 32767.
    if (window_)
        FireControlEvent(window_, 2, {CComVariant(static_cast<SHORT>(std::min<std::size_t>(channels_.size(), 0x7FFF)))});
}

HRESULT CNewsFeedCtrl::GetChannelCount(LONG* count)
{
    return ReturnOut(count, static_cast<LONG>(channels_.size()));
}

HRESULT CNewsFeedCtrl::GetChannelName(LONG index, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // The result was set to null before this check, so a refused index leaves no stale pointer
    // with the caller.
    if (index < 0 || static_cast<std::size_t>(index) >= channels_.size())
        return E_INVALIDARG;
    *name = SysAllocString(channels_[static_cast<std::size_t>(index)].title);
    return S_OK;
}

HRESULT CNewsFeedCtrl::GetCurrentChannel(LONG* index)
{
    return ReturnOut(index, current_);
}

HRESULT CNewsFeedCtrl::SetCurrentChannel(LONG index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= channels_.size())
        return E_INVALIDARG;
    return StoreAndRedraw(current_, index, window_);
}

HRESULT CNewsFeedCtrl::SetMinimumBuild(LONG build)
{
    return StoreAndRedraw(minimumBuild_, build, window_);
}

// The pointers refer into channels_ and are valid only until Load or Deliver changes it, so the
// list is built anew for each use.
std::vector<const FeedItem*> CNewsFeedCtrl::Shown() const
{
    std::vector<const FeedItem*> items;
    if (current_ < 0 || static_cast<std::size_t>(current_) >= channels_.size())
        return items;
    // With a minimum of 120, updates 120 and below are hidden and 121 is shown. Other kinds are
    // shown whatever their build.
    for (const FeedItem& it : channels_[static_cast<std::size_t>(current_)].items) {
        // Updates the program already has (or was told to skip) are left out.
        if (it.kind == "Update" && it.build <= minimumBuild_)
            continue;
        items.push_back(&it);
    }
    return items;
}

HRESULT CNewsFeedCtrl::GetItemCount(LONG* count)
{
    return ReturnOut(count, static_cast<LONG>(Shown().size()));
}

// The index counts shown items only, so raising the minimum build can shift it. Without a window a
// valid index succeeds but no event is fired.
HRESULT CNewsFeedCtrl::ClickItem(LONG index)
{
    auto items = Shown();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return E_INVALIDARG;
    const FeedItem* it = items[static_cast<std::size_t>(index)];
    if (window_)
        FireControlEvent(window_, 1,
                         {CComVariant(std::string_view(it->link)), CComVariant(std::string_view(it->kind)),
                          CComVariant(static_cast<LONG>(it->build)), CComVariant(std::string_view(it->sha256))});
    return S_OK;
}

int CNewsFeedCtrl::ItemAt(wxPoint p) const
{
    // Paint adds rectangles in the order of Shown, so a position here is also a valid index for
    // ClickItem.
    for (std::size_t i = 0; i < itemRects_.size(); ++i)
        if (itemRects_[i].Contains(p))
            return static_cast<int>(i);
    return -1;
}

void CNewsFeedCtrl::Paint(wxDC& dc, wxSize size)
{
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    itemRects_.clear();
    int y = 4;
    wxFont base = window_ ? window_->GetFont() : *wxNORMAL_FONT;
    wxFont link = base.Underlined();
    for (const FeedItem* it : Shown()) {
        // Items below the edge get no rectangle and cannot be hit by the mouse, though ClickItem
        // still accepts their index.
        if (y >= size.y)
            break;
        dc.SetFont(link);
        dc.SetTextForeground(it->kind == "Update" ? wxColour(0, 110, 40) : wxColour(20, 60, 170));
        wxString title = wxString::FromUTF8(it->title.empty() ? it->link : it->title);
        wxSize ts = dc.GetTextExtent(title);
        dc.DrawText(title, 6, y);
        int top = y;
        y += ts.y + 1;
        if (!it->description.empty()) {
            dc.SetFont(base);
            dc.SetTextForeground(wxColour(70, 70, 70));
            wxString d = wxString::FromUTF8(it->description);
            // A text of 200 characters becomes 157 plus three dots, 160 in all.
            if (d.length() > 160)
                d = d.Left(157) + "...";
            dc.DrawText(d, 12, y);
            y += dc.GetTextExtent(d).y;
        }
        // The whole width counts as the item, including its description but not the gap of 6 that
        // follows.
        itemRects_.emplace_back(0, top, size.x, y - top);
        y += 6;
    }
}

} // namespace sv::controls
