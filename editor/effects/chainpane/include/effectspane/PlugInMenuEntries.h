#pragma once
// The plug-in entries of the main frame's Plug-Ins menu: the user's "Plug Ins"
// tree as the active audio document builds it, in place of the "Plug-In
// List" item (which stays, disabled, to mark the place).
class CView;
class wxMenu;

// Rebuilds the entries after the "Plug-In List" item of `menu` from the
// document of `view` (null: the application's active editing view); without
// an audio document the menu keeps no entries. The document's command list
// is rebuilt every time, but the menu's items are replaced only when they
// differ from the new ones: a menu changed while the toolkit shows it keeps
// its old height, with rows cut off, scrolled or blank. Nothing happens when
// the menu has no "Plug-In List" item.
void BuildPlugInEntries(wxMenu* menu, CView* view);
