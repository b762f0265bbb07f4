#pragma once
// The devices each driver offers, by index, as the device settings list them.
#include <string>
#include <vector>

#include "sound_system.h"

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

} // namespace devices
