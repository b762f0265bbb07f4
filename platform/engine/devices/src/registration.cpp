/*
 * Makes the drivers known in two separate ways: as class factories that COM can create objects
 * from in this process, and as named entries in the machine's registry. The CLSIDs tie the two
 * together, since each driver's registry value holds the CLSID its factory is registered under.
 * The plug-in registry class gets a factory but no driver entry.
 */
#include <mutex>
#include <string>

#include "com/class_factory.h"
#include "enginedevices/engine_devices.h"
#include "input_device.h"
#include "output_device.h"
#include "plugin_registry_object.h"
#include "win32/registry.h"

HRESULT EngineDevicesRegisterClasses()
{
    static std::once_flag once;
    static HRESULT result = S_OK;
    // Threads calling at the same time wait for the first one, and later calls return the stored
    // result; a failure is not tried again.
    std::call_once(once, [] {
        struct Entry {
            CLSID clsid;
            CComFunctionClassFactory::Creator creator;
        };
        const Entry entries[] = {
            {CLSID_DefaultOutputDriver, &devices::COutputDevice::CreateDefault},
            {CLSID_NullOutputDriver, &devices::COutputDevice::CreateNull},
            {CLSID_DefaultInputDriver, &devices::CInputDevice::CreateDefault},
            {CLSID_VirtualInputDriver, &devices::CInputDevice::CreateVirtual},
        };
        for (const Entry& e : entries) {
            CComPtr<IClassFactory> factory = CComFunctionClassFactory::Create(e.creator);
            const HRESULT hr = CoRegisterClassFactory(e.clsid, factory);
            // A class that is already registered counts as success. The first real failure is
            // kept, and the remaining classes are still registered.
            if (FAILED(hr) && hr != CO_E_OBJISREG && SUCCEEDED(result)) result = hr;
        }
        CComPtr<IClassFactory> registry = CComClassFactory<devices::CPlugInRegistry>::Create();
        const HRESULT hr = CoRegisterClassFactory(CLSID_PlugInRegistry, registry);
        if (FAILED(hr) && hr != CO_E_OBJISREG && SUCCEEDED(result)) result = hr;
    });
    return result;
}

HRESULT RegisterEngineDevices(const char* productKey)
{
    const std::string root = productKey ? productKey : kEngineDevicesProductKey;
    struct List {
        const char* key;
        const char* name;
        CLSID clsid;
    };
    const List values[] = {
        {"\\Audio Output Drivers", "Default", CLSID_DefaultOutputDriver},
        {"\\Audio Output Drivers", "Null", CLSID_NullOutputDriver},
        {"\\Audio Input Drivers", "Default", CLSID_DefaultInputDriver},
        {"\\Audio Input Drivers", "Virtual", CLSID_VirtualInputDriver},
    };
    for (const List& v : values) {
        HKEY key = nullptr;
        LONG r = RegCreateKeyEx(HKEY_LOCAL_MACHINE, (root + v.key).c_str(), &key);
        if (r == ERROR_SUCCESS) {
            r = RegSetStringUtf8(key, v.name, GuidToString(v.clsid));
            RegCloseKey(key);
        }
        // Stops at the first failure and leaves the values already written; a repeated call simply
        // writes them again.
        if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(r);
    }
    return S_OK;
}
