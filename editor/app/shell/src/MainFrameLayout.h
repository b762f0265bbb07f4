#pragma once
// The contents of the main frame's menus and tool bars.
#include <vector>

#include <wx/menu.h>

#include "framework/frames.h"

struct ToolDef {
    UINT nID; // 0: separator
    const char* label;
};

extern const std::vector<ToolDef> kStandardTools;
extern const std::vector<ToolDef> kTransportTools;
extern const std::vector<ToolDef> kVolumeTools;
extern const std::vector<ToolDef> kEffectsTools;
extern const std::vector<ToolDef> kEnhancementTools;
extern const std::vector<ToolDef> kChannelTools;

// The menu bar of the main window (menu 128).
wxMenuBar* BuildMainMenu();

// Keeps the recent-file items of the File menu at one per file (count), or
// one item "(empty)" when there is none; the items' texts and states come
// from their update handlers.
void SyncRecentFileMenu(wxMenu* file, size_t count);
extern const char kEmptyRecentFiles[];
