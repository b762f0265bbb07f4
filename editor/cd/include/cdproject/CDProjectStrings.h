#pragma once
// String ids of CD projects and a formatter for their texts.
#include <initializer_list>
#include <string>

#include <wx/string.h>

#include "win32/types.h"

inline constexpr UINT IDS_CD_PROJECT_TEMPLATE = 136;
inline constexpr UINT IDS_CD_COL_TITLE = 238;
inline constexpr UINT IDS_CD_COL_BEGIN = 250;
inline constexpr UINT IDS_CD_COL_END = 253;
inline constexpr UINT IDS_CD_COL_DURATION = 256;
inline constexpr UINT IDS_CD_IMPORT = 258;
inline constexpr UINT IDS_CD_SELECTION = 303;   // "%d out of %d tracks are selected"
inline constexpr UINT IDS_CD_TOTAL = 309;       // "Total duration of CD is "
inline constexpr UINT IDS_CD_BURN = 330;
inline constexpr UINT IDS_CD_COVER_DESIGNER = 585;
inline constexpr UINT IDS_CD_UNSAVED_TRACK = 589; // "%s": the track title
inline constexpr UINT IDS_CD_FILES_NOT_ADDED = 36501;
inline constexpr UINT IDS_CD_DISC_INFO_FAILED = 36502;
inline constexpr UINT IDS_CD_COVER_NOT_STARTED = 36503;
inline constexpr UINT IDS_CD_SAVE_FAILED = 36504;
inline constexpr UINT IDS_CD_OPEN_FAILED = 36505; // "%s": the path, then the reason
inline constexpr UINT IDS_CD_NOT_A_PROJECT = 36506;

// The text of string `id` with "§APPNAME§" replaced and each "%s" or "%d",
// in order, replaced by the next of `args` (UTF-8).
wxString FormatCDString(UINT id, std::initializer_list<std::string> args = {});
