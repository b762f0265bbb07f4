#pragma once
// The property pages of the engine's built-in effects: one page class per
// effect (CLSIDs in engineeffects/page_ids.h), each an IPropertyPage that
// shows what the effect does as a curve (transfer curve, response,
// envelope, waveform) above rows of faders whose values can also be typed.
//
// A page edits the effect live: every fader move or typed value goes to the
// effect through IEffectParameters at once, so IsPageDirty answers S_FALSE
// and Apply has nothing left to do. The page registers with the effect
// (ITransformGUIConnect) and refreshes when the effect's state is loaded or
// a preset is applied. UI thread only.
#include "com/com.h"
#include "common/PropertyPage.h"

class wxWindow;

// Registers every page class with the in-process class table (once). S_OK
// or the first registration error.
HRESULT EngineEffectPagesRegisterClasses();

namespace sv::fx {
// The page's window while it is active (tests drive it); null otherwise.
wxWindow* EffectPageWindow(IPropertyPage* page);
// Window ids inside a page: parameter row k has its fader at kFaderId + k and
// its typed value at kValueId + k (k = the parameter number); the curve is
// kPlotId, the band or point chooser kChooserId.
inline constexpr int kPlotId = 100;
inline constexpr int kChooserId = 101;
inline constexpr int kFaderId = 1000;
inline constexpr int kValueId = 2000;
} // namespace sv::fx
