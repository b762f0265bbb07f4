#pragma once
// Copying markers from one engine marker collection into another (an import
// filter's markers into a document, a document's into an export filter).
#include <cstddef>

#include "engine/anchors.h"

// Adds a clone of every marker of `from` to `to`, in `from`'s order; a
// marker that cannot be read or cloned is left out. Stops at the first
// failed step through `from`. Answers how many were added.
std::size_t CopyMarkers(IAnchorCollection* from, IAnchorCollection* to);
