#pragma once
// Which plug-in files a saved state (effect chain, preset, stored settings)
// may make the host load: files outside the user's own lists are refused, so
// a file handed over by someone else cannot run arbitrary code.
#include <string>

inline constexpr const char* kProductKey = "Software\\Veltrane\\Sonavelle Tavrin 5";

// True when path is one of the plug-ins listed under the user's
// "<product>\Plug Ins\VST" tree, or lies inside one of the VST folders
// ("<product>\VST Directories" of the user, else of the machine). Paths are
// compared after resolving "." / ".." and symbolic links. On false, *why
// (optional) says why in a sentence for the user.
bool IsTrustedPlugInPath(const std::string& path, std::string* why = nullptr);
