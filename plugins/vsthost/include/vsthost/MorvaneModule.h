#pragma once
// The texts of the Morvane server.
#include <string>

#include "win32/types.h"

// Texts of the module by string id (100 project name, 101 "Editor",
// 102 "Parameters", 103-105 and 119-121 the pages' info texts); empty for an
// unknown id.
std::string MorvaneString(UINT id);
