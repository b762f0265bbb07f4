#pragma once
#include <string>
#include <vector>

#include "win32/types.h"

// One undo or redo step: the whole document as it was, serialised, and the
// description of the action that followed it.
struct CEditingState {
    std::vector<BYTE> m_file;
    std::string m_strDescription;
};
