#pragma once
// The window of an analysis view: painted double-buffered through the
// view's OnDraw, wholly again after every resize (the plots scale to it).
#include <wx/dcbuffer.h>
#include <wx/window.h>

#include "framework/docview.h"

// Makes the view's window under `parent`; it paints only while the view is
// attached to it.
inline wxWindow* CreatePlotWindow(CView& view, wxWindow* parent)
{
    auto* w = new wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE);
    w->SetBackgroundStyle(wxBG_STYLE_PAINT);
    w->Bind(wxEVT_PAINT, [&view, w](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(w);
        if (CWnd::FromHandlePermanent(w) == &view)
            view.OnDraw(&dc);
    });
    return w;
}
