#pragma once
// Registration of the engine's built-in effects, apart from their
// interfaces so that a program's start-up can call it without them.
#include "win32/types.h"

// Registers every built-in effect's class with the in-process class table
// (once; later calls do nothing). S_OK or the first registration error.
HRESULT EngineEffectsRegisterClasses();
