/*
 * Runs the main window: a notebook whose tabs are document frames, docked panes and tool bars
 * around it, and the routing of commands. A menu, tool bar or key event is turned into a command
 * number and offered through OnCmdMsg to the active child, the main frame, the registered targets
 * and the application, until one takes it; questions about a command's state take the same route.
 * Which child is active is read from the notebook, while m_pActiveChild remembers the one last
 * reported, so that a switch is announced once. Idle time refreshes indicators, tab captions and
 * the title. Child frames and views delete themselves when their windows are destroyed.
 */
#include "framework/frames.h"

#include <algorithm>
#include <memory>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "framework/app.h"
#include "framework/command_ids.h"

namespace {
// Update-UI of a menu item or tool bar button, written back to the item.
class CWxCmdUI : public CCmdUI {
public:
    CWxCmdUI(wxUpdateUIEvent& e) : CCmdUI(WxIdToCommand(e.GetId())), e_(e) {}
    // Each setter also calls the base, whose record is read after routing: the update handler in
    // CMDIFrameWnd::Create looks at m_bEnableChanged to learn whether a handler set the state.
    void Enable(BOOL on) override { CCmdUI::Enable(on); e_.Enable(on != FALSE); }
    // A tick is shown for 1 alone; other values, such as 2 for an undetermined state, show as
    // unticked.
    void SetCheck(int check) override { CCmdUI::SetCheck(check); e_.Check(check == 1); }
    void SetRadio(BOOL on) override { CCmdUI::SetRadio(on); e_.Check(on != FALSE); }
    void SetText(const wxString& text) override { CCmdUI::SetText(text); e_.SetText(text); }

private:
    // Refers to the event being handled, so the object must not outlive the event handler.
    wxUpdateUIEvent& e_;
};
} // namespace

// ---- CFrameWnd ------------------------------------------------------------

CDocument* CFrameWnd::GetActiveDocument() const
{
    CView* v = GetActiveView();
    return v ? v->GetDocument() : nullptr;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    // The view, and through it the document, gets a command before the frame does, so a view can
    // override what the frame would do.
    if (CView* v = GetActiveView(); v && v->OnCmdMsg(nID, pCmdUI))
        return TRUE;
    return CWnd::OnCmdMsg(nID, pCmdUI);
}

// ---- CMDIChildWnd ---------------------------------------------------------

BOOL CMDIChildWnd::Create(CMDIFrameWnd* pMain, CDocument* pDoc, CView* pView)
{
    m_pMDIFrame = pMain;
    wxAuiNotebook* book = pMain->GetClientNotebook();
    auto* panel = new wxPanel;
    if (m_bTabDeferred)
        panel->Hide(); // made hidden, not shown and hidden again
    panel->Create(book, wxID_ANY);
    m_pSizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(m_pSizer);
    Attach(panel);
    BindWnd(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    // The view joins the document before its window is created, so that OnCreate can already reach
    // the document.
    if (pDoc)
        pDoc->AddView(pView);
    if (!pView->Create(panel, this)) {
        if (pDoc)
            pDoc->RemoveView(pView);
        delete pView;
        // The frame object must survive the panel, because CreateNewFrame deletes it after a FALSE
        // return. The view has been deleted above and must not be used again.
        Detach();
        panel->Destroy();
        return FALSE;
    }
    // Proportion 1 gives the view all the height left over by windows from AddBottomWindow, which
    // are added with proportion 0.
    m_pSizer->Add(pView->m_hWnd, 1, wxEXPAND);
    SetActiveView(pView);
    // The page is added without asking for it to be selected; MDIActivate brings it to the front
    // once the view is filled.
    if (!m_bTabDeferred)
        book->AddPage(panel, pDoc ? pDoc->GetTitle() : wxString(), false);
    panel->Layout();
    return TRUE;
}

// Adds the tab that Create left out. It works once: the flag is cleared, so a second call, or one
// for a frame that was not deferred, returns false. The caption is the title SetWindowText stored
// while there was no tab.
bool CMDIChildWnd::AddTab()
{
    if (!m_bTabDeferred || !m_hWnd || !m_pMDIFrame)
        return false;
    m_bTabDeferred = false;
    return m_pMDIFrame->GetClientNotebook()->AddPage(m_hWnd, m_strTitle, false);
}

void CMDIChildWnd::AddBottomWindow(wxWindow* window)
{
    if (m_pSizer) {
        m_pSizer->Add(window, 0, wxEXPAND);
        m_hWnd->Layout();
    }
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame)
        m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::SetWindowText(const wxString& text)
{
    // Stored even when there is no window or tab yet, so that AddTab can use it later.
    m_strTitle = text;
    if (!m_pMDIFrame || !m_hWnd)
        return;
    // The notebook lays out and repaints its tabs at once on every caption
    // it is given, the same one too.
    wxAuiNotebook* book = m_pMDIFrame->GetClientNotebook();
    int index = book->GetPageIndex(m_hWnd);
    if (index != wxNOT_FOUND && book->GetPageText(size_t(index)) != text)
        book->SetPageText(size_t(index), text);
}

// The plain title, without the star that UpdateFrameTitles puts on the tab of a modified document.
wxString CMDIChildWnd::GetWindowText() const { return m_strTitle; }

void CMDIChildWnd::OnUpdateFrameTitle(BOOL)
{
    if (CDocument* doc = GetActiveDocument())
        SetWindowText(doc->GetTitle());
}

// Reached from the panel's close event and from the tab's close button. Calling DestroyWindow
// directly skips the question about unsaved changes.
void CMDIChildWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    if (doc && !doc->CanCloseFrame(this))
        return;
    DestroyWindow();
}

