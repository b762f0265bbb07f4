#pragma once
// CWnd: a C++ object attached to one wx window. The object and the window have
// lifetimes of their own, as the program's classes expect: a dialog object
// lives on the caller's stack while its window comes and goes, a view object
// is deleted when its window is destroyed (PostNcDestroy).
//
// Only the user-interface thread may call these members.
#include <map>
#include <memory>

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "framework/cmdtarget.h"

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Destroys the window when it still exists.
    ~CWnd() override;

    // The attached window, or null.
    wxWindow* m_hWnd = nullptr;
    wxWindow* GetSafeHwnd() const { return m_hWnd; }

    // The object attached to a window, or null.
    static CWnd* FromHandlePermanent(wxWindow* window);

    // Attaches an existing window (subclassing it): the object receives its
    // commands, keys, size and destroy events from now on.
    bool Attach(wxWindow* window);
    // Lets go of the window without destroying it.
    wxWindow* Detach();
    // Attaches the direct child with that id.
    bool SubclassDlgItem(UINT nID, CWnd* pParent);
    bool SubclassWindow(wxWindow* window);

    // Destroys the window (a top-level window is deleted at the next idle time,
    // but is detached at once).
    virtual BOOL DestroyWindow();

    // The direct child window with that id, or null.
    wxWindow* GetDlgItem(int nID) const;
    void SetDlgItemText(int nID, const wxString& text);
    wxString GetDlgItemText(int nID) const;

    // Caption of a top-level window, label of a control.
    virtual void SetWindowText(const wxString& text);
    virtual wxString GetWindowText() const;
    BOOL ShowWindow(bool show);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(bool enable);
    void MoveWindow(const wxRect& rect, bool repaint = true);
    wxRect GetClientRect() const; // origin (0, 0)
    wxRect GetWindowRect() const; // in screen coordinates
    void Invalidate(bool erase = true);
    void SetFocus();
    CWnd* GetParent() const;
    wxWindow* GetParentWindow() const;

    // One-shot timers are not offered: a timer repeats until KillTimer.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT elapseMs);
    BOOL KillTimer(UINT_PTR nIDEvent);
    bool IsTimerRunning(UINT_PTR nIDEvent) const;

    // WM_CLOSE posted: the window is closed at the next turn of the event loop.
    void PostClose();
    // WM_COMMAND posted: OnCommand(nID) runs at the next turn of the event
    // loop on the user-interface thread. Callable from any thread; dropped
    // when the window is gone by then.
    void PostCommand(UINT nID);

    // A command from a child control or a menu: wParam holds the id in its low
    // word and the notification code in its high word; lParam is the control.
    // Answers TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Keys reach here before the focused control; TRUE swallows the key.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Just after Attach took the window, before its events reach the object.
    virtual void PreSubclassWindow() {}

    virtual void OnTimer(UINT_PTR nIDEvent) {}
    virtual void OnSize(UINT nType, int cx, int cy) {}
    // The window is being destroyed (its children still exist).
    virtual void OnDestroy() {}
    // The window is gone; the object is detached. Self-deleting classes delete here.
    virtual void PostNcDestroy() {}

protected:
    // Control notifications other than clicks (EN_CHANGE, CBN_SELCHANGE...).
    void AddNotify(UINT nID, WORD code, CommandFn fn);

    // Binds a handler on the attached window that runs only while this object
    // is attached to it.
    template <class Event, class Fn>
    void BindWnd(const wxEventTypeTag<Event>& type, Fn fn)
    {
        wxWindow* w = m_hWnd;
        w->Bind(type, [this, w, fn](Event& e) {
            if (FromHandlePermanent(w) == this)
                fn(e);
            else
                e.Skip();
        });
    }

    // A close from the window's frame that may be refused runs `cancel`
    // instead (which decides whether the window goes); one that may not be
    // refused goes ahead.
    template <class Fn>
    void BindCloseAsCancel(Fn cancel)
    {
        BindWnd(wxEVT_CLOSE_WINDOW, [cancel](wxCloseEvent& e) {
            if (e.CanVeto()) {
                e.Veto();
                cancel();
            } else {
                e.Skip();
            }
        });
    }

private:
    void HookEvents();
    class CTimerImpl;
    std::map<UINT_PTR, std::unique_ptr<wxTimer>> m_timers;
    std::map<std::pair<UINT, WORD>, CommandFn> m_notify;
};

// The window that commands go to: the application's main frame.
CWnd* AfxGetMainWnd();
