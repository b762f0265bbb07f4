#pragma once
// The plug-in entries of the main frame's Plug-Ins menu: the user's "Plug Ins"
// tree as the active audio document builds it, after the menu's own commands
// and in place of the "Plug-In List" item, which the menu shows, disabled,
// only while no audio document is active.
class CView;
class wxMenu;

// Rebuilds what follows the own commands of the Plug-Ins menu `menu` from the
// document of `view` (null: the application's active editing view): the
// document's entries, or the disabled "Plug-In List" item without an audio
// document. The document's command list is rebuilt every time, but the
// menu's items are replaced only when they differ from the new ones: a menu
// changed while the toolkit shows it keeps its old height, with rows cut
// off, scrolled or blank. Nothing happens when the menu has no command of
// its own.
void BuildPlugInEntries(wxMenu* menu, CView* view);
