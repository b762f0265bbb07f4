#pragma once
// The texts of the Tesquil server.
#include <string>

#include "win32/types.h"

// Texts of the module by string id (100 project name, 101 filter string,
// 102 job description with %s, 103 bit-rate list, 104 stereo-mode list);
// empty for an unknown id.
std::string TesquilString(UINT id);
