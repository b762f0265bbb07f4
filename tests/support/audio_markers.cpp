/*
 * Sets, lists and copies the markers of any object that exposes an anchor collection. The public
 * helpers all reach that collection through CollectionOf, and CopyMarkers reads its source through
 * MarkerList.
 */
#include "testsupport/audio_markers.h"

#include <gtest/gtest.h>

#include "com/com.h"

namespace {

// Null for a null owner as well as for one without the interface, so callers test a single result.
CComPtr<IAnchorCollection> CollectionOf(IUnknown* owner)
{
    CComPtr<IAnchorCollection> markers;
    if (owner)
        owner->QueryInterface(IID_IAnchorCollection, markers.AsVoidOut());
    return markers;
}

} // namespace

void AddMarker(IUnknown* owner, const CLSID& kind, const char* name, LONGLONG positionFrames, LONGLONG lengthFrames)
{
    auto markers = CollectionOf(owner);
    ASSERT_TRUE(markers) << "the owner keeps no markers";
    CComPtr<IBaseAnchor> marker;
    ASSERT_EQ(S_OK, CoCreateInstance(kind, marker));
    CComBSTR text(name);
    marker->SetName(text);
    marker->SetPosition(positionFrames);
    // Marker kinds without a length do not answer this interface, and lengthFrames is then
    // ignored.
    if (auto region = marker.As<IRegionAnchor>())
        region->SetLength(lengthFrames);
    EXPECT_EQ(S_OK, markers->Add(marker, 0));
}

std::vector<CComPtr<IBaseAnchor>> MarkerList(IUnknown* owner)
{
    std::vector<CComPtr<IBaseAnchor>> out;
    auto markers = CollectionOf(owner);
    if (!markers)
        return out;
    ANCHORPOS pos = 0;
    markers->GetHeadPosition(&pos);
    // Position 0 means the end, so an empty collection skips the loop.
    while (pos) {
        CComPtr<IBaseAnchor> marker;
        markers->GetAt(pos, &marker);
        out.push_back(marker);
        markers->GetNext(&pos);
    }
    return out;
}

void CopyMarkers(IUnknown* from, IUnknown* to)
{
    auto target = CollectionOf(to);
    ASSERT_TRUE(target) << "the target keeps no markers";
    // MarkerList takes a snapshot first, so adding to the target cannot lengthen this loop.
    for (const auto& marker : MarkerList(from)) {
        CComPtr<IBaseAnchor> copy;
        marker->Clone(&copy);
        target->Add(copy, 0);
    }
}
