/*
 * Builds a popup menu with two submenus from command ids and labels. Make turns an item list into
 * a submenu, and the top-level menu then takes both over and adds its own commands in groups.
 */
#include "WaveContextMenu.h"

#include <wx/menu.h>

#include "framework/command_ids.h"

namespace {
struct Item {
    UINT nID; // 0: separator
    const char* text;
};

// The returned menu has no owner until it is appended to another one.
wxMenu* Make(std::initializer_list<Item> items)
{
    auto* menu = new wxMenu;
    for (const Item& it : items) {
        if (it.nID == 0)
            menu->AppendSeparator();
        else
            AppendMenuCommand(menu, it.nID, wxString::FromUTF8(it.text));
    }
    return menu;
}
} // namespace

// An id is what gets sent when its item is chosen, so it has to match the command's handler. In
// the labels & marks the mnemonic letter and the text after the tab is the shortcut.
wxMenu* BuildWaveContextMenu()
{
    wxMenu* cursor = Make({{1203, "&Begin of Recording\tHome"},
                           {1204, "&End of Recording\tEnd"},
                           {1209, "Selection &Begin\tPgUp"},
                           {1206, "Selection &End\tPgDn"},
                           {1207, "&Next Label\t+"},
                           {1208, "&Previous Label\t-"}});
    wxMenu* selection = Make({{1110, "&All\tCtrl+A"},
                              {1111, "&Previous\tCtrl+Back"},
                              {1112, "&View"},
                              {1117, "Expand to &Zero Crossings\tCtrl+E"}});
    auto* menu = new wxMenu;
    // Appending hands the submenu to the parent, so deleting the returned menu frees all three.
    menu->AppendSubMenu(cursor, "Mo&ve Cursor to");
    menu->AppendSubMenu(selection, "&Selection");
    menu->AppendSeparator();
    AppendMenuCommand(menu, 32901, "Save S&election As...");
    menu->AppendSeparator();
    AppendMenuCommand(menu, 32839, "Add &Label\tL");
    AppendMenuCommand(menu, 32861, "Add &Region Marker\tR");
    AppendMenuCommand(menu, 33005, "Add L&abel and Edit Title...\tShift+L");
    AppendMenuCommand(menu, 33006, "Add R&egion Marker and Edit Title...\tShift+R");
    AppendMenuCommand(menu, 33009, "Add Sa&mpler Loop...\tO");
    menu->AppendSeparator();
    AppendMenuCommand(menu, ID_EDIT_CUT, "Cu&t\tCtrl+X");
    AppendMenuCommand(menu, ID_EDIT_COPY, "&Copy\tCtrl+C");
    AppendMenuCommand(menu, ID_EDIT_PASTE, "&Paste\tCtrl+V");
    AppendMenuCommand(menu, 1106, "&Overwrite Paste\tCtrl+Alt+V");
    AppendMenuCommand(menu, 1107, "Mi&x Paste\tCtrl+Shift+V");
    AppendMenuCommand(menu, 1108, "&Delete\tDel");
    AppendMenuCommand(menu, 1109, "Cr&op\tCtrl+Shift+C");
    menu->AppendSeparator();
    AppendMenuCommand(menu, 32836, "&Insert Silence...\tCtrl+Shift+S");
    return menu;
}
