/*
 * COM object whose Rescan rebuilds the plug-in list under a given registry key.
 */
#pragma once
// CLSID_PlugInRegistry.
#include "enginedevices/plugin_registry.h"

namespace devices {

class CPlugInRegistry final : public CComObject<CPlugInRegistry, IPlugInRegistry> {
public:
    HRESULT Rescan(BSTR key, void* ownerWindow) override;
};

} // namespace devices
