#pragma once
// Which effect classes the editor creates from something it did not choose
// itself (a chain file, a preset): the engine's built-in effects and the
// graph filters listed under the user's "Plug Ins\DirectX" tree. Everything
// else named by such input is refused, so a file cannot make the editor
// load an arbitrary library.
#include <string>
#include <vector>

#include "win32/guid.h"

// The "Plug Ins" tree of the user's settings: product key + "\Plug Ins".
std::string PlugInsKey();

// The 24 built-in effect classes of the engine.
const std::vector<CLSID>& BuiltInEffectClasses();
bool IsBuiltInEffectClass(const CLSID& clsid);
// True when a REG_SZ value anywhere below "Plug Ins\DirectX" holds the class
// id (in braces).
bool IsRegisteredDirectXPlugIn(const CLSID& clsid);
