#pragma once
// The marker classes: label, region and sampler loop.
#include <string>

#include "engine/anchors.h"

namespace sv::engine {

// A new marker of a kind (CLSID_LabelAnchor, CLSID_RegionAnchor,
// CLSID_LoopAnchor); null for other identifiers.
CComPtr<IBaseAnchor> CreateAnchor(REFCLSID type);

} // namespace sv::engine
