#pragma once
// What stands in for sound hardware that is not there, for the pages that
// say so in words.
#include "win32/types.h"

// What stands in for capture hardware that is not there: on a machine whose
// sound system offers no capture device, the default input driver lists the
// virtual inputs instead, in this order: the test tone, an audio file (see
// IAudioInputDevice's "File"), silence. The answer for the default input
// driver's device `deviceIndex`: None when the machine has capture devices
// (or the index names none).
enum class EngineStandInInput { None, TestTone, AudioFile, Silence };
EngineStandInInput EngineDevicesStandInInput(LONG deviceIndex);
