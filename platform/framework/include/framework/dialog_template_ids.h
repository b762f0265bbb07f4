#pragma once
// The dialog templates there are (see framework/dialog_template.h).
#include <vector>

#include "win32/types.h"

// The ids of all templates known (embedded and registered), ascending.
std::vector<UINT> GetDialogTemplateIds();