void CMDIChildWnd::OnDestroy()
{
    // The view goes first, while its frame still exists.
    if (CView* v = m_pActiveView) {
        // Cleared before the view is destroyed, so that code run meanwhile does not find a dying
        // view here, and OnChildClosed later has no old view to deactivate.
        m_pActiveView = nullptr;
        if (v->m_hWnd)
            v->DestroyWindow();
    }
    if (m_pMDIFrame)
        m_pMDIFrame->OnChildClosed(this);
}

// A frame with a tab has to go through the notebook, or the notebook would keep a page whose
// window is gone. A frame without one, such as a deferred frame, takes the ordinary route.
// PostNcDestroy deletes the object, so it must not be used after a successful call.
BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    wxAuiNotebook* book = m_pMDIFrame ? m_pMDIFrame->GetClientNotebook() : nullptr;
    int index = book ? book->GetPageIndex(m_hWnd) : wxNOT_FOUND;
    if (index != wxNOT_FOUND)
        return book->DeletePage(size_t(index)); // removes the tab, then destroys the page
    return CFrameWnd::DestroyWindow();
}

void CMDIChildWnd::PostNcDestroy() { delete this; }

// ---- CMDIFrameWnd ---------------------------------------------------------

CMDIFrameWnd::CMDIFrameWnd() = default;

