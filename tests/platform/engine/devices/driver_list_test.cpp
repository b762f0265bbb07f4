// The driver lists an installation writes and what the device settings and
// the program's start-up read from them.
#include <algorithm>
#include <cctype>
#include <map>

#include "device_fixture.h"
#include "enginedevices/stand_in.h"
#include "win32/registry.h"

namespace devicetest {
namespace {

// `index` counts within one driver, as SelectDevice expects it, and starts again at 0 for the next
// driver.
struct Listed {
    CLSID driver;
    LONG index;
    std::string name;
};

// What the device settings dialog does: every REG_SZ value of the list is a
// driver class; each driver lists its devices.
std::vector<Listed> ListDevices(const char* list)
{
    std::vector<Listed> out;
    HKEY key = nullptr;
    const std::string path = std::string(kEngineDevicesProductKey) + "\\" + list;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key));
    if (!key) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // RegEnumValue takes the buffer sizes in and writes the used lengths back, so both must be
        // set afresh for every value.
        DWORD chars = sizeof(name);
        BYTE data[256];
        DWORD size = sizeof(data), type = 0;
        if (RegEnumValue(key, i, name, &chars, &type, data, &size) != ERROR_SUCCESS) break;
        EXPECT_EQ(REG_SZ, type);
        std::string text;
        // The value is read a second time through the UTF-8 helper; the bytes in `data` are not
        // used.
        EXPECT_EQ(ERROR_SUCCESS, RegGetStringUtf8(key, name, text));
        const auto clsid = ParseGuid(text);
        EXPECT_TRUE(clsid) << text;
        if (!clsid) continue;
        CComPtr<IAudioDriver> driver;
        // Drivers that are not installed are left out, as the device settings do.
        if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IAudioDriver::iid, driver.AsVoidOut()))) continue;
        LONG count = 0;
        EXPECT_EQ(S_OK, driver->GetDeviceCount(&count));
        for (LONG m = 0; m < count; ++m) {
            CComBSTR device;
            EXPECT_EQ(S_OK, driver->GetDeviceName(m, &device));
            out.push_back({*clsid, m, BstrToUtf8(device)});
        }
        // Valid indexes run from 0 to count - 1, so the count itself must be refused, also by a
        // driver without devices, where it is 0.
        CComBSTR none;
        EXPECT_EQ(E_INVALIDARG, driver->GetDeviceName(count, &none));
    }
    RegCloseKey(key);
    return out;
}

class DriverListTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Writes the driver lists, so every test in this class starts with them registered. The
        // base SetUp comes first.
        ASSERT_EQ(S_OK, RegisterEngineDevices());
    }
};

TEST_F(DriverListTest, ListsContainTheVirtualDevicesOfEachDriver)
{
    const auto outputs = ListDevices("Audio Output Drivers");
    const auto inputs = ListDevices("Audio Input Drivers");
    // The map needs an ordering for its GUID keys, and comparing their text forms gives one. Names
    // from both lists land in the same map, in list order for each driver.
    std::map<GUID, std::vector<std::string>, decltype([](const GUID& a, const GUID& b) {
                 return GuidToString(a) < GuidToString(b);
             })>
        byDriver;
    for (const auto& l : outputs) byDriver[l.driver].push_back(l.name);
    for (const auto& l : inputs) byDriver[l.driver].push_back(l.name);

    // Indexing the map with a driver that was not listed creates an empty vector, so a missing
    // driver shows up as size 0. The assertion must come before element 0 is read.
    ASSERT_EQ(1u, byDriver[CLSID_NullOutputDriver].size());
    EXPECT_NE(std::string::npos, byDriver[CLSID_NullOutputDriver][0].find("Null output"));
    // The order matters as well as the names: a position in this vector is the index given to
    // SelectDevice, so the tone is 0, the file 1 and silence 2.
    const std::vector<std::string> virtualInputs = {"Virtual input: test tone", "Virtual input: audio file",
                                                    "Virtual input: silence"};
    EXPECT_EQ(virtualInputs, byDriver[CLSID_VirtualInputDriver]);
    ASSERT_FALSE(byDriver[CLSID_DefaultOutputDriver].empty());
    ASSERT_FALSE(byDriver[CLSID_DefaultInputDriver].empty());
    if (!EngineDevicesHaveSoundHardware()) {
        // Without a sound card the default drivers offer the virtual devices and say why.
        const std::vector<std::string>& out = byDriver[CLSID_DefaultOutputDriver];
        ASSERT_EQ(1u, out.size());
        EXPECT_NE(std::string::npos, out[0].find("no sound hardware")) << out[0];
        const std::vector<std::string>& in = byDriver[CLSID_DefaultInputDriver];
        ASSERT_EQ(3u, in.size());
        for (const std::string& name : in) EXPECT_NE(std::string::npos, name.find("no sound hardware")) << name;
        // What each of them records, for the pages that say so in words.
        EXPECT_EQ(EngineDevicesStandInInput(0), EngineStandInInput::TestTone);
        EXPECT_EQ(EngineDevicesStandInInput(1), EngineStandInInput::AudioFile);
        EXPECT_EQ(EngineDevicesStandInInput(2), EngineStandInInput::Silence);
    } else {
        // With real hardware the default input driver stands in for nothing, so even its first
        // device reports None.
        EXPECT_EQ(EngineDevicesStandInInput(0), EngineStandInInput::None);
    }
    // Both ends of the range are tried: -1 and the first index after the last device, which is 3
    // on a machine without sound hardware.
    EXPECT_EQ(EngineDevicesStandInInput(-1), EngineStandInInput::None);
    EXPECT_EQ(EngineDevicesStandInInput(LONG(byDriver[CLSID_DefaultInputDriver].size())), EngineStandInInput::None);

    // Every listed device is what its driver class creates for the device interface.
    for (const auto& l : outputs) {
        // The same class identifier that gave an IAudioDriver for listing must also give the
        // device interface. Each entry gets its own object, so no earlier selection can help a
        // later one.
        CComPtr<IAudioOutputDevice> device;
        ASSERT_EQ(S_OK, CoCreateInstance(l.driver, nullptr, CLSCTX_ALL, IAudioOutputDevice::iid, device.AsVoidOut()));
        EXPECT_EQ(S_OK, device->SelectDevice(l.index)) << l.name;
    }
    for (const auto& l : inputs) {
        CComPtr<IAudioInputDevice> device;
        ASSERT_EQ(S_OK, CoCreateInstance(l.driver, nullptr, CLSCTX_ALL, IAudioInputDevice::iid, device.AsVoidOut()));
        EXPECT_EQ(S_OK, device->SelectDevice(l.index)) << l.name;
    }
}

