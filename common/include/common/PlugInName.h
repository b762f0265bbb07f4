#pragma once
// The name a plug-in file is shown and listed under: its file name without
// the folders and without the extension.
#include <string>
#include <string_view>

// The text after the last '/' or '\' of path, less the last '.' and what
// follows it ("/usr/lib/vst/Echo.so" and "C:\Effects\Echo.dll" give "Echo";
// "Multi.band.so" gives "Multi.band"). A name without a dot, or whose only
// dot is its first character (".hidden"), is kept whole.
std::string PlugInDisplayName(std::string_view path);
