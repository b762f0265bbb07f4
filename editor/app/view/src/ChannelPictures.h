#pragma once
// The small pictures of the channel buttons: a room seen from above with
// eight speakers, the button's speaker marked; the low-frequency channel
// shows a sine wave instead. Images of the program's resources are used when
// present, otherwise the picture is drawn.
#include <wx/dc.h>

#include "win32/types.h"

// Size of picture `id` (13 x 13; 11 x 11 for the low-frequency picture).
wxSize ChannelPictureSize(UINT id);
void DrawChannelPicture(wxDC& dc, const wxRect& rect, UINT id);
