// Fuzz entry: what the virtual input device reads from outside: its
// settings (the tone's frequency and the input file's name, of any value
// type) and the input file itself. The input opens or gives a clear error;
// an open input delivers finite samples in [-1, 1] for a tone, finite ones
// for a file.
//
// Input: byte 0 picks the settings' value types, bytes 1..4 the frequency
// value, byte 5 the device rate and channels; the rest is the file.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "enginedevices/engine_devices.h"
#include "input_backend.h"
#include "testsupport/fuzz.h"
#include "win32/registry.h"

namespace {

constexpr const char* kRoot = "Software\\Veltrane\\Fuzz Virtual Input";

} // namespace

SV_FUZZ_ENTRY(FuzzVirtualInput)(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = !SvFuzzHome().empty();
    if (!ready || size < 6)
        return 0;
    // The inputs deliver in real time: run their clock fast (every call, as
    // tests of the same binary set their own).
    EngineDevicesSetClockRate(1000.0);
    const std::string file = SvFuzzHome() + "/input.bin";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 6), static_cast<std::streamsize>(size - 6));
    }
    HKEY key = nullptr;
    const std::string path = devices::VirtualInputSettingsKey(kRoot);
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS)
        return 0;
    static const DWORD kTypes[] = {REG_DWORD, REG_SZ, REG_BINARY, REG_MULTI_SZ};
    RegSetValueEx(key, "ToneFrequency", kTypes[data[0] & 3], data + 1, 4);
    if (data[0] & 4)
        RegSetStringUtf8(key, "File", file);
    else
        RegSetValueEx(key, "File", kTypes[(data[0] >> 3) & 3], data + 1, (data[0] >> 5) & 3); // within bytes 1..4
    RegCloseKey(key);

    const devices::VirtualInputSettings settings = devices::ReadVirtualInputSettings(kRoot);
    if (settings.toneFrequencyHz <= 0)
        std::abort();
    static const LONG kRates[] = {8000, 22050, 44100, 48000, 96000, 192000, 11025, 4000};
    const LONG rate = kRates[data[5] & 7];
    const SHORT channels = static_cast<SHORT>(1 + (data[5] >> 3) % 4);
    std::vector<float> frames(64 * static_cast<std::size_t>(channels));
    for (auto kind : {devices::DeviceEntry::Kind::Tone, devices::DeviceEntry::Kind::File}) {
        devices::DeviceEntry entry;
        entry.kind = kind;
        std::string error;
        auto input = devices::OpenInput(entry, settings, rate, channels, &error);
        if (!input) {
            if (error.empty())
                std::abort(); // a refusal always says why
            continue;
        }
        for (int block = 0; block < 4; ++block) {
            if (!input->Read(frames.data(), 64))
                break;
            for (float x : frames)
                if (!std::isfinite(x) || (kind == devices::DeviceEntry::Kind::Tone && std::fabs(x) > 1.0f))
                    std::abort();
        }
        input->Close();
    }
    return 0;
}

SV_FUZZ_REPLAY_TEST(VirtualInputFuzz, FuzzVirtualInput, "tests/platform/engine/devices/corpus/virtual_input")