CMDIFrameWnd::~CMDIFrameWnd()
{
    // The dock manager must let go of its window before that window dies. OnDestroy does this on
    // the usual route; this covers an object deleted while it still has its window.
    if (m_hWnd)
        m_dock.UnInit();
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

BOOL CMDIFrameWnd::Create(const wxString& title, const wxSize& size)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, size);
    Attach(frame);
    // The manager needs its window before panes can be added.
    m_dock.SetManagedWindow(frame);
    m_pClient = new wxAuiNotebook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_CLOSE_ON_ALL_TABS);
    m_dock.AddPane(m_pClient, wxAuiPaneInfo().Name("mdiclient").CenterPane().PaneBorder(false));

    BindWnd(wxEVT_MENU, [this](wxCommandEvent& e) {
        UINT cmd = WxIdToCommand(e.GetId());
        // Ids that stand for no command are passed on for other handlers.
        if (!cmd) {
            e.Skip();
            return;
        }
        // A key reaches a command only while its menu item would be enabled
        // (a menu shows disabled items grey and sends nothing for them).
        if (UINT enabled = EnabledCommandOfKey(cmd))
            SendCommand(enabled);
    });
    BindWnd(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        wxObject* src = e.GetEventObject();
        // Ordinary windows send update events too; those are skipped, and menus and tool bars
        // alone are answered from the command route.
        bool item = dynamic_cast<wxMenu*>(src) || dynamic_cast<wxToolBarBase*>(src) || dynamic_cast<wxAuiToolBar*>(src);
        // A bar also asks about itself, with its own window id: that is no
        // command, and answering it would switch the whole bar off.
        if (auto* bar = dynamic_cast<wxWindow*>(src); bar && e.GetId() == bar->GetId())
            item = false;
        if (!item) {
            e.Skip();
            return;
        }
        CWxCmdUI ui(e);
        if (ui.m_nID == 0) {
            e.Skip();
            return;
        }
        // The toolkit keeps an item's state when the event does not set it:
        // a command that is handled but has no update handler is switched on
        // explicitly, or an item switched off while nothing handled it (the
        // File menu's Close before any document was open) would stay off.
        if (!UpdateCommandUI(ui))
            e.Enable(false);
        else if (!ui.m_bEnableChanged)
            e.Enable(true);
    });
    BindWnd(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A close that cannot be vetoed is not refused here, even when the user cancels.
        if (!OnCloseMainFrame() && e.CanVeto())
            e.Veto();
    });
    BindWnd(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // Skipped first so that the toolkit's own idle work still runs. Everything called from
        // here runs very often and therefore writes to a widget only when its text differs.
        e.Skip();
        UpdateIndicators();
        UpdateFrameTitles();
        // While the application reports more work, another idle event is requested instead of
        // waiting for new input.
        if (CWinApp* app = AfxGetApp(); app && app->OnIdle(0))
            e.RequestMore();
    });
    m_pClient->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this, frame](wxAuiNotebookEvent& e) {
        e.Skip();
        // The notebook can still send page events while the window is being torn down. The
        // captured pointer is compared before it is used.
        if (FromHandlePermanent(frame) != this)
            return; // the frame is going
        CMDIChildWnd* now = MDIGetActive();
        // Selecting a tab through MDIActivate also ends up here; comparing with the last reported
        // child keeps the switch from being announced twice.
        if (now != m_pActiveChild) {
            CMDIChildWnd* old = m_pActiveChild;
            m_pActiveChild = now;
            OnActiveChildChanged(old, now);
        }
    });
    m_pClient->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this, frame](wxAuiNotebookEvent& e) {
        // The tab's close button: the child frame decides and removes itself.
        e.Veto();
        if (FromHandlePermanent(frame) != this)
            return;
        wxWindow* page = m_pClient->GetPage(size_t(e.GetSelection()));
        // OnClose may refuse, in which case the tab simply stays.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(FromHandlePermanent(page)))
            child->OnClose();
    });

    // OnCreate is where a derived frame can add its bars and panes, so the notebook and handlers
    // are set up before it. A result of -1 gives the window up.
    if (OnCreate() == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The notebook's pane was only recorded by the AddPane above; Update lays it out.
    m_dock.Update();
    return TRUE;
}

// Asks the notebook, not m_pActiveChild, so during a switch it may already name the new child. A
// frame without a tab is not found this way.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    if (!m_pClient)
        return nullptr;
    int sel = m_pClient->GetSelection();
    if (sel == wxNOT_FOUND)
        return nullptr;
    return dynamic_cast<CMDIChildWnd*>(FromHandlePermanent(m_pClient->GetPage(size_t(sel))));
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild)
{
    if (!pChild || !pChild->m_hWnd)
        return;
    int index = m_pClient->GetPageIndex(pChild->m_hWnd);
    // SetSelection can run the page-changed handler before it returns, which then sets
    // m_pActiveChild and reports the switch. The comparison below reports it only if that has not
    // happened.
    if (index != wxNOT_FOUND)
        m_pClient->SetSelection(size_t(index));
    if (m_pActiveChild != pChild) {
        CMDIChildWnd* old = m_pActiveChild;
        m_pActiveChild = pChild;
        OnActiveChildChanged(old, pChild);
    }
}

// Lists frames in notebook order; one whose tab is still deferred is missing.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> out;
    for (size_t i = 0; m_pClient && i < m_pClient->GetPageCount(); ++i)
        if (auto* c = dynamic_cast<CMDIChildWnd*>(FromHandlePermanent(m_pClient->GetPage(i))))
            out.push_back(c);
    return out;
}

CView* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* c = MDIGetActive();
    return c ? c->GetActiveView() : nullptr;
}

void CMDIFrameWnd::AddPane(wxWindow* pane, const wxAuiPaneInfo& info)
{
    m_dock.AddPane(pane, info);
    m_dock.Update();
}

void CMDIFrameWnd::ShowPane(const wxString& name, bool show)
{
    // A reference, so Show changes the manager's own record. An unknown name yields a pane that is
    // not IsOk and is left alone.
    wxAuiPaneInfo& p = m_dock.GetPane(name);
    if (p.IsOk()) {
        p.Show(show);
        m_dock.Update();
    }
}

