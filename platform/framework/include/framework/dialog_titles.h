#pragma once
// String ids of the titles the framework and the programs give their file
// dialogs (see LoadFrameworkString).
#include "win32/types.h"

// "Save As": the title of every save dialog.
inline constexpr UINT IDS_FW_SAVE_AS = 61711;
