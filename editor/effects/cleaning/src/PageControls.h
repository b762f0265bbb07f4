#pragma once
// The hosted buttons on the cleaning wizard's pages: their captions and their
// clicks.
#include <functional>
#include <map>

#include "appui/base_dialog.h"

// Sets the caption of the page's hosted button nID (a skinned, option or
// toggle button) to string nText; another control is left as it is.
void SetButtonCaption(CBaseDialog& page, UINT nID, UINT nText);

// Routes the clicks (event 1) of the page's hosted controls to the handler
// of their id; clicks of other controls, and other events, pass on. The
// handlers run only while the page is attached to its window.
void BindControlClicks(CBaseDialog& page, std::map<UINT, std::function<void()>> handlers);