bool CMDIFrameWnd::IsPaneVisible(const wxString& name)
{
    wxAuiPaneInfo& p = m_dock.GetPane(name);
    return p.IsOk() && p.IsShown();
}

wxAuiToolBar* CMDIFrameWnd::CreateToolBar(const wxString& name, const std::vector<ToolButton>& buttons)
{
    auto* bar = new wxAuiToolBar(m_hWnd, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_DEFAULT_STYLE);
    for (const ToolButton& b : buttons) {
        // Command number 0 stands for a separator.
        if (b.nID == 0) {
            bar->AddSeparator();
            continue;
        }
        wxBitmapBundle bmp =
            b.bitmap.IsOk() ? b.bitmap : wxArtProvider::GetBitmapBundle(wxART_EXECUTABLE_FILE, wxART_TOOLBAR, wxSize(16, 16));
        // The toolkit id must come from CommandToWxId, since the event handlers turn it back with
        // WxIdToCommand. The label doubles as the tooltip.
        bar->AddTool(CommandToWxId(b.nID), b.label, bmp, b.label);
    }
    bar->Realize();
    // The name serves as caption and as the key for ShowPane and IsPaneVisible, so it should be
    // unique among the panes.
    m_dock.AddPane(bar, wxAuiPaneInfo().Name(name).Caption(name).ToolbarPane().Top());
    m_dock.Update();
    return bar;
}

void CMDIFrameWnd::CreateStatusBar(const std::vector<UINT>& indicators)
{
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    m_indicators = indicators;
    wxStatusBar* bar = frame->CreateStatusBar(int(std::max<size_t>(1, indicators.size())));
    // The first field stretches and the others are 100 pixels wide: three indicators give -1, 100,
    // 100. An empty list still makes one field, with the toolkit's default width.
    std::vector<int> widths(indicators.size(), 100);
    if (!widths.empty())
        widths[0] = -1;
    if (!widths.empty())
        bar->SetStatusWidths(int(widths.size()), widths.data());
}

void CMDIFrameWnd::UpdateFrameTitles()
{
    if (!m_hWnd || !m_pClient)
        return;
    auto mark = [](CMDIChildWnd* child) {
        CDocument* doc = child ? child->GetActiveDocument() : nullptr;
        return wxString(doc && doc->IsModified() ? "*" : "");
    };
    // The star is part of the caption but not of the child's stored title, so it is worked out
    // afresh here: "a.txt" becomes "*a.txt" once modified and loses the star after a save.
    for (CMDIChildWnd* child : GetChildFrames()) {
        if (child->GetWindowText().empty())
            continue; // not titled yet
        const int index = m_pClient->GetPageIndex(child->m_hWnd);
        const wxString label = mark(child) + child->GetWindowText();
        if (index != wxNOT_FOUND && m_pClient->GetPageText(size_t(index)) != label)
            m_pClient->SetPageText(size_t(index), label);
    }
    CWinApp* app = AfxGetApp();
    wxString title = app ? app->m_pszAppName : wxString();
    // With an application named "Editor" and a modified "a.txt" in front, the title is "*a.txt -
    // Editor". With no application name it is "*a.txt", and with no titled child it is the
    // application name alone.
    if (CMDIChildWnd* active = MDIGetActive(); active && !active->GetWindowText().empty())
        title = mark(active) + active->GetWindowText() + (title.empty() ? wxString() : " - " + title);
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    if (frame->GetTitle() != title)
        frame->SetTitle(title);
}

void CMDIFrameWnd::SetMessageText(const wxString& text) { SetPaneText(0, text); }

void CMDIFrameWnd::SetPaneText(int index, const wxString& text)
{
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    // An index beyond the last field is ignored, as is a call made before there is a status bar.
    if (wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr; bar && index < bar->GetFieldsCount())
        if (bar->GetStatusText(index) != text)
            bar->SetStatusText(text, index);
}

wxString CMDIFrameWnd::GetPaneText(int index) const
{
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    return bar && index < bar->GetFieldsCount() ? bar->GetStatusText(index) : wxString();
}

void CMDIFrameWnd::UpdateIndicators()
{
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        // Fields with command 0 are not polled, which leaves them to SetPaneText and
        // SetMessageText.
        if (m_indicators[i] == 0)
            continue;
        CCmdUI ui(m_indicators[i]);
        // A disabled indicator is blanked. One that nobody handles, or whose handler sets no text,
        // keeps what it shows.
        if (UpdateCommandUI(ui) && ui.m_bTextSet)
            SetPaneText(int(i), ui.m_bEnabled ? ui.m_strText : wxString());
    }
}

