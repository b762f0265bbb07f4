/*
 * Runs a dialog template inside a bar and leaves its commands to the main window. Commands are
 * passed straight to the main window's handler, while idle events make the dialog ask the MDI
 * frame for the state of its buttons.
 */
#include "appui/bar_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/tglbtn.h>

#include "framework/frames.h"

BOOL CBarDialog::CreateInBar(UINT nIDTemplate, wxWindow* pBar)
{
    if (!CreateAsChild(nIDTemplate, pBar))
        return FALSE;
    m_hWnd->Show();
    return TRUE;
}

BOOL CBarDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    BindWnd(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        UpdateButtons();
    });
    BindWnd(wxEVT_MOVE, [this](wxMoveEvent& e) {
        e.Skip();
        Invalidate(true);
    });
    return TRUE;
}

BOOL CBarDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->OnCommand(wParam, lParam) : FALSE;
}

void CBarDialog::UpdateButtons()
{
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    // Idle events come often, so a bar that is not on screen does no work.
    if (!main || !m_hWnd || !m_hWnd->IsShownOnScreen())
        return;
    for (wxWindow* child : m_hWnd->GetChildren()) {
        bool button = dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                      dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxToggleButton*>(child);
        // Automatically assigned ids are negative and stand for no command.
        if (!button || child->GetId() <= 0)
            continue;
        CCmdUI ui(UINT(child->GetId()));
        bool handled = main->UpdateCommandUI(ui);
        // A button whose command nobody answers for is disabled.
        bool enable = handled && ui.m_bEnabled;
        if (child->IsEnabled() != enable)
            child->Enable(enable);
        // A negative m_nCheck leaves the mark as it is; of the other values only 1 sets it, so 2
        // shows as unchecked.
        if (handled && ui.m_nCheck >= 0) {
            if (auto* c = dynamic_cast<wxCheckBox*>(child))
                c->SetValue(ui.m_nCheck == 1);
            else if (auto* r = dynamic_cast<wxRadioButton*>(child))
                r->SetValue(ui.m_nCheck == 1);
            else if (auto* t = dynamic_cast<wxToggleButton*>(child))
                t->SetValue(ui.m_nCheck == 1);
        }
    }
}
