/*
 * Builds the device list of each driver and answers count and name queries from it. Real sound
 * devices come first; a default driver that finds none lists virtual devices instead, so its list
 * is never empty. An index is simply a position in the list, which makes the order of the entries
 * part of the contract.
 */
#include "device_list.h"

#include "com/out_value.h"
#include "enginedevices/engine_devices.h"
#include "enginedevices/stand_in.h"

namespace devices {
namespace {

constexpr const char* kNoHardware = " (no sound hardware found)";

// The order fixes the indexes: 0 tone, 1 file, 2 silence. The suffix only changes the displayed
// name; code tells the entries apart by kind.
std::vector<DeviceEntry> VirtualInputs(const char* suffix)
{
    return {
        {DeviceEntry::Kind::Tone, std::string("Virtual input: test tone") + suffix, {}},
        {DeviceEntry::Kind::File, std::string("Virtual input: audio file") + suffix, {}},
        {DeviceEntry::Kind::Silence, std::string("Virtual input: silence") + suffix, {}},
    };
}

std::vector<DeviceEntry> SoundEntries(bool input)
{
    std::vector<DeviceEntry> list;
    for (SoundDevice& d : ListSoundDevices(input)) {
        DeviceEntry e;
        e.kind = DeviceEntry::Kind::Sound;
        e.name = d.name;
        // The move comes last because the name is read from the same object just before.
        e.sound = std::move(d);
        list.push_back(std::move(e));
    }
    return list;
}

} // namespace

std::vector<DeviceEntry> ListDriverDevices(DriverKind driver)
{
    switch (driver) {
    case DriverKind::DefaultOutput: {
        auto list = SoundEntries(false);
        if (list.empty()) list.push_back({DeviceEntry::Kind::Null, std::string("Null output") + kNoHardware, {}});
        return list;
    }
    case DriverKind::NullOutput:
        return {{DeviceEntry::Kind::Null, "Null output (plays nothing, in real time)", {}}};
    case DriverKind::DefaultInput: {
        auto list = SoundEntries(true);
        if (list.empty()) list = VirtualInputs(kNoHardware);
        return list;
    }
    case DriverKind::VirtualInput:
        return VirtualInputs("");
    }
    return {};
}

const std::vector<DeviceEntry>& CDriverDevices::List()
{
    // The list is built on first use and then kept, so an index stays valid between GetCount and
    // GetName even if the hardware changes meanwhile.
    if (!m_listed) {
        m_devices = ListDriverDevices(m_driver);
        m_listed = true;
    }
    return m_devices;
}

HRESULT CDriverDevices::GetCount(LONG* count)
{
    return ReturnOut(count, static_cast<LONG>(List().size()));
}

HRESULT CDriverDevices::GetName(LONG index, BSTR* name)
{
    if (!name) return E_POINTER;
    *name = nullptr;
    const auto& list = List();
    // With three entries, indexes 0 to 2 pass; -1 and 3 are refused, leaving the caller's pointer
    // null.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_INVALIDARG;
    *name = SysAllocString(list[static_cast<size_t>(index)].name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

} // namespace devices

// Only outputs are asked for, so a machine with nothing but capture devices answers false.
bool EngineDevicesHaveSoundHardware() { return !devices::ListSoundDevices(false).empty(); }

EngineStandInInput EngineDevicesStandInInput(LONG deviceIndex)
{
    using devices::DeviceEntry;
    const auto list = devices::ListDriverDevices(devices::DriverKind::DefaultInput);
    if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= list.size())
        return EngineStandInInput::None;
    switch (list[static_cast<size_t>(deviceIndex)].kind) {
    case DeviceEntry::Kind::Tone: return EngineStandInInput::TestTone;
    case DeviceEntry::Kind::File: return EngineStandInInput::AudioFile;
    case DeviceEntry::Kind::Silence: return EngineStandInInput::Silence;
    // Real sound devices end up here, since nothing stands in for them.
    default: return EngineStandInInput::None;
    }
}
