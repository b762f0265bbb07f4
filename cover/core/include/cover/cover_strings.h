#pragma once
// Texts the cover core shows, by string id.
//
// The cover designer's own ids share the suite's string table with the
// editor's, so they are stored there at kCoverStringBase + id; the
// framework's ids (61000 and up) are used as they are.
#include <string>

#include "win32/types.h"

inline constexpr UINT kCoverStringBase = 40000;

inline constexpr UINT IDS_CHANGED_TITLE_INFO = 145;      // "Changed Title Information"
inline constexpr UINT IDS_BAD_DISC_INFO = 170;           // "%1 is not a readable disc information file."
inline constexpr UINT IDS_IMAGE_TOO_LARGE = 171;         // "%1: a picture of %2 pixels is too large to show ..."
inline constexpr UINT IDS_SAVE_FAILED = 61698;           // "Failed to save document."

// The text of a string id ("" for an unknown id).
std::string CoverString(UINT id);
// The text with "%1" replaced by arg.
std::string FormatCoverString(UINT id, const std::string& arg);
