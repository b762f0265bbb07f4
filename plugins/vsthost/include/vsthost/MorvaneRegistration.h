#pragma once
// What the Morvane server writes into the settings store when it is
// registered, and takes out again when it is unregistered.
#include <string>

#include "win32/guid.h"
#include "win32/types.h"

inline constexpr GUID kMorvaneAppId = MakeGuid("{A3661E3C-BBF4-4D56-9108-D00CBB08577B}");
inline constexpr GUID kMorvaneLibId = MakeGuid("{A3661E3C-BBF4-4D56-9108-D00CBB08577B}");

// Registers the AppID, then the three classes (transform, editor page,
// parameter page) with their ProgIDs, then the type library, for the server
// at modulePath. The first failing step's HRESULT; steps before it stay done.
HRESULT RegisterMorvane(const std::string& modulePath);
// Removes the classes and the type library, then the AppID entries.
HRESULT UnregisterMorvane(const std::string& modulePath);
