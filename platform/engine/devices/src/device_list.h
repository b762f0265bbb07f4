#pragma once
// The devices each driver offers, by index, as the device settings list them.
#include <string>
#include <vector>

#include "com/unknown.h"
#include "sound_system.h"
#include "win32/bstr.h"
#include "win32/types.h"

namespace devices {

enum class DriverKind { DefaultOutput, NullOutput, DefaultInput, VirtualInput };

struct DeviceEntry {
    enum class Kind { Sound, Null, Tone, File, Silence };
    Kind kind = Kind::Null;
    std::string name;
    SoundDevice sound; // for Kind::Sound
};

// The default drivers list the sound system's devices, or the virtual ones
// (marked as such) when the machine has none; the virtual drivers list only
// theirs. Never empty.
std::vector<DeviceEntry> ListDriverDevices(DriverKind driver);

// The formats a device takes: 1 Hz to 768 kHz, 1 to 8 channels.
inline constexpr LONG kMaxDeviceRateHz = 768000;
inline constexpr SHORT kMaxDeviceChannels = 8;
inline bool ValidDeviceFormat(LONG rateHz, SHORT channels)
{
    return rateHz >= 1 && rateHz <= kMaxDeviceRateHz && channels >= 1 && channels <= kMaxDeviceChannels;
}

// A driver's class factory entry: a new Device for the driver, asked for
// riid; devices cannot be aggregated.
template <class Device>
HRESULT CreateDriverDevice(DriverKind driver, IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return Device::Create(driver)->QueryInterface(riid, ppv);
}

// The devices of one driver, listed the first time they are asked for
// (asking the sound system takes a while) and kept. Not thread-safe: the
// device that holds it guards it with its own lock.
class CDriverDevices {
public:
    explicit CDriverDevices(DriverKind driver) : m_driver(driver) {}
    const std::vector<DeviceEntry>& List();
    // IAudioDriver's GetDeviceCount and GetDeviceName over the list: E_POINTER
    // without a place for the answer, E_INVALIDARG for an index outside it.
    HRESULT GetCount(LONG* count);
    HRESULT GetName(LONG index, BSTR* name);

private:
    const DriverKind m_driver;
    std::vector<DeviceEntry> m_devices;
    bool m_listed = false;
};

} // namespace devices
