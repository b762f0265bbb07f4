/*
 * Creates dialogs from templates, runs them modally or modelessly, and closes them. A template is
 * found by its id, BuildWindow makes and attaches the window, and OnInitDialog then copies the
 * variables into the controls; OnOK copies them back before it ends the dialog. OnInitDialog can
 * be overridden and may already end or destroy the dialog, so the creating methods compare m_hWnd
 * with the window they built before they go on. An object holds one window at a time, and creation
 * is refused while m_hWnd is set.
 */
#include "framework/dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace {
wxWindow* DefaultParent()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}
} // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParent) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParent ? pParent->m_hWnd : nullptr) {}
CDialog::CDialog(UINT nIDTemplate, wxWindow* pParentWindow) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWindow) {}

// The window has to exist first, because the dialog units come from its font and every rectangle
// depends on them. A child takes its position from the template; for a top-level dialog only the
// size is used. A child panel starts hidden and gets no close handler, as it has no close box.
wxWindow* CDialog::BuildWindow(const DialogTemplate& t, wxWindow* parent, bool child)
{
    wxWindow* w = nullptr;
    if (child) {
        w = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "dialog");
        w->Hide();
        w->SetLabel(t.caption);
    } else {
        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
        if (t.Has("resizable"))
            style |= wxRESIZE_BORDER | wxMAXIMIZE_BOX;
        w = new wxDialog(parent, wxID_ANY, t.caption, wxDefaultPosition, wxDefaultSize, style);
    }
    m_units = GetDialogBaseUnits(w);
    wxRect r = ::MapDialogRect(m_units, t.rect);
    if (child)
        w->SetPosition(r.GetPosition());
    w->SetClientSize(r.GetSize());
    CreateDialogControls(w, t, m_units);
    Attach(w);
    if (!child)
        BindCloseAsCancel([this] { OnCancel(); });
    return w;
}

// Returns -1 when the template is unknown or a window is already attached, and otherwise the
// result given to EndDialog.
INT_PTR CDialog::DoModal()
{
    const DialogTemplate* t = FindDialogTemplate(m_nIDTemplate);
    if (!t || m_hWnd)
        return -1;
    wxWindow* parent = m_pParentWnd ? m_pParentWnd : DefaultParent();
    auto* dlg = static_cast<wxDialog*>(BuildWindow(*t, parent, false));
    m_bModal = true;
    m_bEndPending = false;
    dlg->CentreOnParent();
    int result = IDCANCEL;
    // A FALSE return leaves the focus where OnInitDialog put it.
    if (OnInitDialog())
        dlg->SetFocus();
    // If OnInitDialog already called EndDialog, the stored result is returned and the dialog is
    // never shown. If the window went away meanwhile, the result stays IDCANCEL.
    if (m_hWnd == dlg)
        result = m_bEndPending ? m_nEndResult : dlg->ShowModal();
    m_bModal = false;
    m_bEndPending = false;
    DestroyWindow();
    return result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParent)
{
    return Create(nIDTemplate, pParent ? pParent->m_hWnd : m_pParentWnd ? m_pParentWnd : DefaultParent());
}

// A child template needs a parent, while a top-level dialog can do without one. The window is
// shown only after OnInitDialog, so its controls are filled before they appear.
BOOL CDialog::Create(UINT nIDTemplate, wxWindow* pParentWindow)
{
    m_nIDTemplate = nIDTemplate;
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    if (!t || m_hWnd)
        return FALSE;
    bool child = t->Has("child");
    if (child && !pParentWindow)
        return FALSE;
    m_pParentWnd = pParentWindow;
    wxWindow* w = BuildWindow(*t, pParentWindow, child);
    OnInitDialog();
    if (m_hWnd == w && t->Has("visible"))
        w->Show();
    return m_hWnd == w;
}

// Builds a panel whatever the template's "child" style says, and ignores "visible": the panel
// stays hidden until the caller shows it.
BOOL CDialog::CreateAsChild(UINT nIDTemplate, wxWindow* parent)
{
    m_nIDTemplate = nIDTemplate;
    const DialogTemplate* t = FindDialogTemplate(nIDTemplate);
    if (!t || m_hWnd || !parent)
        return FALSE;
    m_pParentWnd = parent;
    wxWindow* w = BuildWindow(*t, parent, true);
    OnInitDialog();
    return m_hWnd == w;
}

// An override that does not call this one has to load the variables into the controls itself.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// Only CExchangeFailed becomes FALSE; other exceptions go on to the caller.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CExchangeFailed&) {
        return FALSE;
    }
    return TRUE;
}

// When a field is refused, the dialog stays open with the focus on that field.
void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// There are three cases. With the modal loop running, EndModal makes ShowModal return and DoModal
// destroys the window. Before the loop has started, the result is stored for DoModal to pick up. A
// modeless dialog is only hidden: its window stays attached and nResult is not kept.
void CDialog::EndDialog(int nResult)
{
    if (!m_hWnd)
        return;
    if (m_bModal) {
        if (auto* d = dynamic_cast<wxDialog*>(m_hWnd); d && d->IsModal()) {
            d->EndModal(nResult);
        } else {
            m_bEndPending = true;
            m_nEndResult = nResult;
        }
    } else {
        m_hWnd->Hide();
    }
}

// The low word of wParam is the control id and the high word the notification. OnOK and OnCancel
// run only if OnCmdMsg finds no handler for the id.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        // A dialog class may take over OK and Cancel through its command table.
        if ((id == IDOK || id == IDCANCEL) && !OnCmdMsg(UINT(id), nullptr)) {
            if (id == IDOK)
                OnOK();
            else
                OnCancel();
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// TRUE means the key has been used up. Only top-level dialogs act here, so a child page does not
// close itself on Escape. Both keys are sent on as button clicks through OnCommand, so a class
// that handles IDOK or IDCANCEL in its command table gets them too.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN || !m_hWnd || !m_hWnd->IsTopLevel())
        return FALSE;
    if (pMsg->wParam == VK_ESCAPE) {
        OnCommand(MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        auto* text = dynamic_cast<wxTextCtrl*>(pMsg->hwnd);
        // A line break, a field that takes Enter itself (a typed value that
        // Enter applies, as on the effect pages), or the focused button's
        // own click.
        if ((text && (text->IsMultiLine() || text->HasFlag(wxTE_PROCESS_ENTER))) || dynamic_cast<wxButton*>(pMsg->hwnd))
            return FALSE;
        OnCommand(MAKELONG(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    return FALSE;
}
