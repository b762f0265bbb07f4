#pragma once
// The glue every control shares: a COM object that makes one window and is
// told when that window goes, so it never touches a destroyed window.
#include <wx/dcbuffer.h>
#include <wx/window.h>

#include "appui/window_control.h"

namespace sv::controls {

// Ties a window's life to a control object: the window holds a reference to
// the object until it is destroyed, and clears the object's window pointer
// then. Call from CreateControlWindow once the window exists.
template <class Object>
void TieWindow(Object* object, wxWindow* window, wxWindow*& slot)
{
    slot = window;
    object->AddRef();
    window->Bind(wxEVT_DESTROY, [object, window, &slot](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() != window)
            return;
        slot = nullptr;
        object->OnWindowDestroyed();
        object->Release();
    });
}

// A new window for a control that draws itself whole (control->Paint(dc,
// size), double-buffered, repainted whole after each resize). The caller
// binds whatever else the window answers (mouse, keys) and ties it to the
// control (TieWindow).
template <class Control>
wxWindow* NewPaintedWindow(Control* control, wxWindow* parent, int id, const wxRect& rect)
{
    auto* window = new wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    window->SetBackgroundStyle(wxBG_STYLE_PAINT);
    window->Bind(wxEVT_PAINT, [control, window](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(window);
        control->Paint(dc, window->GetClientSize());
    });
    return window;
}

} // namespace sv::controls
