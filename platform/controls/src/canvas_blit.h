#pragma once
// Puts a canvas on a device context in one go. On the toolkit's cairo-based
// contexts the canvas's words are handed to cairo as they are (no copy into
// a toolkit bitmap and no conversion of every pixel, which used to cost more
// than drawing the waveform); other contexts get it through a wxImage.
// UI thread only.
#include "canvas.h"

class wxDC;

namespace sv::controls {

// Draws the whole canvas with its top left corner at (x, y).
void DrawCanvas(wxDC& dc, const Canvas& canvas, int x, int y);

} // namespace sv::controls
