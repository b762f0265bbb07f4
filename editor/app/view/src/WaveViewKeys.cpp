/*
 * Builds the wave view's keyboard table as one list: fixed bindings first, then the digit keys,
 * the second keys of the edit commands, and last the shortcuts read from the context menu. The
 * menu is built just to be read for this, so a shortcut added there reaches the keyboard without a
 * change here. A second function passes the same menu on to callers that want to show it.
 */
#include "appview/WaveViewKeys.h"

#include <iterator>
#include <memory>

#include <wx/defs.h>
#include <wx/menu.h>

#include "WaveContextMenu.h"

#include "appview/ViewCommands.h"

std::vector<ACCEL> WaveViewAccelerators()
{
    using namespace ViewCmd;
    std::vector<ACCEL> keys = {
        {wxACCEL_NORMAL, 'S', SelectionMode},
        {wxACCEL_NORMAL, 'Z', ZoomMode},
        {wxACCEL_NORMAL, 'A', ScrubMode},
        {wxACCEL_CTRL, 'A', SelectAll},
        {wxACCEL_CTRL, WXK_BACK, SelectPrevious},
        {wxACCEL_CTRL, 'D', SelectNumerically},
        {wxACCEL_NORMAL, '[', SelectStartAtCursor},
        {wxACCEL_NORMAL, ']', SelectEndAtCursor},
        {wxACCEL_SHIFT, 'I', ZoomIn},
        {wxACCEL_SHIFT, 'O', ZoomOut},
        {wxACCEL_SHIFT, 'A', ViewAll},
        {wxACCEL_SHIFT, 'S', ViewSelection},
        {wxACCEL_SHIFT, WXK_BACK, ViewPrevious},
        {wxACCEL_NORMAL, WXK_HOME, CursorToBegin},
        {wxACCEL_NORMAL, WXK_END, CursorToEnd},
        {wxACCEL_NORMAL, WXK_PAGEUP, CursorToSelectionBegin},
        {wxACCEL_NORMAL, WXK_PAGEDOWN, CursorToSelectionEnd},
        {wxACCEL_NORMAL, '+', NextLabel},
        {wxACCEL_SHIFT, '+', NextLabel}, // '+' is a shifted key on most layouts
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, NextLabel},
        {wxACCEL_NORMAL, '-', PreviousLabel},
        {wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT, PreviousLabel},
    };
    // Digits '1' to '8' map to consecutive ids from SpeakerFirst: '3' has i = 2 and sends
    // SpeakerFirst + 2. Those eight ids must stay contiguous.
    for (UINT i = 0; i < 8; ++i)
        keys.push_back({wxACCEL_NORMAL, int('1' + i), SpeakerFirst + i});
    // The second keys of the edit commands, which no menu shows.
    const ACCEL second[] = {
        {wxACCEL_CTRL, WXK_INSERT, Copy},          {wxACCEL_SHIFT, WXK_INSERT, Paste},
        {wxACCEL_SHIFT, WXK_DELETE, Cut},          {wxACCEL_ALT, WXK_BACK, Undo},
        {wxACCEL_ALT | wxACCEL_SHIFT, WXK_BACK, Redo}, {wxACCEL_NORMAL, WXK_NUMPAD_DELETE, Delete},
    };
    keys.insert(keys.end(), std::begin(second), std::end(second));
    // Every key the context menu shows works without opening it.
    std::unique_ptr<wxMenu> menu(BuildWaveContextMenu());
    const std::vector<ACCEL> shown = MenuAccelerators(menu.get());
    // Appended without looking for duplicates, so a key bound above and also shown in the menu is
    // listed twice.
    keys.insert(keys.end(), shown.begin(), shown.end());
    return keys;
}

wxMenu* BuildWaveViewContextMenu() { return BuildWaveContextMenu(); }
