/*
 * Gives a wizard page its common behaviour: it is created as a child window from a dialog
 * template, takes its title from that template's caption, and records its first client size while
 * initialising. The page only stores whether its buttons are enabled; after a change it asks the
 * manager, when it has one, to update the buttons themselves.
 */
#include "appui/wizard.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/msgbox.h"

CWizardPage::CWizardPage(UINT nIDTemplate, CWizardDoc* pDoc, CWizardMgr* pMgr)
    : CBaseDialog(nIDTemplate, static_cast<wxWindow*>(nullptr)), m_pMgr(pMgr), m_pDoc(pDoc)
{
}

CString CWizardPage::GetTitle()
{
    const DialogTemplate* t = FindDialogTemplate(GetDialogTemplateID());
    return t ? ReplaceAppNamePlaceholder(t->caption) : CString();
}

BOOL CWizardPage::CreatePage(wxWindow* parent) { return CreateAsChild(GetTemplateID(), parent); }

BOOL CWizardPage::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetWindow(m_hWnd);
    wxSize s = m_hWnd->GetClientSize();
    m_cxInitial = s.x;
    m_cyInitial = s.y;
    m_hWnd->SetBackgroundColour(ColourFromRef(m_brBackground));
    for (wxWindow* child : m_hWnd->GetChildren())
        if (dynamic_cast<wxStaticText*>(child))
            child->SetForegroundColour(*wxWHITE);
    return TRUE;
}

// Swallows Escape, and Enter outside a multi-line text control, so that neither reaches the base
// dialog's handling. In a multi-line control FALSE lets Enter through as ordinary input.
BOOL CWizardPage::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_ESCAPE)
            return TRUE;
        if (pMsg->wParam == VK_RETURN) {
            auto* edit = dynamic_cast<wxTextCtrl*>(pMsg->hwnd);
            return edit && edit->IsMultiLine() ? FALSE : TRUE;
        }
    }
    return CBaseDialog::PreTranslateMessage(pMsg);
}

void CWizardPage::OnSize(UINT, int, int) { RepositionAnchors(); }

void CWizardPage::EnableNext(bool bEnable)
{
    m_bNextEnabled = bEnable;
    if (m_pMgr)
        m_pMgr->UpdateButtons();
}

void CWizardPage::EnablePrevious()
{
    m_bPreviousEnabled = true;
    if (m_pMgr)
        m_pMgr->UpdateButtons();
}

void CWizardPage::GetButtonStates(bool& bPrevious, bool& bNext) const
{
    bPrevious = m_bPreviousEnabled;
    bNext = m_bNextEnabled;
}
