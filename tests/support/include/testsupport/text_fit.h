#pragma once
// Texts that do not fit their controls: what a user sees cut off.
#include <string>
#include <vector>

class wxWindow;

// Every static text, check box, radio button, button and drawn control in `root` and below
// it (shown or not) whose label needs more room than the control has, one
// line each: the control's id, its label and the two sizes. A static text
// may wrap at word boundaries inside its width: it fits when every word
// fits the width and its lines fit the height. A check box, radio button
// or button label must fit in one line, its best width within the control's;
// so must the caption of a drawn control (a window of no toolkit control
// class whose label is its caption and whose least size, else its best
// size, holds it).
std::vector<std::string> FindCutOffTexts(wxWindow* root);
