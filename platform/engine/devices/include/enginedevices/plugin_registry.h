#pragma once
// The list of effect filters ("DirectX" plug-ins) that the program's effect
// menus offer.
//
// Filters make themselves known in a category of the class registry
// (HKEY_CLASSES_ROOT), one key per filter:
//
//   HKEY_CLASSES_ROOT\Filter Categories\{category}\Instance\{filter CLSID}
//       "FriendlyName"  REG_SZ     the name shown in menus
//       "CLSID"         REG_SZ     "{filter CLSID}" (optional; the key name
//                                  is used when it is missing)
//       "Merit"         REG_DWORD  (optional, not used for the list)
//
// with {category} = CATID_AudioEffectFilters. A filter server writes these
// keys when it registers and deletes them when it unregisters; the category
// is empty until one does.
#include "com/unknown.h"
#include "enginedevices/device_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// The key below HKEY_CLASSES_ROOT holding the keys of one category's filters.
// "Filter Categories\{8D2A6E51-...}\Instance" for CATID_AudioEffectFilters.
inline constexpr const char* kFilterCategoriesKey = "Filter Categories";

// CLSID_PlugInRegistry.
struct IPlugInRegistry : IUnknown {
    static constexpr IID iid = IID_IPlugInRegistry;
    // Rebuilds HKEY_CURRENT_USER\<key>\DirectX (key is normally the product
    // key + "\Plug Ins"): the subtree is deleted and, when the category holds
    // filters, written again with one REG_SZ value per filter, the value name
    // its friendly name and the data its CLSID in braces, in the category's
    // order. Names are cleaned of control characters; a name met twice gets
    // " (2)", " (3)"... Entries without a valid CLSID or name are skipped.
    // ownerWindow is accepted for a progress display and not used.
    // E_INVALIDARG for an empty key; a registry failure's HRESULT otherwise.
    virtual HRESULT Rescan(BSTR key, void* ownerWindow) = 0;
};

// Writes (or replaces) one filter's entry in a category, as a filter server's
// registration does. S_OK or the registry failure.
HRESULT RegisterCategoryFilter(const GUID& category, const CLSID& filter, const char* friendlyName);
// Removes one filter's entry (S_OK also when it was not there).
HRESULT UnregisterCategoryFilter(const GUID& category, const CLSID& filter);