// Collects shortcuts from top to bottom, entering a submenu where it stands. The order matters to
// SetAccelerators, where the first command on a key leads.
std::vector<ACCEL> MenuAccelerators(const wxMenu* menu)
{
    std::vector<ACCEL> out;
    if (!menu)
        return out;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            std::vector<ACCEL> sub = MenuAccelerators(item->GetSubMenu());
            out.insert(out.end(), sub.begin(), sub.end());
            continue;
        }
        // The shortcut is the part of a label after a tab, as in "Save\tCtrl+S"; items without one
        // have nothing to collect.
        if (item->IsSeparator() || item->GetItemLabel().Find('\t') == wxNOT_FOUND)
            continue;
        // GetAccel hands over a new object that the caller must delete.
        std::unique_ptr<wxAcceleratorEntry> entry(item->GetAccel());
        if (entry && entry->IsOk())
            out.push_back(ACCEL{entry->GetFlags(), entry->GetKeyCode(), WxIdToCommand(item->GetId())});
    }
    return out;
}

std::vector<ACCEL> MenuBarAccelerators(const wxMenuBar* bar)
{
    std::vector<ACCEL> out;
    for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i) {
        std::vector<ACCEL> menu = MenuAccelerators(bar->GetMenu(i));
        out.insert(out.end(), menu.begin(), menu.end());
    }
    return out;
}

// The toolkit's table has room for one command per key, so later commands on the same key are kept
// as alternates of the first. Ctrl+s for 10, Ctrl+S for 20 and Ctrl+S for 10 again give one entry,
// Ctrl+S for 10, with 20 as its alternate. A new call replaces both tables.
void CMDIFrameWnd::SetAccelerators(const std::vector<ACCEL>& table)
{
    std::vector<wxAcceleratorEntry> entries;
    std::map<std::pair<int, int>, UINT> first;
    m_accelAlternates.clear();
    for (const ACCEL& a : table) {
        // Letters match in either case; the table holds them upper-cased.
        const int key = (a.key >= 'a' && a.key <= 'z') ? a.key - 'a' + 'A' : a.key;
        // An occupied key keeps its first command; emplace then returns that entry with added
        // false.
        auto [at, added] = first.emplace(std::make_pair(a.flags, key), a.cmd);
        if (added) {
            entries.emplace_back(a.flags, key, CommandToWxId(a.cmd));
        } else if (at->second != a.cmd) {
            // Filed under the leading command, because that is what the menu event for the key
            // carries.
            std::vector<UINT>& others = m_accelAlternates[at->second];
            if (std::find(others.begin(), others.end(), a.cmd) == others.end())
                others.push_back(a.cmd);
        }
    }
    wxAcceleratorTable accel(int(entries.size()), entries.data());
    m_hWnd->SetAcceleratorTable(accel);
}

