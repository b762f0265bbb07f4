#pragma once
// Lets a property page register with the effect it edits, so that the effect
// can tell the page when its state changed behind the page's back (a program
// selected, a state loaded). The effect notifies a page by calling
// IPropertyPage::Show(SW_SHOW) on it; a visible page then refreshes its
// controls from the effect.
#include "com/unknown.h"
#include "win32/types.h"

struct ITransformGUIConnect : IUnknown {
    static constexpr IID iid = MakeGuid("{B272F6EA-6CD2-4FEA-9D75-D6C2098DF91B}");

    // Adds the page (its IPropertyPage) to the notify list once and keeps a
    // reference to it; a page already listed is not added again. Hands out
    // the effect's IAudioTransform with a reference added, every time.
    virtual HRESULT Connect(IUnknown* page, IUnknown** transform) = 0;
    // Removes the page and releases it; a page not listed is ignored. S_OK.
    virtual HRESULT Disconnect(IUnknown* page) = 0;
    // The values last given to IAudioTransform::SetFormat.
    virtual HRESULT GetFormat(LONG* sampleRate, SHORT* channels) = 0;
};
inline constexpr IID IID_ITransformGUIConnect = ITransformGUIConnect::iid;
