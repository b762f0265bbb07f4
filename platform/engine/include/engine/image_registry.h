#pragma once
// The engine's image registry (CLSID_ImageRegistry): pictures the program
// hands over at start-up for the engine's own windows.
#include <vector>

#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/stream.h"
#include "win32/types.h"

struct IImageRegistry : IUnknown {
    static constexpr IID iid = IID_IImageRegistry;
    // Keeps a copy of the whole stream's bytes (from its start) under an
    // image id and kind; a later registration replaces it.
    virtual HRESULT RegisterImage(LONG imageId, LONG kind, IStream* image) = 0;
    // Makes imageId show what otherImageId shows.
    virtual HRESULT RegisterImageLink(LONG imageId, LONG kind, LONG otherImageId) = 0;
    // A memory stream at position 0 with the image's bytes (links followed);
    // S_FALSE and null when nothing is registered under the id.
    virtual HRESULT GetImage(LONG imageId, LONG kind, IStream** image) = 0;
};
