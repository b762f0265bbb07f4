#pragma once
// Markers (labels, regions, loops, ...) of any object with an anchor
// collection (an audio data object, an import or export filter) as tests
// set, copy and read them. Headless; the engine's classes must be
// registered and COM initialised on the calling thread.
#include <vector>

#include "engine/anchors.h"

// A new marker of class `kind` named `name` at `positionFrames`, added to
// owner's collection; a region-like marker is given `lengthFrames`. A step
// that fails is a test failure (EXPECT).
void AddMarker(IUnknown* owner, const CLSID& kind, const char* name, LONGLONG positionFrames,
               LONGLONG lengthFrames = 0);

// Owner's markers in the collection's order; empty when it has no
// collection.
std::vector<CComPtr<IBaseAnchor>> MarkerList(IUnknown* owner);

// A copy of each of from's markers added to to's collection, in order
// (as the editor hands a document's markers to an export filter).
void CopyMarkers(IUnknown* from, IUnknown* to);
