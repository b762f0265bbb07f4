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
#include "com/property_pages.h"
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

// What a page may ask of the dialog that hosts it. The host answers it for
// every page it holds; the page keeps no reference beyond SetPageSite(null).
struct IPropertyPageSite : IUnknown {
    static constexpr IID iid = MakeGuid("{2D4F8B07-6C1E-4A53-9E0B-7F31A6C4D2E8}");

    // The page's dirty state changed; hosts may ignore it.
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
    // The locale of the host's user interface (a locale id; 0x0409 is US English).
    virtual HRESULT GetLocaleID(DWORD* locale) = 0;
    // The host's container object; E_NOTIMPL when it has none.
    virtual HRESULT GetPageContainer(IUnknown** container) = 0;
    // Lets the host handle a key first; E_NOTIMPL when it does not.
    virtual HRESULT TranslateAccelerator(void* message) = 0;

protected:
    ~IPropertyPageSite() = default;
};
inline constexpr IID IID_IPropertyPageSite = IPropertyPageSite::iid;

// Page site handed to a page before SetObjects. A page that has no use for it
// keeps none.
struct IPropertyPageSiteUser : IUnknown {
    static constexpr IID iid = MakeGuid("{9A1E6C52-0B7D-4F38-8E24-C65D13F7A0B9}");
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;

protected:
    ~IPropertyPageSiteUser() = default;
};
inline constexpr IID IID_IPropertyPageSiteUser = IPropertyPageSiteUser::iid;

// An effect whose pages edit another object than the effect itself (an
// effect built around an inner object) hands that object out here; hosts
// give the pages this object instead of the effect.
struct IPageObjectProvider : IUnknown {
    static constexpr IID iid = MakeGuid("{C71C8864-E81C-40C3-8A78-8C01AFFD63DB}");
    // The object the pages edit, with a reference for the caller.
    virtual HRESULT GetPageObject(IUnknown** object) = 0;

protected:
    ~IPageObjectProvider() = default;
};
inline constexpr IID IID_IPageObjectProvider = IPageObjectProvider::iid;
