/*
 * Decides whether a class id may be created, by looking it up in a fixed list of built-in effects
 * or searching the user's plug-in tree in the registry. The two tests are independent, and neither
 * creates anything.
 */
#include "effectschain/EffectClasses.h"

#include <algorithm>

#include "appservices/product.h"
#include "common/EngineEffects.h"
#include "common/Registry.h"

std::string PlugInsKey() { return std::string(kProductKey) + "\\Plug Ins"; }

const std::vector<CLSID>& BuiltInEffectClasses()
{
    static const std::vector<CLSID> classes = {
        CLSID_AdjustVolume, CLSID_VolumeCurve,    CLSID_Fades,           CLSID_ChannelMixer,
        CLSID_DynamicProcessor, CLSID_Echo,       CLSID_Reverb,          CLSID_Flanger,
        CLSID_Chorus,       CLSID_Harmonizer,     CLSID_Transpose,       CLSID_TimeStretch,
        CLSID_ClickFilter,  CLSID_Equalizer,      CLSID_HighFrequencyRebirth, CLSID_StereoEnhancer,
        CLSID_PhonoFilter,  CLSID_Declipper,      CLSID_Limiter,         CLSID_MultibandCompressor,
        CLSID_Distortion,   CLSID_SignalGenerator, CLSID_ConvolutionReverb, CLSID_NoiseReduction,
    };
    return classes;
}

bool IsBuiltInEffectClass(const CLSID& clsid)
{
    const auto& all = BuiltInEffectClasses();
    return std::find(all.begin(), all.end(), clsid) != all.end();
}

namespace {

// Depth-first search that stops at the first match, testing a key's own values before its subkeys.
// A key that cannot be opened counts as holding nothing.
bool ListedBelow(const std::string& key, const CLSID& clsid, int depth)
{
    // The tree is the user's own; the depth limit only guards against a
    // store that was made to loop.
    if (depth > 32) return false;
    CRegistry reg;
    if (reg.Open(HKEY_CURRENT_USER, key, TRUE) != ERROR_SUCCESS) return false;
    std::vector<std::string> names, data;
    reg.EnumValues(names, data);
    // Data that does not parse as a class id, such as a file path, is passed over.
    for (const auto& text : data)
        if (auto g = ParseGuid(text); g && *g == clsid) return true;
    std::vector<std::string> keys;
    reg.EnumKeys(keys);
    for (const auto& sub : keys)
        if (ListedBelow(key + "\\" + sub, clsid, depth + 1)) return true;
    return false;
}

} // namespace

bool IsRegisteredDirectXPlugIn(const CLSID& clsid)
{
    // The null id names no class, so it is refused even if some value holds it.
    if (clsid == GUID_NULL) return false;
    return ListedBelow(PlugInsKey() + "\\DirectX", clsid, 0);
}
