/*
 * Names the numeric ids by which texts are looked up, as inline constants that several source
 * files can include without duplicate definitions.
 */
#pragma once
// String ids of this module's texts (resources/strings/options.txt).
#include "framework/msgbox.h"

inline constexpr UINT IDS_SELECT_FOLDER = 361;
inline constexpr UINT IDS_BAD_FOLDER_NAME = 48300;
inline constexpr UINT IDS_TEMP_FOLDER_REFUSED = 48301;
inline constexpr UINT IDS_NO_KEYRING = 48302;
inline constexpr UINT IDS_FOLDER_UNREADABLE = 48303;
inline constexpr UINT IDS_PLAY = 48305;
inline constexpr UINT IDS_STOP = 48306;
inline constexpr UINT IDS_OPTIONS = 48307;
// Kept in a different string file from the ids above, so renumber it there too.
inline constexpr UINT IDS_IMAGE_FOLDER_REFUSED = 48751; // resources/strings/cdread.txt

