#pragma once
// What the Tesquil server writes into the settings store when it is
// registered, and takes out again when it is unregistered.
#include <string>

#include "win32/guid.h"
#include "win32/types.h"

inline constexpr GUID kTesquilAppId = MakeGuid("{7EE1453C-E99E-42B5-A038-9213F1CAD461}");
inline constexpr GUID kTesquilLibId = MakeGuid("{7EE1453C-E99E-42B5-A038-9213F1CAD461}");
// The editor's list of export filters (HKEY_LOCAL_MACHINE): one REG_SZ value
// per filter, holding its CLSID.
inline constexpr const char* kExportFiltersKey = "Software\\Veltrane\\Sonavelle Tavrin 5\\Export Filters";
inline constexpr const char* kLameExportFilterValue = "Tesquil.LameExport";

// Registers the AppID, the class with its ProgIDs, the type library and the
// export-filter entry for the server at modulePath. The first failing step's
// HRESULT; steps before it stay done.
HRESULT RegisterTesquil(const std::string& modulePath);
// Removes the class, the type library, the AppID entries and the export-filter
// entry (only while it still names this class).
HRESULT UnregisterTesquil(const std::string& modulePath);
