#pragma once
// Pictures of the program's own resources in windows of the toolkit.
//
// Image resources are resources/images/<id>.png, or our own drawings
// resources/icons/bitmap-<id>.svg rendered at the size their root element
// gives (CAlphaBitmap::LoadResource takes both). A skinned button gets its
// picture as a PNG image (SetSkinButtonPicture), so the picture's
// transparent parts show the button's face.
#include "win32/types.h"

class wxWindow;

// Shows image nIDBitmap in a picture control (a wxStaticBitmap: "bitmap" in
// a dialog template) at the picture's own size, from the control's top-left
// corner. False when the window is no picture control or the image is
// missing.
bool ShowPictureResource(wxWindow* picture, UINT nIDBitmap);
