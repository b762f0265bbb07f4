#pragma once
// CAXControl: a child window that hosts one component control given by its
// class id (see appui/window_control.h).
//
// Three ways to get one: the class id given to the constructor, or set with
// SetClsid before Create; or no class id at all, and DDX_Control binds the
// object to a control the dialog template created.
#include "appui/window_control.h"
#include "framework/wnd.h"

class CAXControl : public CWnd {
public:
    CAXControl() = default;
    explicit CAXControl(CLSID clsid) : m_clsid(clsid) {}

    CLSID m_clsid{};
    void SetClsid(REFCLSID clsid) { m_clsid = clsid; }

    // Creates the control of m_clsid as a child of parent with that id; the
    // class name and the context are ignored, the window name is unused
    // (controls have no text). The window is shown when dwStyle has
    // WS_VISIBLE, disabled with WS_DISABLED. FALSE without a class id, when
    // the class does not exist, or when it makes no window.
    virtual BOOL Create(const char* lpszClassName, const wxString& windowName, DWORD dwStyle, const wxRect& rect,
                        wxWindow* pParent, UINT nID, void* pContext = nullptr);
    BOOL Create(const wxString& windowName, DWORD dwStyle, const wxRect& rect, CWnd* pParent, UINT nID);

    // The control object; null when there is no window or it hosts nothing.
    CComPtr<IUnknown> GetControlUnknown() const;
    template <class I>
    CComPtr<I> GetControl() const
    {
        return GetControlUnknown().template As<I>();
    }
    // Failure of the last Create.
    HRESULT m_hrCreate = S_OK;
};
