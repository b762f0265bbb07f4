#pragma once
// The keys of the wave view for the main frame's accelerator table: those of
// the selection, zoom, cursor and channel commands, the second keys of the
// edit commands (Ctrl+Ins, Shift+Ins, Shift+Del, Alt+Backspace), and every
// key the view's context menu shows.
#include <vector>

#include "framework/frames.h"

std::vector<ACCEL> WaveViewAccelerators();

class wxMenu;
// The view's context menu, for callers that list what it shows (the caller
// owns it).
wxMenu* BuildWaveViewContextMenu();
