/*
 * Collects the markers that are regions into plain records, in the order ForEachMarker visits
 * them; a marker without IRegionAnchor is left out.
 */
#include "appcore/MarkerWalk.h"

#include "win32/bstr.h"

std::vector<CRegionInfo> ListRegions(IAnchorCollection* markers)
{
    std::vector<CRegionInfo> regions;
    ForEachMarker(markers, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS) {
        auto region = anchor.As<IRegionAnchor>();
        if (!region)
            return;
        CRegionInfo info;
        // Zero remains when a getter leaves its output untouched.
        LONGLONG start = 0, length = 0;
        region->GetPosition(&start);
        region->GetLength(&length);
        info.start = start;
        info.length = length;
        CComBSTR name;
        region->GetName(&name);
        info.name = name.ToUtf8();
        region->GetTypeId(&info.type);
        regions.push_back(std::move(info));
    });
    return regions;
}
