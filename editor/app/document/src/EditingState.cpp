/*
 * Wraps a private copy of the source audio in a new editing state; a null source, failed object
 * creation or failed clone yields null instead.
 */
#include "appdoc/EditingState.h"

#include "appdoc/DocumentServices.h"

std::unique_ptr<CEditingState> CEditingState::Make(const std::string& name, IAudioData* source)
{
    if (!source)
        return nullptr;
    CComPtr<IAudioData> snapshot;
    if (FAILED(CreateDocumentObject(CLSID_AudioData, snapshot)) || !snapshot)
        return nullptr;
    if (FAILED(source->CloneTo(snapshot)))
        return nullptr;
    return std::unique_ptr<CEditingState>(new CEditingState(name, std::move(snapshot)));
}
