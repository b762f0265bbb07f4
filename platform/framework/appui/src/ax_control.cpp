/*
 * Creates a hosted control from a stored class id and attaches its window to this wrapper; of the
 * style bits, only visible and disabled have an effect.
 */
#include "appui/ax_control.h"

BOOL CAXControl::Create(const char*, const wxString&, DWORD dwStyle, const wxRect& rect, wxWindow* pParent, UINT nID, void*)
{
    InstallControlHosting();
    // A wrapper that already has a window cannot create another. After a FALSE from here,
    // m_hrCreate holds the reason.
    if (m_hWnd || !pParent || m_clsid == GUID_NULL) {
        m_hrCreate = E_INVALIDARG;
        return FALSE;
    }
    wxWindow* w = CreateHostedControl(m_clsid, pParent, int(nID), rect, &m_hrCreate);
    if (!w)
        return FALSE;
    w->Show((dwStyle & WS_VISIBLE) != 0);
    if (dwStyle & WS_DISABLED)
        w->Disable();
    return Attach(w);
}

BOOL CAXControl::Create(const wxString& windowName, DWORD dwStyle, const wxRect& rect, CWnd* pParent, UINT nID)
{
    return Create(nullptr, windowName, dwStyle, rect, pParent ? pParent->m_hWnd : nullptr, nID);
}

CComPtr<IUnknown> CAXControl::GetControlUnknown() const { return m_hWnd ? GetHostedControl(m_hWnd) : CComPtr<IUnknown>(); }
