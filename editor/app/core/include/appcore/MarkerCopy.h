#pragma once
// Copying what an audio carries beside its samples, its markers and its
// sampler settings, from one engine object to another (an import filter's
// into a document, a document's into an export filter).
#include <cstddef>

#include "engine/anchors.h"

// Adds a clone of every marker of `from` to `to`, in `from`'s order; a
// marker that cannot be read or cloned is left out. Stops at the first
// failed step through `from`. Answers how many were added.
std::size_t CopyMarkers(IAnchorCollection* from, IAnchorCollection* to);

// Sets the sampler settings (unity note, pitch fraction) of `to` to those of
// `from` when both answer ISamplerInfo and `from` can tell them; otherwise
// nothing changes.
void CopySamplerInfo(IUnknown* from, IUnknown* to);
