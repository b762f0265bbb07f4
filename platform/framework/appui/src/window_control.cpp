/*
 * Creates COM-style controls, ties each to its window and carries their events to the window's
 * handlers. A map from window to control object holds a reference, which keeps the control alive
 * until its window is destroyed.
 */
#include "appui/window_control.h"

#include <unordered_map>

#include <wx/window.h>

#include "com/com.h"
#include "framework/command_ids.h"
#include "framework/dialog_template.h"

wxDEFINE_EVENT(SV_EVT_CONTROL, CControlEvent);

namespace {
std::unordered_map<wxWindow*, CComPtr<IUnknown>>& Hosted()
{
    static std::unordered_map<wxWindow*, CComPtr<IUnknown>> map;
    return map;
}
} // namespace

void FireControlEvent(wxWindow* control, int dispid, std::vector<CComVariant> args)
{
    if (!control)
        return;
    CControlEvent e(SV_EVT_CONTROL, control->GetId());
    e.SetEventObject(control);
    e.m_dispid = dispid;
    e.m_args = std::move(args);
    // Handlers run before this call returns.
    control->GetEventHandler()->ProcessEvent(e);
}

wxWindow* CreateHostedControl(REFCLSID clsid, wxWindow* parent, int id, const wxRect& rect, HRESULT* phr)
{
    CComPtr<IWindowControl> control;
    HRESULT hr = CoCreateInstance(clsid, control);
    wxWindow* w = nullptr;
    if (SUCCEEDED(hr))
        hr = control->CreateControlWindow(parent, CreationWindowId(id), rect);
    if (SUCCEEDED(hr)) {
        w = control->GetControlWindow();
        if (!w)
            hr = E_FAIL;
        else if (w->GetId() != id && id != -1)
            w->SetId(id);
    }
    if (phr)
        *phr = hr;
    if (!w)
        return nullptr;
    Hosted()[w] = control.As<IUnknown>();
    w->Bind(wxEVT_DESTROY, [w](wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events of child windows also travel up to this handler; without the comparison
        // the first child to go would release the control.
        if (e.GetEventObject() == w)
            Hosted().erase(w); // releases the control after its window
    });
    return w;
}

CComPtr<IUnknown> GetHostedControl(wxWindow* window)
{
    auto it = Hosted().find(window);
    return it == Hosted().end() ? CComPtr<IUnknown>() : it->second;
}

void InstallControlHosting()
{
    static bool installed = false;
    // Dialogs and control wrappers call this repeatedly; only the first call registers the
    // factory.
    if (installed)
        return;
    installed = true;
    SetHostedControlFactory([](wxWindow* parent, const DialogItem& item, const wxRect& r) -> wxWindow* {
        // For a hosted control the template item's text holds the class id; text that does not
        // parse as a GUID creates no window.
        std::optional<GUID> clsid = ParseGuid(item.text.utf8_string());
        if (!clsid)
            return nullptr;
        return CreateHostedControl(*clsid, parent, item.id, r);
    });
}
