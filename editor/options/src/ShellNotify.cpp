/*
 * Hands a notification code directly to a control's parent, doing nothing if the control is null
 * or the parent's permanent window object is no notify target.
 */
#include "options/ShellNotify.h"

#include <wx/window.h>

#include "framework/wnd.h"

void SendShellNotify(wxWindow* control, WPARAM code)
{
    if (!control)
        return;
    auto* target = dynamic_cast<CShellNotifyTarget*>(CWnd::FromHandlePermanent(control->GetParent()));
    if (!target)
        return;
    NMHDR header;
    header.hwndFrom = control;
    LRESULT result = 0;
    target->OnNotify(code, reinterpret_cast<LPARAM>(&header), &result);
}
