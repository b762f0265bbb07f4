#pragma once
// Hosting of component controls: a control is a component object, created by
// class id, that also makes and hands out its window. Its events travel up
// from that window as CControlEvent with the control's id, so the dialog or
// view that placed it handles them by id.
#include <vector>

#include <wx/event.h>

#include "com/unknown.h"
#include "win32/variant.h"

class wxWindow;

struct IWindowControl : IUnknown {
    static constexpr IID iid = MakeGuid("{5B0E6A31-2C47-4D8B-9F1E-7A3C9D42E610}");
    // Creates the control's window as a child of parent with the given id and
    // rectangle (pixels, parent coordinates). Called once; the window belongs
    // to its parent from then on.
    virtual HRESULT CreateControlWindow(wxWindow* parent, int id, const wxRect& rect) = 0;
    // The window made by CreateControlWindow; null before.
    virtual wxWindow* GetControlWindow() = 0;

protected:
    ~IWindowControl() = default;
};

// An event of a hosted control: its number (1 = clicked or changed) and its
// arguments in order.
class CControlEvent : public wxCommandEvent {
public:
    CControlEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new CControlEvent(*this); }
    int m_dispid = 0;
    std::vector<CComVariant> m_args;
};
wxDECLARE_EVENT(SV_EVT_CONTROL, CControlEvent);

// Raises an event of the control whose window is `control` (for control
// implementations); the event is processed before this returns.
void FireControlEvent(wxWindow* control, int dispid, std::vector<CComVariant> args = {});

// Creates the control of class clsid with its window; null (and *phr set)
// when the class does not exist or makes no window. The window holds the
// control object until it is destroyed.
wxWindow* CreateHostedControl(REFCLSID clsid, wxWindow* parent, int id, const wxRect& rect, HRESULT* phr = nullptr);
// The control object behind a window made by CreateHostedControl; null for
// any other window.
CComPtr<IUnknown> GetHostedControl(wxWindow* window);
// Lets dialog templates create controls of kind "control" (their text is the
// class id). Idempotent.
void InstallControlHosting();
