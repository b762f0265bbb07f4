#pragma once
// The wave view's effect commands and the built-in effect each one applies.
#include <vector>

#include "win32/guid.h"
#include "win32/types.h"

struct CEffectCommand {
    UINT nID;
    CLSID clsid;
};

namespace EffectCmd {
inline constexpr UINT NoiseReduction = 1604;
inline constexpr UINT Modulator = 32997;
inline constexpr UINT PlugInFirst = 5000;
inline constexpr UINT PlugInLast = 5999;
} // namespace EffectCmd

// The 23 built-in effect commands (noise reduction has its own).
const std::vector<CEffectCommand>& BuiltInEffectCommands();
