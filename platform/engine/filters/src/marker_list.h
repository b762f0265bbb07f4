#pragma once
// The marker collection a filter holds for its file: the markers read from
// it (import) or handed to it for writing (export). Same contract as the
// document's collection: ordered by position at the time of adding, places
// never reused, stale places answer E_INVALIDARG. Thread-safe.
#include <mutex>
#include <vector>

#include "engine/anchors.h"

namespace sv::filters {

class CMarkerList {
public:
    HRESULT GetHeadPosition(ANCHORPOS* position);
    HRESULT GetAt(ANCHORPOS position, IBaseAnchor** anchor);
    HRESULT GetNext(ANCHORPOS* position);
    HRESULT Add(IBaseAnchor* anchor, LONG flags);
    HRESULT RemoveAt(ANCHORPOS position);
    HRESULT RemoveAll();
    HRESULT GetCount(REFCLSID type, LONG* count);

    // The markers in order (new references).
    std::vector<CComPtr<IBaseAnchor>> Snapshot();

private:
    struct Entry {
        ANCHORPOS place;
        LONGLONG position;
        CComPtr<IBaseAnchor> anchor;
    };
    std::ptrdiff_t IndexOf(ANCHORPOS place) const;

    std::mutex mutex_;
    std::vector<Entry> entries_;
    ANCHORPOS nextPlace_ = 1;
};

// IAnchorCollection answered from a CMarkerList the object owns: a filter
// lists it among its interfaces in place of IAnchorCollection.
class CMarkerCollection : public IAnchorCollection {
public:
    HRESULT GetHeadPosition(ANCHORPOS* position) override { return markers_.GetHeadPosition(position); }
    HRESULT GetAt(ANCHORPOS position, IBaseAnchor** anchor) override { return markers_.GetAt(position, anchor); }
    HRESULT GetNext(ANCHORPOS* position) override { return markers_.GetNext(position); }
    HRESULT Add(IBaseAnchor* anchor, LONG flags) override { return markers_.Add(anchor, flags); }
    HRESULT RemoveAt(ANCHORPOS position) override { return markers_.RemoveAt(position); }
    HRESULT RemoveAll() override { return markers_.RemoveAll(); }
    HRESULT GetCount(REFCLSID type, LONG* count) override { return markers_.GetCount(type, count); }

protected:
    ~CMarkerCollection() = default;
    CMarkerList markers_;
};

} // namespace sv::filters