// Tries the leading command and then its alternates in table order. If 10 has the alternate 20 and
// is disabled while 20 is enabled, the key runs 20. Returns 0 when none can run, and nothing is
// sent then. Clicks on menus and tool bars pass through here too.
UINT CMDIFrameWnd::EnabledCommandOfKey(UINT cmd)
{
    std::vector<UINT> candidates{cmd};
    if (auto it = m_accelAlternates.find(cmd); it != m_accelAlternates.end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    // Nobody handling a command also means nobody runs it.
    for (UINT c : candidates) {
        // A fresh object per candidate, so that one command's state does not carry over to the
        // next.
        CCmdUI ui(c);
        if (UpdateCommandUI(ui) && ui.m_bEnabled)
            return c;
    }
    return 0;
}

std::vector<UINT> CMDIFrameWnd::CommandsOfKey(int flags, int key)
{
    std::vector<UINT> out;
    if (!m_hWnd)
        return out;
    // A made-up key press is put to the window's own table, so the answer follows the same
    // matching as a real key. It is not sent anywhere, so no command runs.
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key; // as the table holds letters
    e.SetControlDown((flags & wxACCEL_CTRL) != 0);
    e.SetAltDown((flags & wxACCEL_ALT) != 0);
    e.SetShiftDown((flags & wxACCEL_SHIFT) != 0);
    const wxAcceleratorTable* table = m_hWnd->GetAcceleratorTable();
    const int id = table ? table->GetCommand(e) : -1;
    if (id == -1)
        return out;
    // The leading command has to stay in front, because CommandOfKey passes the first element to
    // EnabledCommandOfKey.
    out.push_back(WxIdToCommand(id));
    if (auto it = m_accelAlternates.find(out.front()); it != m_accelAlternates.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

UINT CMDIFrameWnd::CommandOfKey(int flags, int key)
{
    const std::vector<UINT> commands = CommandsOfKey(flags, key); // the table's own command first
    return commands.empty() ? 0 : EnabledCommandOfKey(commands.front());
}

void CMDIFrameWnd::RegisterCommandTarget(CCmdTarget* target)
{
    // Targets are held as plain pointers and asked in the order they were registered. A target
    // must be unregistered before it dies; registering it twice has no further effect.
    if (std::find(m_targets.begin(), m_targets.end(), target) == m_targets.end())
        m_targets.push_back(target);
}

void CMDIFrameWnd::UnregisterCommandTarget(CCmdTarget* target)
{
    m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), target), m_targets.end());
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    // The active child comes first, so its view and document can override a command of the main
    // frame. The first TRUE ends the search, which means a target or the application sees just
    // what the others left.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, pCmdUI))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, pCmdUI))
        return TRUE;
    // A handler may register or unregister targets while it runs, which would upset a loop over
    // m_targets itself.
    std::vector<CCmdTarget*> targets = m_targets;
    for (CCmdTarget* t : targets)
        if (t->OnCmdMsg(nID, pCmdUI))
            return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, pCmdUI);
}

// A null CCmdUI means run the command; a non-null one asks for its state.
void CMDIFrameWnd::SendCommand(UINT nID) { OnCmdMsg(nID, nullptr); }

// TRUE from the route is not enough: the object must also be marked as handled.
bool CMDIFrameWnd::UpdateCommandUI(CCmdUI& ui) { return OnCmdMsg(ui.m_nID, &ui) && ui.m_bHandled; }

void CMDIFrameWnd::OnActiveChildChanged(CMDIChildWnd* pOld, CMDIChildWnd* pNew)
{
    CView* oldView = pOld ? pOld->GetActiveView() : nullptr;
    CView* newView = pNew ? pNew->GetActiveView() : nullptr;
    // The old view is deactivated before the new one is activated, and the application hears last.
    // Either view may be null, as when the last tab closes, and the application is then told null.
    if (oldView)
        oldView->OnActivateView(FALSE, newView, oldView);
    if (newView)
        newView->OnActivateView(TRUE, newView, oldView);
    if (CWinApp* app = AfxGetApp())
        app->OnActiveViewChanged(newView);
}

void CMDIFrameWnd::OnChildClosed(CMDIChildWnd* pChild)
{
    int index = m_pClient ? m_pClient->GetPageIndex(pChild->m_hWnd) : wxNOT_FOUND;
    if (m_pActiveChild == pChild) {
        // Cleared before the change is reported, so that the dying child is no longer recorded as
        // active.
        m_pActiveChild = nullptr;
        OnActiveChildChanged(pChild, nullptr);
    }
    (void)index; // the tab is gone already: DeletePage removes it before destroying the page
    CMDIChildWnd* now = MDIGetActive();
    // The notebook may have selected a neighbour on removing the tab. If the page-changed handler
    // has already reported it, m_pActiveChild equals it and nothing is sent again.
    if (now && now != pChild && now != m_pActiveChild) {
        m_pActiveChild = now;
        OnActiveChildChanged(nullptr, now);
    }
}

bool CMDIFrameWnd::OnCloseMainFrame()
{
    CWinApp* app = AfxGetApp();
    // The user is asked before anything closes, so a refusal leaves the documents open.
    if (app && !app->SaveAllModified())
        return false;
    // Documents close while the main window and its notebook still exist, because their frames are
    // removed through the notebook.
    if (app)
        app->CloseAllDocuments(FALSE);
    DestroyWindow();
    return true;
}

void CMDIFrameWnd::OnDestroy()
{
    m_dock.UnInit();
    // Once this is null, CreateNewFrame refuses to make further child frames.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
}

// ---- application-wide ------------------------------------------------------

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    // Null without an application object, and again after the main window has been destroyed.
    return app ? app->m_pMainWnd : nullptr;
}
