/*
 * Keeps a filter's markers in a vector sorted by position, under one mutex, and hands out places
 * instead of indexes. A caller walks the list from GetHeadPosition through GetNext, using GetAt
 * for each place, until it gets 0; places are numbered from 1, so 0 can mean the end. Each call
 * locks separately, so a walk sees changes made between its calls, while Snapshot copies the whole
 * list under one lock.
 */
#include "com/out_value.h"
#include "marker_list.h"

#include <algorithm>

namespace sv::filters {

std::ptrdiff_t CMarkerList::IndexOf(ANCHORPOS place) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].place == place) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

HRESULT CMarkerList::GetHeadPosition(ANCHORPOS* position)
{
    std::lock_guard lock(mutex_);
    return ReturnOut(position, entries_.empty() ? 0 : entries_.front().place);
}

HRESULT CMarkerList::GetAt(ANCHORPOS position, IBaseAnchor** anchor)
{
    if (!anchor) return E_POINTER;
    *anchor = nullptr;
    std::lock_guard lock(mutex_);
    auto i = IndexOf(position);
    if (i < 0) return E_INVALIDARG;
    return entries_[static_cast<std::size_t>(i)].anchor.CopyTo(anchor);
}

// Replaces the caller's place with its successor's, or 0 after the last entry. A removed place has
// no successor, so a caller that deletes while walking must call this before RemoveAt.
HRESULT CMarkerList::GetNext(ANCHORPOS* position)
{
    if (!position) return E_POINTER;
    std::lock_guard lock(mutex_);
    auto i = IndexOf(*position);
    if (i < 0) return E_INVALIDARG;
    auto next = static_cast<std::size_t>(i) + 1;
    *position = next < entries_.size() ? entries_[next].place : 0;
    return S_OK;
}

HRESULT CMarkerList::Add(IBaseAnchor* anchor, LONG flags)
{
    if (!anchor) return E_POINTER;
    if (flags != 0) return E_INVALIDARG;
    LONGLONG pos = 0;
    HRESULT hr = anchor->GetPosition(&pos);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.anchor.Get() == anchor) return E_INVALIDARG;
    // upper_bound puts a new marker behind those at the same position: adding 20 to 10, 20, 30
    // inserts at index 2.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), pos,
                               [](LONGLONG p, const Entry& e) { return p < e.position; });
    entries_.insert(at, Entry{nextPlace_++, pos, CComPtr<IBaseAnchor>(anchor)});
    return S_OK;
}

HRESULT CMarkerList::RemoveAt(ANCHORPOS position)
{
    std::lock_guard lock(mutex_);
    auto i = IndexOf(position);
    if (i < 0) return E_INVALIDARG;
    entries_.erase(entries_.begin() + i);
    return S_OK;
}

HRESULT CMarkerList::RemoveAll()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    return S_OK;
}

HRESULT CMarkerList::GetCount(REFCLSID type, LONG* count)
{
    if (!count) return E_POINTER;
    std::lock_guard lock(mutex_);
    LONG n = 0;
    for (const Entry& e : entries_) {
        if (type == GUID_NULL) {
            ++n;
            continue;
        }
        CLSID t{};
        if (SUCCEEDED(e.anchor->GetTypeId(&t)) && t == type) ++n;
    }
    *count = n;
    return S_OK;
}

std::vector<CComPtr<IBaseAnchor>> CMarkerList::Snapshot()
{
    std::lock_guard lock(mutex_);
    std::vector<CComPtr<IBaseAnchor>> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.anchor);
    return out;
}

} // namespace sv::filters
