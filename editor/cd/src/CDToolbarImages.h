#pragma once
// The pictures of the CD project tool bar, drawn at run time (16 x 16).
#include <wx/bitmap.h>

#include "win32/types.h"

wxBitmap CDToolGlyph(UINT nID);
