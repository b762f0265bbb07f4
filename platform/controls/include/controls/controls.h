#pragma once
// Entry point of the control library.
#include "controls/analyzers.h"
#include "controls/buttons.h"
#include "controls/control_ids.h"
#include "controls/news_feed.h"
#include "controls/scales.h"
#include "controls/wave_display.h"
#include "win32/types.h"

// Registers the class factories of every control with the in-process class
// table, so CoCreateInstance and CreateHostedControl find them by CLSID.
// Call once at start-up (later calls do nothing). S_OK or the first
// registration error.
HRESULT ControlsRegisterClasses();
