/*
 * Captions a page's hosted buttons and sends their click events to handlers looked up by control
 * id.
 */
#include "PageControls.h"

#include "appui/window_control.h"
#include "controls/buttons.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

void SetButtonCaption(CBaseDialog& page, UINT nID, UINT nText)
{
    const CComBSTR caption(LoadFrameworkString(nText).utf8_string());
    const CComPtr<IUnknown> control = page.GetControlUnknown(nID);
    // The control is asked for one button interface after another, and the first it supports takes
    // the caption.
    if (auto b = control.As<ISkinButtonCtrl>())
        b->SetCaption(caption);
    else if (auto o = control.As<IOptionButtonState>())
        o->SetCaption(caption);
    else if (auto t = control.As<IToggleButtonState>())
        t->SetCaption(caption);
}

void BindControlClicks(CBaseDialog& page, std::map<UINT, std::function<void()>> handlers)
{
    wxWindow* w = page.GetSafeHwnd();
    w->Bind(SV_EVT_CONTROL, [&page, w, handlers = std::move(handlers)](CControlEvent& e) {
        const auto handler = handlers.find(UINT(e.GetId()));
        // The binding belongs to the window, so the page's address is compared before a handler
        // can touch the page.
        if (e.m_dispid != 1 || handler == handlers.end() || CWnd::FromHandlePermanent(w) != &page) {
            e.Skip();
            return;
        }
        handler->second();
    });
}
