#pragma once
// Filter registration in a category of the class registry, as filter
// servers do when they register:
//
//   HKEY_CLASSES_ROOT\Filter Categories\{category}\Instance\{filter CLSID}
//       "FriendlyName"  REG_SZ        the filter's name
//       "CLSID"         REG_SZ        "{filter CLSID}"
//       "Merit"         REG_DWORD     the filter's merit
//       "Pins"          REG_MULTI_SZ  one "name|in|out|rendered|{major}|{minor}" per pin
//
// The layout is the one the plug-in registry reads for effect filters.
#include <string>
#include <vector>

#include "directshow/dshow_types.h"

inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

struct RegFilterPin {
    std::string name;
    PIN_DIRECTION direction = PINDIR_INPUT;
    bool rendered = false;
    GUID majorType = MEDIATYPE_Audio;
    GUID minorType = GUID_NULL;
};

// Writes (or replaces) the filter's key. S_OK or the registry failure.
HRESULT RegisterGraphFilter(const GUID& category, const CLSID& filter, const std::string& name, DWORD merit,
                            const std::vector<RegFilterPin>& pins);
// Removes the filter's key (S_OK also when it was not there).
HRESULT UnregisterGraphFilter(const GUID& category, const CLSID& filter);
