#pragma once
// Property sheets: a tabbed dialog of pages with OK, Cancel and Apply.
//
// Each page is a dialog of its own template (made a child of the sheet).
// Leaving a page validates it (OnKillActive); OK validates the active page,
// then gives every page its OnApply and ends with IDOK. Apply is enabled while
// some page is marked modified (SetModified) and applies only those pages.
#include <vector>

#include "framework/dialog.h"

class CPropertySheet;
class wxNotebook;

class CPropertyPage : public CDialog {
public:
    // nIDCaption: string id of the tab's text; 0 takes the template's caption.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

    // Marks the page changed (enables Apply) or unchanged.
    void SetModified(BOOL bChanged = TRUE);
    bool IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const { return m_pSheet; }

    // The page becomes the visible one; default loads nothing (the page keeps
    // its controls as they are). Answer FALSE to refuse.
    virtual BOOL OnSetActive() { return TRUE; }
    // The page is about to be left or the sheet is about to apply; the default
    // stores and validates the fields (UpdateData(TRUE)).
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    // Apply and OK: the default calls OnOK and clears the modified mark.
    virtual BOOL OnApply();
    // Page-level OK and Cancel (nothing to end: the sheet ends).
    void OnOK() override {}
    void OnCancel() override {}

    wxString GetCaption() const;

private:
    friend class CPropertySheet;
    UINT m_nIDCaption;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bModified = false;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const wxString& caption, CWnd* pParent = nullptr, UINT iSelectPage = 0);
    CPropertySheet(UINT nIDCaption, CWnd* pParent = nullptr, UINT iSelectPage = 0);

    // Pages are not owned and must outlive the sheet's window.
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages.at(size_t(index)); }
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Leaves the active page (validating it) for page index; FALSE when refused.
    BOOL SetActivePage(int index);

    // Runs the sheet modally: IDOK or IDCANCEL.
    INT_PTR DoModal();
    // The buttons, also callable directly.
    void PressOK();
    void PressCancel();
    BOOL PressApply();
    // Whether Apply is enabled now.
    bool IsApplyEnabled() const;
    // Show an Apply button (default true).
    bool m_bShowApply = true;

    void OnPageModified();

private:
    wxString m_strCaption;
    wxWindow* m_pParentWnd = nullptr;
    std::vector<CPropertyPage*> m_pages;
    UINT m_nStartPage = 0;
    wxNotebook* m_pBook = nullptr;
    wxWindow* m_pApply = nullptr;
    int m_nActive = -1;
    bool m_bChanging = false;
};

inline constexpr int ID_APPLY_NOW = 0x3021;
