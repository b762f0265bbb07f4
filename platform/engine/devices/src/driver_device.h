#pragma once
// What the playback and the recording device share: the driver's devices,
// the selection, the settings root, the status text, and the one lock that
// guards them and whatever else the device keeps under it.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device_list.h"

namespace devices {

template <class Derived, class... Interfaces>
class CDriverDevice : public CComObject<Derived, Interfaces...> {
public:
    // The device interface's SetRegistryRoot and IAudioDriver.
    HRESULT SetRegistryRoot(BSTR root) override
    {
        std::lock_guard guard(m_mutex);
        m_root = BstrToUtf8(root);
        return S_OK;
    }
    HRESULT GetDeviceCount(LONG* count) override
    {
        std::lock_guard guard(m_mutex);
        return m_devices.GetCount(count);
    }
    HRESULT GetDeviceName(LONG index, BSTR* name) override
    {
        std::lock_guard guard(m_mutex);
        return m_devices.GetName(index, name);
    }

protected:
    CDriverDevice(DriverKind driver, std::string root) : m_devices(driver), m_root(std::move(root)) {}

    const std::vector<DeviceEntry>& Devices() { return m_devices.List(); } // caller holds m_mutex

    std::mutex m_mutex;
    CDriverDevices m_devices;
    LONG m_selected = 0;
    std::string m_root;
    std::string m_status;
};

} // namespace devices
