/*
 * Ties a CWnd object to one wxWindow and turns wx events into Win32-style calls. Attach records
 * the pair in a shared map and hooks the events; Detach removes the pair and stops the timers
 * without destroying the window. Control events are packed into OnCommand, which tries the
 * handlers from AddNotify and then passes clicks on to OnCmdMsg. Posted work checks the map again
 * before it runs, because the object may have let go of its window by then.
 */
#include "framework/wnd.h"

#include <unordered_map>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace {
// Holds one entry per attached window and is the only way back from a wxWindow to its CWnd. It
// owns neither side.
std::unordered_map<wxWindow*, CWnd*>& Handles()
{
    static std::unordered_map<wxWindow*, CWnd*> map;
    return map;
}
} // namespace

// Keeps a raw pointer to its owner, so it must not outlive it; Detach and the destructor both
// clear m_timers.
class CWnd::CTimerImpl : public wxTimer {
public:
    CTimerImpl(CWnd* owner, UINT_PTR id) : owner_(owner), id_(id) {}
    void Notify() override { owner_->OnTimer(id_); }

private:
    CWnd* owner_;
    UINT_PTR id_;
};

CWnd::~CWnd()
{
    m_timers.clear();
    if (m_hWnd) {
        wxWindow* w = Detach();
        // wxWidgets puts off deleting a top-level window until pending events are done, while a
        // child is deleted at once.
        if (w->IsTopLevel())
            w->Destroy();
        else
            delete w;
    }
}

CWnd* CWnd::FromHandlePermanent(wxWindow* window)
{
    auto it = Handles().find(window);
    return it == Handles().end() ? nullptr : it->second;
}

// Refuses null, a second window for this object, and a window that already has a CWnd, which keeps
// the pairing one to one. The map entry is made before PreSubclassWindow so that an override can
// already find the object by its window.
bool CWnd::Attach(wxWindow* window)
{
    if (!window || m_hWnd || FromHandlePermanent(window))
        return false;
    m_hWnd = window;
    Handles()[window] = this;
    PreSubclassWindow();
    HookEvents();
    return true;
}

// The caller takes over the returned window, which is null when none was attached.
wxWindow* CWnd::Detach()
{
    wxWindow* w = m_hWnd;
    if (w)
        Handles().erase(w);
    m_hWnd = nullptr;
    m_timers.clear();
    return w;
}

bool CWnd::SubclassWindow(wxWindow* window) { return Attach(window); }

bool CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return pParent && SubclassWindow(pParent->GetDlgItem(int(nID)));
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    wxWindow* w = m_hWnd;
    if (w->IsTopLevel()) {
        // OnDestroy runs while the window is still attached, so an override can reach its
        // controls. PostNcDestroy comes last, and no member is touched after it, so an override
        // may delete the object.
        OnDestroy();
        Detach();
        w->Destroy();
        PostNcDestroy();
    } else {
        w->Destroy(); // runs OnDestroy and PostNcDestroy through the destroy event
    }
    return TRUE;
}

void CWnd::HookEvents()
{
    wxWindow* w = m_hWnd;
    BindWnd(wxEVT_DESTROY, [this, w](wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events of child windows travel up to this handler too; only the window's own may
        // end the attachment.
        if (e.GetEventObject() != w)
            return;
        OnDestroy();
        Detach();
        PostNcDestroy();
    });
    BindWnd(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // The event's size includes borders, so the client size is asked for instead.
        wxSize s = m_hWnd->GetClientSize();
        OnSize(0, s.x, s.y);
    });
    BindWnd(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        MSG msg;
        msg.hwnd = wxWindow::FindFocus();
        msg.message = WM_KEYDOWN;
        int k = e.GetKeyCode();
        // Both Enter keys become VK_RETURN and Escape becomes VK_ESCAPE; other keys keep their wx
        // code, which need not equal the Win32 one.
        msg.wParam = (k == WXK_RETURN || k == WXK_NUMPAD_ENTER) ? VK_RETURN : k == WXK_ESCAPE ? VK_ESCAPE : WPARAM(k);
        if (!PreTranslateMessage(&msg))
            e.Skip();
    });
    // Handles only direct children; events from deeper controls or the window itself are skipped
    // and travel on. The id goes in the low word and the code in the high word: id 0x3E9 with code
    // 0x300 packs to 0x030003E9.
    auto notify = [this](wxCommandEvent& e, WORD code) {
        wxWindow* ctl = dynamic_cast<wxWindow*>(e.GetEventObject());
        if (!ctl || ctl == m_hWnd || ctl->GetParent() != m_hWnd) {
            e.Skip();
            return;
        }
        WPARAM wp = MAKELONG(WORD(e.GetId()), code);
        if (!OnCommand(wp, reinterpret_cast<LPARAM>(ctl)))
            e.Skip();
    };
    BindWnd(wxEVT_BUTTON, [notify](wxCommandEvent& e) { notify(e, BN_CLICKED); });
    BindWnd(wxEVT_CHECKBOX, [notify](wxCommandEvent& e) { notify(e, BN_CLICKED); });
    BindWnd(wxEVT_RADIOBUTTON, [notify](wxCommandEvent& e) { notify(e, BN_CLICKED); });
    BindWnd(wxEVT_TEXT, [notify](wxCommandEvent& e) {
        // Edit fields and combo boxes share this wx event, so the sender's type decides the code.
        bool combo = dynamic_cast<wxComboBox*>(e.GetEventObject()) != nullptr;
        notify(e, combo ? CBN_EDITCHANGE : EN_CHANGE);
    });
    BindWnd(wxEVT_COMBOBOX, [notify](wxCommandEvent& e) { notify(e, CBN_SELCHANGE); });
    BindWnd(wxEVT_CHOICE, [notify](wxCommandEvent& e) { notify(e, CBN_SELCHANGE); });
    BindWnd(wxEVT_LISTBOX, [notify](wxCommandEvent& e) { notify(e, LBN_SELCHANGE); });
    BindWnd(wxEVT_LISTBOX_DCLICK, [notify](wxCommandEvent& e) { notify(e, LBN_DBLCLK); });
}

