#pragma once
// Entry points of the engine's device library.
#include "enginedevices/analyzer.h"
#include "enginedevices/audio_devices.h"
#include "enginedevices/device_guids.h"
#include "enginedevices/plugin_registry.h"
#include "win32/types.h"

// The product key under which the driver lists live (HKEY_LOCAL_MACHINE).
inline constexpr const char* kEngineDevicesProductKey = "Software\\Veltrane\\Sonavelle Tavrin 5";

// Registers the class factories of the four drivers and the plug-in registry
// with the in-process class table. Call once at start-up (later calls do
// nothing). S_OK or the first registration error.
HRESULT EngineDevicesRegisterClasses();

// Writes the driver lists as an installer would:
// HKLM\<productKey>\Audio Output Drivers gets "Default" = the default output
// driver and "Null" = the null output driver; \Audio Input Drivers gets
// "Default" and "Virtual". Other values there are kept. Null productKey:
// kEngineDevicesProductKey. S_OK or the registry failure.
HRESULT RegisterEngineDevices(const char* productKey = nullptr);

// Speed of the virtual devices' clock: 1.0 is real time, 50.0 runs fifty
// times as fast. For tests; clamped to 0.01 .. 10000. Takes effect at once
// for every virtual device.
void EngineDevicesSetClockRate(double factor);
double EngineDevicesGetClockRate();

// The dialog behind IDeviceSettings::ShowSettings of the virtual inputs
// (the test tone's frequency, the file to play). The program's user interface
// installs it; until one is installed the virtual inputs do not answer
// IDeviceSettings, so the device settings keep their Settings button off.
// settingsKey is the HKEY_CURRENT_USER key holding "ToneFrequency" and "File"
// (see IAudioInputDevice); the dialog reads and writes them there. Null
// uninstalls.
using VirtualInputSettingsDialog = HRESULT (*)(const char* settingsKey, void* ownerWindow);
void EngineDevicesSetVirtualInputDialog(VirtualInputSettingsDialog dialog);

// True when the sound system offers at least one output device. The first
// call initialises the sound system (quietly: no library messages on a
// machine without sound hardware).
bool EngineDevicesHaveSoundHardware();
