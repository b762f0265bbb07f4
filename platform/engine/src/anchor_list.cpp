/*
 * Keeps markers ordered by frame position and moves them when audio frames are cut or inserted.
 * Add alone chooses a marker's slot, from the positions at that moment; a marker moved later
 * through its own SetPosition is not re-sorted. The two edit handlers shift positions without
 * swapping neighbours, so they leave the order alone. Lookups turn a place into an index by a
 * linear search.
 */
#include "anchor_list.h"

#include <algorithm>
#include <atomic>

namespace sv::engine {

namespace {
// Starts at 1 because 0 stands for the end of the list and -1 for a stale place.
std::atomic<ANCHORPOS> g_nextPlace{1};

LONGLONG PositionOf(IBaseAnchor* a)
{
    LONGLONG p = 0;
    a->GetPosition(&p);
    return p;
}
} // namespace

std::size_t AnchorList::IndexOf(ANCHORPOS pos) const
{
    if (pos <= 0) return entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == pos) return i;
    return entries_.size();
}

IBaseAnchor* AnchorList::At(ANCHORPOS pos) const
{
    std::size_t i = IndexOf(pos);
    return i < entries_.size() ? entries_[i].anchor : nullptr;
}

ANCHORPOS AnchorList::Next(ANCHORPOS pos) const
{
    std::size_t i = IndexOf(pos);
    if (i >= entries_.size()) return -1;
    return i + 1 < entries_.size() ? entries_[i + 1].id : 0;
}

HRESULT AnchorList::Add(IBaseAnchor* anchor)
{
    if (!anchor) return E_POINTER;
    for (const auto& e : entries_)
        if (e.anchor == anchor) return E_INVALIDARG;
    const LONGLONG p = PositionOf(anchor);
    // Stops at the first strictly later marker, so equal positions keep their order of adding: 20
    // added to 10, 20, 30 lands just before 30.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return PositionOf(e.anchor) > p; });
    entries_.insert(it, Entry(g_nextPlace.fetch_add(1), anchor));
    return S_OK;
}

bool AnchorList::Remove(ANCHORPOS pos)
{
    std::size_t i = IndexOf(pos);
    if (i >= entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

LONG AnchorList::Count(REFCLSID type) const
{
    LONG n = 0;
    for (const auto& e : entries_) {
        CLSID t{};
        e.anchor->GetTypeId(&t);
        if (type == GUID_NULL || t == type) ++n;
    }
    return n;
}

std::vector<CComPtr<IBaseAnchor>> AnchorList::CloneAll() const
{
    std::vector<CComPtr<IBaseAnchor>> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) {
        IBaseAnchor* raw = nullptr;
        if (SUCCEEDED(e.anchor->Clone(&raw)) && raw) out.push_back(CComPtr<IBaseAnchor>::Adopt(raw));
    }
    return out;
}

void AnchorList::Assign(const std::vector<CComPtr<IBaseAnchor>>& anchors)
{
    entries_.clear();
    // Add sorts the markers, gives them new places and skips null or repeated ones, its result
    // being ignored here.
    for (const auto& a : anchors) Add(a);
}

void AnchorList::OnDelete(LONGLONG start, LONGLONG end)
{
    if (end <= start) return;
    const LONGLONG cut = end - start;
    // With [100, 200) removed, 50 stays, 150 becomes 100 and 250 becomes 150; a region at 150 of
    // length 100 thus ends up at 100 with length 50.
    auto map = [&](LONGLONG x) { return x <= start ? x : (x >= end ? x - cut : start); };
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (auto& e : entries_) {
        const LONGLONG p = PositionOf(e.anchor);
        auto region = CComPtr<IBaseAnchor>(e.anchor).As<IRegionAnchor>();
        if (region) {
            LONGLONG len = 0;
            region->GetLength(&len);
            const LONGLONG a = map(p);
            const LONGLONG b = map(p + len);
            if (len > 0 && b == a) continue; // wholly inside the removed range
            e.anchor->SetPosition(a);
            region->SetLength(b - a);
        } else {
            if (p >= start && p < end) continue;
            e.anchor->SetPosition(map(p));
        }
        kept.push_back(e);
    }
    entries_ = std::move(kept);
}

void AnchorList::OnInsert(LONGLONG position, LONGLONG frames)
{
    if (frames <= 0) return;
    for (auto& e : entries_) {
        const LONGLONG p = PositionOf(e.anchor);
        // A marker exactly at the insertion point moves, while a region ending exactly there does
        // not grow.
        if (p >= position) {
            e.anchor->SetPosition(p + frames);
        } else if (auto region = CComPtr<IBaseAnchor>(e.anchor).As<IRegionAnchor>()) {
            LONGLONG len = 0;
            region->GetLength(&len);
            if (p + len > position) region->SetLength(len + frames);
        }
    }
}

} // namespace sv::engine
