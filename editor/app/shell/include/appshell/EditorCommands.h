/*
 * Gives the shell two separate sets of compile-time numbers: command ids, typed UINT, and the view
 * update hints, typed LPARAM. No two commands share a value, and a new one must keep it so,
 * because a command is told apart by its number alone.
 */
#pragma once
// Command ids of the editor's menus, tool bars and panes.
#include "win32/types.h"

namespace EditorCmd {
inline constexpr UINT NewRecording = 1000;
inline constexpr UINT NewCDProject = 142;
inline constexpr UINT CleaningWizard = 32917;
inline constexpr UINT BatchWizard = 33003;
inline constexpr UINT MultitrackProject = 33014;
// Stays disabled until a part of the program supplies its handler through RegisterAppCommand.
inline constexpr UINT ImportCD = 390;
inline constexpr UINT CreateCDProjectFromRegions = 32918;
inline constexpr UINT Preferences = 332;
inline constexpr UINT DeviceSettings = 1405;
inline constexpr UINT HelpTopics = 57667;
inline constexpr UINT HelpFinder = 57669;
inline constexpr UINT HelpContext = 57671;
inline constexpr UINT RefreshPlugIns = 32949;
// Disabled while no dialog is registered through RegisterVstDirectoriesDialog.
inline constexpr UINT VstDirectories = 32955;
// The place of the plug-in entries in the Plug-Ins menu.
inline constexpr UINT PlugInList = 32950;
inline constexpr UINT Record = 1400;
inline constexpr UINT Customize = 32945;
inline constexpr UINT CloseAllWindows = 503;
inline constexpr UINT FullScreen = 32923;

// Time display format.
inline constexpr UINT TimeHmsMs = 32907;
// The four formats are consecutive, so id minus TimeHmsMs gives 0 to 3; here 32908 - 32907 = 1.
inline constexpr UINT TimeSamples = 32908;
inline constexpr UINT TimeSmpte = 32909;
inline constexpr UINT TimeBars = 32910;

// Bar and pane toggles.
inline constexpr UINT ViewStandardBar = 32980;
inline constexpr UINT ViewTransportBar = 32981;
inline constexpr UINT ViewZoomBar = 32982;
inline constexpr UINT ViewVolumeBar = 32991;
inline constexpr UINT ViewEffectsBar = 32989;
inline constexpr UINT ViewEnhancementBar = 32990;
inline constexpr UINT ViewChannelsBar = 32999;
inline constexpr UINT ViewOutputLevel = 33000;
// The toggles are not one ascending range: this 32866 lies below ViewStandardBar's 32980, so
// compare ids singly.
inline constexpr UINT ViewLabelList = 32866;
inline constexpr UINT ViewRegionList = 32867;
inline constexpr UINT ViewEffectChain = 32892;
inline constexpr UINT ViewFileBrowser = 33030;
inline constexpr UINT ViewLevelMeter = 32973;
inline constexpr UINT ViewFftAnalyzer = 32970;
inline constexpr UINT ViewPhaseMeter = 32971;
inline constexpr UINT ViewBigTime = 32972;

// Cancels the running task.
inline constexpr UINT CancelTask = 32812;
} // namespace EditorCmd

// Update hints documents send to their views.
namespace EditorHint {
// Being zero, this is also what a view reads from a hint left at 0.
inline constexpr LPARAM TaskFinished = 0;
inline constexpr LPARAM FrameUpdate = 1;
inline constexpr LPARAM DataAttached = 2;
inline constexpr LPARAM TaskStarted = 3;
inline constexpr LPARAM SettingsChanged = 4;
inline constexpr LPARAM NewSelection = 5;
} // namespace EditorHint
