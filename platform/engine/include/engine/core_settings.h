#pragma once
// The engine's settings host, created once by the program at start-up.
#include "com/unknown.h"
#include "engine/engine_guids.h"
#include "win32/bstr.h"
#include "win32/types.h"

// CLSID_CoreSettings.
struct ICoreSettings : IUnknown {
    static constexpr IID iid = IID_ICoreSettings;
    // mode is the settings generation (the program passes 2; other values
    // answer E_INVALIDARG). appName may be null. productKey is the registry
    // key under which engine objects keep their own settings, e.g.
    // "Software\Veltrane\Sonavelle Tavrin 5". A second call replaces both.
    virtual HRESULT Initialize(LONG mode, BSTR appName, BSTR productKey) = 0;
};
