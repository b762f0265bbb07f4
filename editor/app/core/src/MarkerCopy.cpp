#include "appcore/MarkerCopy.h"

#include "com/unknown.h"

std::size_t CopyMarkers(IAnchorCollection* from, IAnchorCollection* to)
{
    std::size_t added = 0;
    ANCHORPOS pos = 0;
    from->GetHeadPosition(&pos);
    while (pos) {
        CComPtr<IBaseAnchor> anchor, copy;
        if (SUCCEEDED(from->GetAt(pos, &anchor)) && anchor && SUCCEEDED(anchor->Clone(&copy)) && copy &&
            SUCCEEDED(to->Add(copy, 0)))
            ++added;
        if (FAILED(from->GetNext(&pos)))
            break;
    }
    return added;
}
