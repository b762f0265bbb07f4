#pragma once
// Where a recording device's frames come from: the sound system or one of
// the virtual inputs (test tone, audio file, silence). Each Read waits until
// its frames have been "captured", in real time.
#include <memory>
#include <string>

#include "device_list.h"
#include "win32/types.h"

namespace devices {

class CInputBackend {
public:
    virtual ~CInputBackend() = default;
    // Fills `count` interleaved frames. False when the input failed.
    virtual bool Read(float* frames, LONG count) = 0;
    virtual void Close() = 0;
};

struct VirtualInputSettings {
    LONG toneFrequencyHz = 1000;
    std::string filePath;
};

// HKEY_CURRENT_USER key of the virtual input's settings below a product key.
std::string VirtualInputSettingsKey(const std::string& root);

// Reads the virtual input's settings from HKEY_CURRENT_USER\<root>\Devices\Virtual Input.
VirtualInputSettings ReadVirtualInputSettings(const std::string& root);

// Opens the input of a device entry. Null with *error set when it cannot
// (a sound device that is missing or busy, a file that cannot be read).
std::unique_ptr<CInputBackend> OpenInput(const DeviceEntry& entry, const VirtualInputSettings& settings,
                                         LONG sampleRate, SHORT channels, std::string* error);

} // namespace devices
