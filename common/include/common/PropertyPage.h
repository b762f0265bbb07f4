#pragma once
// The property-page contract between an effect's pages and the dialog that
// hosts them, over the window system's own windows.
//
// A host creates a page by its CLSID, hands it the objects it edits
// (SetObjects), asks its title and size (GetPageInfo), then lets it create
// its window inside a parent at a rectangle (Activate) and shows it (Show).
// It destroys the window with Deactivate and must call SetObjects(0, null)
// before releasing the page: an effect may hold a reference to the page until
// then. Every call comes on the thread that owns the parent window.
#include "com/unknown.h"
#include "win32/bstr.h"
#include "win32/types.h"

class wxWindow;

#ifndef SV_HAVE_RECT
#define SV_HAVE_RECT
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
#endif
#ifndef SV_HAVE_SIZE
#define SV_HAVE_SIZE
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
#endif

// What a page tells its host. The texts are allocated by the page and freed
// by the host with SysFreeString.
struct PROPPAGEINFO {
    BSTR pszTitle = nullptr;
    SIZE size;
    BSTR pszDocString = nullptr;
    BSTR pszHelpFile = nullptr;
};

// Show commands.
inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOW = 5;

struct IPropertyPage : IUnknown {
    static constexpr IID iid = MakeGuid("{6B0E3C61-2F47-4D0B-9A85-3E1F7C2D9B14}");

    // The objects the page edits; count 0 lets go of them.
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    // Title and size in pixels.
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    // Creates the page's window as a child of parent at rect (pixels).
    virtual HRESULT Activate(wxWindow* parent, const RECT* rect, BOOL modal) = 0;
    // Destroys the page's window.
    virtual HRESULT Deactivate() = 0;
    // SW_SHOW or SW_HIDE; E_UNEXPECTED while the page has no window. A
    // visible page given SW_SHOW refreshes its controls from the object.
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT* rect) = 0;
    // S_OK when the page holds changes not yet applied, else S_FALSE.
    virtual HRESULT IsPageDirty() = 0;
    // Applies pending changes to the objects.
    virtual HRESULT Apply() = 0;

protected:
    ~IPropertyPage() = default;
};
inline constexpr IID IID_IPropertyPage = IPropertyPage::iid;
