#pragma once
// The glue every control shares: a COM object that makes one window and is
// told when that window goes, so it never touches a destroyed window.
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

} // namespace sv::controls
