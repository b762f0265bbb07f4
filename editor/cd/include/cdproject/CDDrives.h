#pragma once
// The CD engine as the CD dialogs make it: image folder and drive scan from
// the profile section "CD Images" ("Folder": the folder of ".cue"/".toc"
// images and of the Image Recorder, none when empty; "ScanDrives": 0 leaves
// the machine's drives out, default 1).
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "cdengine/cd_engine.h"
#include "framework/types.h"

// A new engine, initialised: with the machine's drives when the scan
// succeeds, with the images alone otherwise. UI thread (reads the profile).
std::unique_ptr<sv::cd::IEngine> CreateCDEngine();

// The names of the engine's drives for which `pick` holds, each with its
// index in the engine's list. Every drive is opened and let go again.
struct CDDriveItem {
    std::string name;
    int index = 0;
};
std::vector<CDDriveItem> ListCDDrives(sv::cd::IEngine& engine, bool bWritersOnly);

// Message 427 for a dialog whose drive list is empty, with where a user
// sets the folder whose Image Recorder can stand in for a writer.
wxString NoCDWriterText();
// Message 427 with the engine's reason why the drive it was last asked to
// open did not open.
wxString CannotOpenDriveText(const sv::cd::IEngine& engine);

// Text of string nID with "%d"/"%s" filled (one argument).
wxString FormatCDString(UINT nID, int value);
wxString FormatCDString(UINT nID, const wxString& value);