// An exact id and code pair wins. Without one, only clicks go further; FALSE makes the caller skip
// the event so that parents see it.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    UINT id = LOWORD(wParam);
    WORD code = HIWORD(wParam);
    if (auto it = m_notify.find({id, code}); it != m_notify.end()) {
        it->second();
        return TRUE;
    }
    if (code == BN_CLICKED)
        return OnCmdMsg(id, nullptr);
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// A second handler for the same pair replaces the first. Ids must fit in 16 bits, since OnCommand
// looks up the low word only.
void CWnd::AddNotify(UINT nID, WORD code, CommandFn fn) { m_notify[{nID, code}] = std::move(fn); }

// Searches direct children only and returns the first match.
wxWindow* CWnd::GetDlgItem(int nID) const
{
    if (!m_hWnd)
        return nullptr;
    for (wxWindow* child : m_hWnd->GetChildren()) {
        if (child->GetId() == nID)
            return child;
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, const wxString& text)
{
    if (wxWindow* w = GetDlgItem(nID)) {
        if (auto* t = dynamic_cast<wxTextCtrl*>(w))
            t->ChangeValue(text);
        else if (auto* c = dynamic_cast<wxComboBox*>(w))
            c->SetValue(text);
        else
            w->SetLabel(text);
    }
}

wxString CWnd::GetDlgItemText(int nID) const
{
    wxWindow* w = GetDlgItem(nID);
    if (!w)
        return {};
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        return t->GetValue();
    if (auto* c = dynamic_cast<wxComboBox*>(w))
        return c->GetValue();
    return w->GetLabel();
}

void CWnd::SetWindowText(const wxString& text)
{
    if (!m_hWnd)
        return;
    if (auto* t = dynamic_cast<wxTextCtrl*>(m_hWnd))
        t->ChangeValue(text);
    else if (auto* tl = dynamic_cast<wxTopLevelWindow*>(m_hWnd))
        tl->SetTitle(text);
    else
        m_hWnd->SetLabel(text);
}

wxString CWnd::GetWindowText() const
{
    if (!m_hWnd)
        return {};
    if (auto* t = dynamic_cast<wxTextCtrl*>(m_hWnd))
        return t->GetValue();
    if (auto* tl = dynamic_cast<wxTopLevelWindow*>(m_hWnd))
        return tl->GetTitle();
    return m_hWnd->GetLabel();
}

BOOL CWnd::ShowWindow(bool show)
{
    if (!m_hWnd)
        return FALSE;
    BOOL was = m_hWnd->IsShown();
    m_hWnd->Show(show);
    return was;
}

BOOL CWnd::IsWindowVisible() const { return m_hWnd && m_hWnd->IsShown(); }

BOOL CWnd::EnableWindow(bool enable)
{
    if (!m_hWnd)
        return FALSE;
    // The result tells whether the window was disabled before, as in Win32, not whether it was
    // enabled.
    BOOL was = !m_hWnd->IsEnabled();
    m_hWnd->Enable(enable);
    return was;
}

void CWnd::MoveWindow(const wxRect& rect, bool repaint)
{
    if (!m_hWnd)
        return;
    m_hWnd->SetSize(rect);
    if (repaint)
        m_hWnd->Refresh();
}

wxRect CWnd::GetClientRect() const { return m_hWnd ? wxRect(m_hWnd->GetClientSize()) : wxRect(); }
wxRect CWnd::GetWindowRect() const { return m_hWnd ? m_hWnd->GetScreenRect() : wxRect(); }

void CWnd::Invalidate(bool erase)
{
    if (m_hWnd)
        m_hWnd->Refresh(erase);
}

void CWnd::SetFocus()
{
    if (m_hWnd)
        m_hWnd->SetFocus();
}

CWnd* CWnd::GetParent() const { return m_hWnd ? FromHandlePermanent(m_hWnd->GetParent()) : nullptr; }
wxWindow* CWnd::GetParentWindow() const { return m_hWnd ? m_hWnd->GetParent() : nullptr; }

// An id already in use keeps its timer object and restarts with the new interval.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT elapseMs)
{
    if (!m_hWnd)
        return 0;
    auto& t = m_timers[nIDEvent];
    if (!t)
        t = std::make_unique<CTimerImpl>(this, nIDEvent);
    t->Start(int(elapseMs));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_timers.erase(nIDEvent) != 0; }

bool CWnd::IsTimerRunning(UINT_PTR nIDEvent) const
{
    auto it = m_timers.find(nIDEvent);
    return it != m_timers.end() && it->second->IsRunning();
}

// Closing waits for the event loop, so the caller can finish first. The check compares pointers
// without dereferencing self, which may be gone by then.
void CWnd::PostClose()
{
    if (wxWindow* w = m_hWnd) {
        CWnd* self = this;
        w->CallAfter([self, w] {
            if (FromHandlePermanent(w) == self)
                w->Close();
        });
    }
}

// Arrives in OnCommand as a click with no control, under the same check as PostClose.
void CWnd::PostCommand(UINT nID)
{
    if (wxWindow* w = m_hWnd) {
        CWnd* self = this;
        w->CallAfter([self, w, nID] {
            if (FromHandlePermanent(w) == self)
                self->OnCommand(MAKELONG(WORD(nID), BN_CLICKED), 0);
        });
    }
}
