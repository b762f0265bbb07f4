#pragma once
// Naming an object's property pages: one declaration for the effects'
// property-page contract (common/PropertyPage.h) and the graph filters
// (directshow/interfaces.h), which both hand out page CLSIDs this way.
#include "com/unknown.h"
#include "win32/types.h"

// A counted array of GUIDs (property page CLSIDs). pElems is allocated with
// CoTaskMemAlloc by the callee and freed by the caller with CoTaskMemFree.
struct CAUUID {
    ULONG cElems = 0;
    GUID* pElems = nullptr;
};

// An object that names its property pages (graph filters, effects).
// pages->pElems is allocated with CoTaskMemAlloc and freed by the caller.
struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID iid = MakeGuid("{628B261D-4968-4E1C-8491-DBF85772198D}");
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};
inline constexpr IID IID_ISpecifyPropertyPages = ISpecifyPropertyPages::iid;
