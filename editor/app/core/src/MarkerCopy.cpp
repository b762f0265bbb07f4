/*
 * Copies markers between collections as clones, and the sampler note and fraction between objects
 * that both offer ISamplerInfo.
 */
#include "appcore/MarkerCopy.h"

#include "appcore/MarkerWalk.h"
#include "engine/audio_data.h"

std::size_t CopyMarkers(IAnchorCollection* from, IAnchorCollection* to)
{
    std::size_t added = 0;
    ForEachMarker(from, [&](const CComPtr<IBaseAnchor>& anchor, ANCHORPOS) {
        CComPtr<IBaseAnchor> copy;
        // A marker that fails to clone or to be added is skipped and not counted, so the result
        // can be lower than the number walked.
        if (SUCCEEDED(anchor->Clone(&copy)) && copy && SUCCEEDED(to->Add(copy, 0)))
            ++added;
    });
    return added;
}

void CopySamplerInfo(IUnknown* from, IUnknown* to)
{
    CComPtr<ISamplerInfo> source, target;
    if (!from || !to || FAILED(from->QueryInterface(IID_ISamplerInfo, source.AsVoidOut())) || !source ||
        FAILED(to->QueryInterface(IID_ISamplerInfo, target.AsVoidOut())) || !target)
        return;
    LONG note = 60;
    DWORD fraction = 0;
    // The target is written only after a successful read, so a failed one leaves it as it was.
    if (SUCCEEDED(source->GetSamplerInfo(&note, &fraction)))
        target->SetSamplerInfo(note, fraction);
}
