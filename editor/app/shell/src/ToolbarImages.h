#pragma once
// The pictures of the tool bar buttons, drawn at run time: the system's
// stock pictures where it has one for the command, our own small glyphs for
// the transport, and a lettered tile for the rest.
#include <wx/bitmap.h>
#include <wx/string.h>

#include "win32/types.h"

wxBitmap ToolGlyph(UINT nID, const wxString& label);
// The program's window icon.
wxBitmap ProgramIcon();
