#pragma once
// Command ids of the standard commands (the programs' menus and tool bars use
// these numbers).
#include <wx/string.h>

#include "win32/types.h"

inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_CLOSE = 57602;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_MRU_FILE1 = 57616; // through ID_FILE_MRU_FILE1 + 15
inline constexpr UINT ID_EDIT_CLEAR = 57632;
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_EDIT_CUT = 57635;
inline constexpr UINT ID_EDIT_PASTE = 57637;
inline constexpr UINT ID_EDIT_SELECT_ALL = 57642;
inline constexpr UINT ID_EDIT_UNDO = 57643;
inline constexpr UINT ID_EDIT_REDO = 57644;
inline constexpr UINT ID_WINDOW_NEW = 57648;
inline constexpr UINT ID_WINDOW_CASCADE = 57650;
inline constexpr UINT ID_WINDOW_TILE_HORZ = 57651;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_HELP_INDEX = 57666;
inline constexpr UINT ID_HELP = 57670;
inline constexpr UINT ID_NEXT_PANE = 57680;
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT ID_INDICATOR_CAPS = 59137;
inline constexpr UINT ID_INDICATOR_NUM = 59138;
inline constexpr UINT ID_SEPARATOR = 0;

// Command ids go up to 0xEFFF, the toolkit's menu and tool ids only to 0x7FFE.
// Menus, tool bars and accelerators therefore carry a toolkit id that stands
// for the command: ids below 0x7FFF are used as they are, larger ones and
// those that are the toolkit's stock ids (wxID_LOWEST to wxID_HIGHEST, whose
// menu items the toolkit gives its own keys) get a reserved id of their own
// on first use. The main frame translates back
// before routing, so handlers only ever see command ids.
int CommandToWxId(UINT nID);
// The command a toolkit id stands for; 0 for toolkit ids that stand for none.
UINT WxIdToCommand(int wxId);

class wxMenu;
// Appends an item for command nID (kind: wxITEM_NORMAL, wxITEM_CHECK, wxITEM_RADIO).
void AppendMenuCommand(wxMenu* menu, UINT nID, const wxString& text, int kind = 0);

// Windows: the toolkit asserts on window ids of 0x7FFF and above, which the
// programs use for panes and bar buttons. Create such a window with
// CreationWindowId(id) and give it its real id with SetId(id) afterwards
// (events and GetDlgItem then carry the real id).
constexpr int CreationWindowId(int id) { return (id >= 0x7FFF || id < -1) ? 0 : id; }