TEST_F(DriverListTest, RegisteringAgainKeepsOneEntryPerDriverAndOtherValues)
{
    HKEY key = nullptr;
    const std::string path = std::string(kEngineDevicesProductKey) + "\\Audio Output Drivers";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), &key));
    ASSERT_EQ(ERROR_SUCCESS, RegSetStringUtf8(key, "Other", "{00000000-0000-0000-0000-000000000001}"));
    // SetUp has registered once already, so this is the second time.
    ASSERT_EQ(S_OK, RegisterEngineDevices());
    DWORD subkeys = 0, values = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKey(key, &subkeys, &values));
    // Two playback drivers and the added value make three. A second entry for a driver would raise
    // the count, and a list cleared on registration would lose "Other".
    EXPECT_EQ(3u, values);
    // Takes the extra value out again, so the list is left as registration wrote it.
    RegDeleteValue(key, "Other");
    RegCloseKey(key);
}

TEST_F(DriverListTest, StartUpDeviceWorksWithoutSoundHardware)
{
    // The program's start-up: the default playback driver, device 0, then a
    // document plays through it. A missing device index falls back as well.
    if (EngineDevicesHaveSoundHardware()) GTEST_SKIP() << "this machine has sound hardware";
    // Index 0 exists. Index 5 does not, and selecting it gives S_FALSE, which is still a success
    // code, so playback must work in both rounds.
    for (LONG index : {0, 5}) {
        CComPtr<IAudioOutputDevice> device;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DefaultOutputDriver, nullptr, CLSCTX_ALL, IAudioOutputDevice::iid,
                                         device.AsVoidOut()));
        CComBSTR root(kEngineDevicesProductKey);
        ASSERT_EQ(S_OK, device->SetRegistryRoot(root));
        EXPECT_EQ(index == 0 ? S_OK : S_FALSE, device->SelectDevice(index));
        // 2000 frames at 44100 Hz last about 45 ms, or little more than 1 ms with the clock forty
        // times as fast. The long wait below is only an upper limit.
        auto audio = AudioWith(Ramp(2000, 2), 44100, 2);
        ASSERT_EQ(S_OK, device->Play(audio, 0, 2000, 0));
        VARIANT_BOOL idle = VARIANT_FALSE;
        ASSERT_EQ(S_OK, device->WaitUntilIdle(kWaitMs, &idle));
        EXPECT_EQ(VARIANT_TRUE, idle);
        LONGLONG position = 0;
        EXPECT_EQ(S_OK, device->GetPosition(&position));
        // The position rests at the end of the played range, not past it.
        EXPECT_EQ(2000, position);
        CComBSTR status;
        EXPECT_EQ(S_OK, device->GetStatusText(&status));
        std::string text = BstrToUtf8(status);
        // Lower case on both sides makes the search independent of how the status text is
        // capitalised. The parameter is an unsigned char because tolower is undefined for negative
        // values other than EOF.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(std::string::npos, text.find("null output")) << text;
    }
}

} // namespace
} // namespace devicetest
