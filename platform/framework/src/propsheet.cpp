/*
 * Runs a modal dialog whose notebook holds one tab per page, with OK, Cancel and optionally Apply.
 * DoModal builds the windows, runs the loop and takes everything apart again, so the notebook and
 * button pointers are set only during that call. Page switches, whether by the user or by
 * SetActivePage, first ask the old page through OnKillActive and then the new one through
 * OnSetActive. Pages report changes to the sheet, which derives the state of Apply from all their
 * modified flags.
 */
#include "framework/propsheet.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "framework/msgbox.h"

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate, static_cast<wxWindow*>(nullptr)), m_nIDCaption(nIDCaption)
{
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    m_bModified = bChanged != FALSE;
    if (m_pSheet)
        m_pSheet->OnPageModified();
}

// An override that does not clear m_bModified leaves Apply enabled, since PressApply recomputes
// the button from these flags.
BOOL CPropertyPage::OnApply()
{
    OnOK();
    m_bModified = false;
    return TRUE;
}

// A caption id of 0 means the page takes its tab text from its dialog template.
wxString CPropertyPage::GetCaption() const
{
    if (m_nIDCaption != 0)
        return LoadFrameworkString(m_nIDCaption);
    const DialogTemplate* t = FindDialogTemplate(GetDialogTemplateID());
    return t ? ReplaceAppNamePlaceholder(t->caption) : wxString();
}

// The parent's window is read here, not in DoModal: a parent without a window at this point counts
// as none, and DoModal then uses the main window.
CPropertySheet::CPropertySheet(const wxString& caption, CWnd* pParent, UINT iSelectPage)
    : m_strCaption(caption), m_pParentWnd(pParent ? pParent->m_hWnd : nullptr), m_nStartPage(iSelectPage)
{
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParent, UINT iSelectPage)
    : CPropertySheet(LoadFrameworkString(nIDCaption), pParent, iSelectPage)
{
}

// The sheet keeps the pointer, so the page must stay alive through DoModal. The order of calls is
// the tab order, and only pages added before DoModal get a tab.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
}

int CPropertySheet::GetActiveIndex() const { return m_nActive; }
CPropertyPage* CPropertySheet::GetActivePage() const { return m_nActive >= 0 ? m_pages[size_t(m_nActive)] : nullptr; }

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!m_pBook || index < 0 || index >= GetPageCount())
        return FALSE;
    if (index == m_nActive)
        return TRUE;
    if (CPropertyPage* old = GetActivePage(); old && !old->OnKillActive())
        return FALSE;
    if (!m_pages[size_t(index)]->OnSetActive())
        return FALSE;
    // SetSelection raises the page-changing event; the flag keeps that handler from asking both
    // pages a second time.
    m_bChanging = true;
    m_pBook->SetSelection(size_t(index));
    m_bChanging = false;
    m_nActive = index;
    return TRUE;
}

bool CPropertySheet::IsApplyEnabled() const { return m_pApply && m_pApply->IsEnabled(); }

void CPropertySheet::OnPageModified()
{
    // Without an Apply button, or while the sheet is not running, there is nothing to update.
    if (!m_pApply)
        return;
    bool any = false;
    for (CPropertyPage* p : m_pages)
        any = any || p->m_bModified;
    m_pApply->Enable(any);
}

// Applies only pages that are modified and have a window. A refusal stops the loop, but pages
// before it have already been applied.
BOOL CPropertySheet::PressApply()
{
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive())
        return FALSE;
    for (CPropertyPage* p : m_pages) {
        if (p->m_bModified && p->m_hWnd && !p->OnApply())
            return FALSE;
    }
    OnPageModified();
    return TRUE;
}

// Unlike PressApply, this calls OnApply on unmodified pages too, as long as they have a window.
// The dialog ends only after all of them accept.
void CPropertySheet::PressOK()
{
    CPropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive())
        return; // the page showed why; the sheet stays open
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd && !p->OnApply())
            return;
    if (auto* d = dynamic_cast<wxDialog*>(m_hWnd); d && d->IsModal())
        d->EndModal(IDOK);
}

