#pragma once
// What each built-in effect declares about itself: its numbered parameters
// (the IEffectParameters numbers), its built-in presets and its page. The
// pages and the tests read these tables; the effects check every value
// against them.
#include <cstdint>
#include <span>

#include "win32/guid.h"
#include "win32/types.h"

namespace sv::fx {

// How a parameter is shown and stepped. Choice and Toggle values are whole
// numbers (Toggle: 0 or 1); the others are continuous.
enum class ParamKind : std::uint8_t { Linear, Log, Choice, Toggle };

struct ParamInfo {
    const char* name;     // shown on the page
    const char* unit;     // "dB", "Hz", "ms", "%", "" ...
    float minValue;
    float maxValue;
    float defaultValue;
    ParamKind kind = ParamKind::Linear;
    const char* choices = nullptr; // Choice: the names, separated by '|'
};

// One value of a preset; parameters a preset does not name take their
// defaults.
struct PresetValue {
    int index;
    float value;
};

struct PresetInfo {
    const char* name;
    std::span<const PresetValue> values;
};

struct EffectInfo {
    const CLSID* clsid;
    const char* name;            // IAudioTransform::GetName
    const CLSID* page;           // the property page's class
    std::span<const ParamInfo> params;
    std::span<const PresetInfo> presets;
    char stateTag[4];            // names the effect in its saved state
    std::uint16_t stateVersion;  // the newest layout this build writes
};

// The table of the effect with this class; null when it is none of ours.
const EffectInfo* FindEffectInfo(REFCLSID clsid);
// Every built-in effect of this module, in menu order.
std::span<const EffectInfo* const> AllEffectInfos();

} // namespace sv::fx
