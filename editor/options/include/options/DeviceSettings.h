#pragma once
// The stored device choice of the profile sections "Recording Device" and
// "Playback Device": "DriverCLSID" (16-byte binary) and "DeviceIndex".
#include "win32/guid.h"
#include "win32/types.h"

// The built-in default driver unless "DriverCLSID" holds exactly 16 bytes;
// the index from "DeviceIndex" (default 0).
void GetAudioDeviceSettings(CLSID& driver, BOOL bRecording, int& deviceIndex);
