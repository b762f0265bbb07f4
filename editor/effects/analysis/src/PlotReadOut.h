#pragma once
// The read-out of the analysis views: over the plot the mouse shows a cross,
// and a click, or a drag with the left button, tells the view the point
// under it (View::UpdateCursorText), which the view shows in its status pane.
#include <wx/cursor.h>
#include <wx/window.h>

#include "framework/wnd.h"

// View answers GetPlotRect() and UpdateCursorText(wxPoint); its window
// exists. The handlers run only while the view is attached to that window.
template <class View>
void BindPlotReadOut(View& view)
{
    wxWindow* w = view.GetSafeHwnd();
    w->Bind(wxEVT_LEFT_DOWN, [&view, w](wxMouseEvent& e) {
        e.Skip();
        if (CWnd::FromHandlePermanent(w) == &view)
            view.UpdateCursorText(e.GetPosition());
    });
    w->Bind(wxEVT_MOTION, [&view, w](wxMouseEvent& e) {
        e.Skip();
        if (CWnd::FromHandlePermanent(w) != &view)
            return;
        w->SetCursor(view.GetPlotRect().Contains(e.GetPosition()) ? wxCursor(wxCURSOR_CROSS) : wxNullCursor);
        if (e.LeftIsDown())
            view.UpdateCursorText(e.GetPosition());
    });
}
