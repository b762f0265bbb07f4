#pragma once
// A whole file name from outside text (a typed name, a region, a track or an
// album title): the one cleaning every such name goes through.
#include <string>
#include <string_view>

// SanitizeFileNamePart (win32/paths.h), then blanks and dots trimmed at both
// ends: the name is neither hidden nor a reference to a folder. Empty when
// nothing is left.
std::string SafeFileNamePart(std::string_view text);
