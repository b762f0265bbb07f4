#pragma once
// The filter adapter: an effect (IAudioTransform) that runs one graph filter
// (an effect plug-in) over the blocks it is given, so that effect chains and
// the transform task treat plug-in filters like every other effect.
//
// The adapter connects the filter between a feeding pin and a collecting pin
// of its own, both 32-bit float at the format of SetFormat, and drives it on
// the caller's thread: Process delivers the block and answers what the
// filter passed on so far; Flush ends the stream and answers the rest. A
// filter that refuses float audio, or cannot be connected, makes Process
// answer E_FAIL with no block (the audio then passes unchanged).
//
// State (Save/Load): the filter's 16-byte class id, then the filter's own
// state when it answers IPersistStream. Load creates the filter by that id
// (the caller decides beforehand whether the id may be created).
// GetPages forwards the filter's ISpecifyPropertyPages, and the pages edit
// the filter (IPageObjectProvider).
//
// The adapter is not thread-safe: one caller at a time, as for every effect.
#include "com/unknown.h"
#include "directshow/interfaces.h"
#include "engine/engine_guids.h" // CLSID_DXFilterAdapter

struct IDXFilterAdapter : IUnknown {
    static constexpr IID iid = MakeGuid("{607C1A41-4E5B-4C87-B3C9-D7B501356722}");
    // The filter to run and the class id it is saved under; null drops it.
    virtual HRESULT SetFilter(IBaseFilter* filter, CLSID clsid) = 0;
    // The class id given with the filter (GUID_NULL without one).
    virtual HRESULT GetFilterClass(CLSID* clsid) = 0;

protected:
    ~IDXFilterAdapter() = default;
};
inline constexpr IID IID_IDXFilterAdapter = IDXFilterAdapter::iid;

// Registers CLSID_DXFilterAdapter in this process (once; later calls answer
// the first result).
HRESULT DXAdapterRegisterClasses();
