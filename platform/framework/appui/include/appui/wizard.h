#pragma once
// The wizard framework: a wizard document creates its pages; a CWizardView
// shows one page at a time under a step header, with Previous and Next
// buttons; pages move on by asking the manager (CWizardMgr) to go to a page.
// The framework itself never changes pages on a button click.
#include <vector>

#include <wx/colour.h>

#include "appui/anchor_logic.h"
#include "appui/ax_control.h"
#include "appui/base_dialog.h"
#include "framework/docview.h"

class CWizardPage;
using CWizardPageList = std::vector<CWizardPage*>;

// Page navigation, implemented by CWizardView and by dialogs that host pages.
class CWizardMgr {
public:
    virtual ~CWizardMgr() = default;
    // Adds a step to the step header for the page with that id.
    virtual void AddStep(UINT nPageID, const CString& title) = 0;
    // Makes the page with that template id current; FALSE when no page has it.
    virtual BOOL GoToPage(UINT nPageID) = 0;
    // Enables Previous and Next from the current page's flags and takes Next's
    // caption and picture from the page.
    virtual void UpdateButtons() = 0;
    // Closes the wizard's frame (which asks the document to save as usual).
    virtual void CloseWizard() = 0;
};

class CWizardDoc : public CDocument {
public:
    // Creates the page objects (not their windows) in stacking order and
    // announces the steps through pMgr->AddStep. Default: no pages, FALSE.
    virtual BOOL CreatePages(CWizardPageList& pages, CWizardMgr* pMgr) { return FALSE; }
    // Every page window exists.
    virtual void OnPagesCreated() {}
};

inline constexpr COLORREF WIZARD_PAGE_COLOUR = 0x9D5D24; // pages: blue with white texts
inline constexpr COLORREF WIZARD_BAND_COLOUR = 0xFFEEE8; // the view's bands and controls

class CWizardPage : public CBaseDialog, public CAnchorLogic {
public:
    CWizardPage(UINT nIDTemplate, CWizardDoc* pDoc, CWizardMgr* pMgr);

    // The page's template id (the one given to the constructor), also its id
    // in steps and in GoToPage.
    UINT GetTemplateID() const { return GetDialogTemplateID(); }
    // True: the page is stretched over the whole page area; false: it keeps
    // its initial size, centred.
    virtual bool FillsPageArea() { return false; }
    // A line saying what the page is for; default empty.
    virtual CString GetDescription() { return {}; }
    // The page's title; default its template's caption.
    virtual CString GetTitle();
    // False when a click on the page's step must not leave the current page.
    virtual bool CanJumpTo() { return true; }
    // True when Next shows this caption and image while the page is current.
    virtual bool GetNextButton(CString& caption, UINT& nIDBitmap) { return false; }
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnPrevious() {}
    virtual void OnNext() {}
    // A document hint forwarded by the view, whether the page is shown or not.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {}

    // Creates the page window as a hidden child of parent.
    BOOL CreatePage(wxWindow* parent);

    BOOL OnInitDialog() override;
    // Escape never closes anything; Enter is swallowed except in a multi-line edit.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnSize(UINT nType, int cx, int cy) override;

    void EnableNext(bool bEnable);
    // Enables Previous for good; nothing disables it again.
    void EnablePrevious();
    void GetButtonStates(bool& bPrevious, bool& bNext) const;
    wxSize GetInitialSize() const { return wxSize(m_cxInitial, m_cyInitial); }

    CWizardMgr* m_pMgr;
    COLORREF m_brBackground = WIZARD_PAGE_COLOUR;
    CWizardDoc* m_pDoc;
    bool m_bPreviousEnabled = false;
    bool m_bNextEnabled = false;
};

class CWizardView : public CView, public CWizardMgr {
public:
    CWizardView();
    ~CWizardView() override;

    // Control ids of the step header and the buttons.
    static constexpr UINT ID_STEPS = 100;
    static constexpr UINT ID_NEXT = 101;
    static constexpr UINT ID_PREVIOUS = 102;

    wxWindow* CreateViewWindow(wxWindow* parent) override;
    int OnCreate() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    void OnDraw(wxDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    void AddStep(UINT nPageID, const CString& title) override;
    BOOL GoToPage(UINT nPageID) override;
    void UpdateButtons() override;
    void CloseWizard() override;

    // A click on step index (negative or unknown indices are ignored).
    void OnStepClicked(int index);

    CWizardPage* GetCurrentPage() const { return m_pCurrentPage; }
    const CWizardPageList& GetPages() const { return m_pages; }
    const std::vector<UINT>& GetStepPageIds() const { return m_stepPageIds; }

    // Where a page goes in a view of client size cx x cy.
    static wxRect PageArea(int cx, int cy);
    static wxRect PageRect(int cx, int cy, const wxSize& initial, bool fills);

protected:
    CWizardPageList m_pages;
    CWizardPage* m_pCurrentPage = nullptr;
    CComPtr<IWizardStepsCtrl> m_pSteps;
    CAXControl m_wndSteps;
    CComPtr<ISkinButtonCtrl> m_pPreviousButton;
    CAXControl m_wndPrevious;
    CComPtr<ISkinButtonCtrl> m_pNextButton;
    CAXControl m_wndNext;
    std::vector<UINT> m_stepPageIds;

private:
    CWizardPage* FindPage(UINT nPageID) const;
    void SetButton(ISkinButtonCtrl* button, const CString& caption, UINT nIDBitmap);
};
