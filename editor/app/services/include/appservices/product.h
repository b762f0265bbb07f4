#pragma once
// Names the editor uses to find its settings in the store.

// The product key: machine-wide lists (filters, drivers) live under it in
// HKEY_LOCAL_MACHINE, the engine objects' own settings under it in
// HKEY_CURRENT_USER.
inline constexpr const char* kProductKey = "Software\\Veltrane\\Sonavelle Tavrin 5";
// The registry key and profile name of the editor's own settings.
inline constexpr const char* kRegistryKeyName = "Veltrane";
inline constexpr const char* kProfileName = "Sonavelle 5";
