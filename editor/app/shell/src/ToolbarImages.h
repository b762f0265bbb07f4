#pragma once
// The pictures of the tool bar buttons: the desktop's icon theme (through
// wxArtProvider) for the standard actions it names, and the program's own
// SVG icons (resources/icons) for the rest and wherever the theme has none,
// as bundles that stay sharp at any scale.
#include <wx/bmpbndl.h>
#include <wx/string.h>

#include "win32/types.h"

// The picture of a tool bar command; an empty bundle for a command without one.
wxBitmapBundle ToolGlyph(UINT nID, const wxString& label);
// The own icon a command's button shows when the theme has nothing for it;
// null for none.
const char* ToolIconName(UINT nID);
// The program's window icon.
wxBitmap ProgramIcon();