void CPropertySheet::PressCancel()
{
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->OnCancel();
    if (auto* d = dynamic_cast<wxDialog*>(m_hWnd); d && d->IsModal())
        d->EndModal(IDCANCEL);
}

INT_PTR CPropertySheet::DoModal()
{
    // Returns -1 for a sheet that is already open or has no pages; start below relies on at least
    // one page.
    if (m_hWnd || m_pages.empty())
        return -1;
    wxWindow* parent = m_pParentWnd;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd())
            parent = main->m_hWnd;
    auto* dlg = new wxDialog(parent, wxID_ANY, ReplaceAppNamePlaceholder(m_strCaption), wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE);
    // Attaching comes first because it sets m_hWnd, the window that PressOK and PressCancel end.
    Attach(dlg);
    m_pBook = new wxNotebook(dlg, wxID_ANY);
    for (CPropertyPage* p : m_pages) {
        p->CreateAsChild(p->GetDialogTemplateID(), m_pBook);
        // Pages are made hidden; the toolkit's notebook shows neither a
        // hidden page nor its tab.
        if (p->m_hWnd) {
            p->m_hWnd->Show();
            m_pBook->AddPage(p->m_hWnd, p->GetCaption());
        }
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(dlg, IDOK, "OK");
    auto* cancel = new wxButton(dlg, IDCANCEL, "Cancel");
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(cancel, 0, wxALL, 4);
    if (m_bShowApply) {
        m_pApply = new wxButton(dlg, ID_APPLY_NOW, "&Apply");
        m_pApply->Disable();
        buttons->Add(m_pApply, 0, wxALL, 4);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pBook, 1, wxEXPAND | wxALL, 6);
    top->Add(buttons, 0, wxEXPAND | wxALL, 4);
    dlg->SetSizerAndFit(top);
    dlg->SetEscapeId(IDCANCEL);
    dlg->SetAffirmativeId(IDOK);
    dlg->CentreOnParent();

    // The three handled ids are not skipped, so wxDialog's own button handling cannot close the
    // sheet before the pages have been asked.
    BindWnd(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        switch (e.GetId()) {
        case IDOK: PressOK(); break;
        case IDCANCEL: PressCancel(); break;
        case ID_APPLY_NOW: PressApply(); break;
        default: e.Skip(); break;
        }
    });
    BindCloseAsCancel([this] { PressCancel(); });
    wxNotebook* book = m_pBook;
    m_pBook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this, book](wxBookCtrlEvent& e) {
        if (m_bChanging || m_pBook != book)
            return; // a change of our own, or the sheet has ended
        int to = e.GetSelection();
        CPropertyPage* old = GetActivePage();
        if ((old && !old->OnKillActive()) || !m_pages[size_t(to)]->OnSetActive()) {
            e.Veto();
            return;
        }
        m_nActive = to;
    });
    // With -1 there is no active page, so selecting the first one calls no OnKillActive.
    m_nActive = -1;
    // A start index past the end falls back to the first page: with three pages, 5 becomes 0.
    int start = m_nStartPage < m_pages.size() ? int(m_nStartPage) : 0;
    m_pBook->SetSelection(size_t(start));
    m_nActive = start;
    m_pages[size_t(start)]->OnSetActive();

    int result = dlg->ShowModal();
    // Detaching before Destroy leaves the pages without a window pointer, so their destructors do
    // not delete windows that belong to the dialog, and the sheet can be run again.
    for (CPropertyPage* p : m_pages)
        p->Detach(); // the pages' windows go with the sheet's
    Detach();
    dlg->Destroy();
    m_pBook = nullptr;
    m_pApply = nullptr;
    m_nActive = -1;
    return result;
}
