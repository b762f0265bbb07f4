#pragma once
// The wave display's context menu ("WaveContext"): cursor moves, selection
// commands, and the marker and edit commands of the view.
class wxMenu;

// A new menu; the caller owns it.
wxMenu* BuildWaveContextMenu();
