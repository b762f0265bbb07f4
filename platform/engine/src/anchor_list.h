#pragma once
// The ordered marker list behind IAnchorCollection, and how edits move markers.
//
// Places handed out are ids from one process-wide counter, never reused, so a
// place of a removed marker (or of another collection) is simply not found.
#include <vector>

#include "engine/anchors.h"

namespace sv::engine {

class AnchorList {
public:
    ANCHORPOS Head() const { return entries_.empty() ? 0 : entries_.front().id; }
    // Null when the place is stale.
    IBaseAnchor* At(ANCHORPOS pos) const;
    // Next place, 0 after the last; -1 when pos is stale.
    ANCHORPOS Next(ANCHORPOS pos) const;
    HRESULT Add(IBaseAnchor* anchor);
    bool Remove(ANCHORPOS pos);
    void Clear() { entries_.clear(); }
    LONG Count(REFCLSID type) const;
    std::size_t Size() const { return entries_.size(); }
    // Copies (Clone) of every marker, in order.
    std::vector<CComPtr<IBaseAnchor>> CloneAll() const;
    // Replaces the content by these markers (held as they are).
    void Assign(const std::vector<CComPtr<IBaseAnchor>>& anchors);

    // Frames [start, end) were removed.
    void OnDelete(LONGLONG start, LONGLONG end);
    // `frames` frames were inserted before position.
    void OnInsert(LONGLONG position, LONGLONG frames);

private:
    // One reference to a marker. Kept apart from CComPtr so that the
    // vector's moves never go through its overloaded address-of.
    struct Entry {
        Entry(ANCHORPOS place, IBaseAnchor* a) : id(place), anchor(a) { anchor->AddRef(); }
        Entry(const Entry& o) : id(o.id), anchor(o.anchor) { anchor->AddRef(); }
        Entry& operator=(const Entry& o)
        {
            o.anchor->AddRef();
            anchor->Release();
            id = o.id;
            anchor = o.anchor;
            return *this;
        }
        ~Entry() { anchor->Release(); }
        ANCHORPOS id;
        IBaseAnchor* anchor;
    };
    std::size_t IndexOf(ANCHORPOS pos) const;
    std::vector<Entry> entries_;
};

} // namespace sv::engine
