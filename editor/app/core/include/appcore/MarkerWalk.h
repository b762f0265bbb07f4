#pragma once
// Walking an engine marker collection from its head: the one loop every
// reader of a document's, a filter's or a clip's markers shares, and the
// list of regions most of them want.
#include <cstdint>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "engine/anchors.h"

// Calls visit(anchor, place) for each marker of `markers` in the
// collection's order (timeline order for a document's audio), with the
// place GetAt read it from. A marker that cannot be read is passed over; the
// walk ends where the collection cannot step on. `visit` must not add or
// remove markers, nor run anything that may (an event loop): collect first
// and act afterwards. Nothing for null.
template <class Visit>
void ForEachMarker(IAnchorCollection* markers, Visit&& visit)
{
    ANCHORPOS place = 0;
    if (!markers || FAILED(markers->GetHeadPosition(&place)))
        return;
    while (place) {
        CComPtr<IBaseAnchor> anchor;
        if (SUCCEEDED(markers->GetAt(place, &anchor)) && anchor)
            visit(anchor, place);
        if (FAILED(markers->GetNext(&place)))
            break;
    }
}

// A region marker as it stood when listed: frames from the audio's start,
// its name (UTF-8) and its kind (CLSID_RegionAnchor, or a kind of region
// such as a sampler loop).
struct CRegionInfo {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::string name;
    CLSID type{};
};

// Every marker of `markers` that is a region (answers IRegionAnchor), in the
// collection's order; empty for null.
std::vector<CRegionInfo> ListRegions(IAnchorCollection* markers);
