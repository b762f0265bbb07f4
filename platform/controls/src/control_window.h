#pragma once
// The glue every control shares: a COM object that makes one window and is
// told when that window goes, so it never touches a destroyed window.
#include <wx/dcbuffer.h>
#include <wx/window.h>

#include "appui/window_control.h"

namespace sv::controls {

// Whether a control may make its window now: E_UNEXPECTED when it has one
// already (slot), E_INVALIDARG without a parent, S_OK otherwise.
inline HRESULT CheckNewWindow(const wxWindow* slot, const wxWindow* parent)
{
    if (slot)
        return E_UNEXPECTED;
    return parent ? S_OK : E_INVALIDARG;
}

// Ties a window's life to a control object: the window holds a reference to
// the object until it is destroyed, and clears the object's window pointer
// then (and calls its OnWindowDestroyed, where it has one). Call from
// CreateControlWindow once the window exists.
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
        if constexpr (requires { object->OnWindowDestroyed(); })
            object->OnWindowDestroyed();
        object->Release();
    });
}

// Repaints a control's window, when it has one.
inline void RedrawWindow(wxWindow* window)
{
    if (window)
        window->Refresh(false);
}

// A setter that only stores a value the window shows: stores it, repaints.
template <class T, class V>
HRESULT StoreAndRedraw(T& member, V value, wxWindow* window)
{
    member = value;
    RedrawWindow(window);
    return S_OK;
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

// CreateControlWindow of a control that draws itself whole: checks
// (CheckNewWindow), makes the window (NewPaintedWindow) and ties it to the
// control (TieWindow).
template <class Control>
HRESULT CreatePaintedWindow(Control* control, wxWindow*& slot, wxWindow* parent, int id, const wxRect& rect)
{
    HRESULT hr = CheckNewWindow(slot, parent);
    if (SUCCEEDED(hr))
        TieWindow(control, NewPaintedWindow(control, parent, id, rect), slot);
    return hr;
}

} // namespace sv::controls
