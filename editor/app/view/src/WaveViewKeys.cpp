#include "appview/WaveViewKeys.h"

#include <wx/defs.h>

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
        {wxACCEL_NORMAL, WXK_NUMPAD_ADD, NextLabel},
        {wxACCEL_NORMAL, '-', PreviousLabel},
        {wxACCEL_NORMAL, WXK_NUMPAD_SUBTRACT, PreviousLabel},
    };
    for (UINT i = 0; i < 8; ++i)
        keys.push_back({wxACCEL_NORMAL, int('1' + i), SpeakerFirst + i});
    return keys;
}
