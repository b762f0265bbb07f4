#pragma once
// Frame windows: the main frame with tabbed child windows, docking panes, tool
// bars and a status bar, and the child frame that holds one view.
//
// Command routing: a command (menu, tool bar, accelerator, bar dialog button)
// goes to the active child frame, which offers it to its active view (and the
// view to its document) before its own table; then to the main frame's own
// table, to the registered command targets in registration order, and last
// to the application. The first that handles it ends the search. Update-UI
// requests take the same road; a menu item or tool bar button that nobody
// handles is disabled.
#include <map>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/aui/auibook.h>
#include <wx/bmpbndl.h>

#include "framework/docview.h"

class CMDIFrameWnd;
class wxMenu;
class wxMenuBar;

class CFrameWnd : public CWnd {
public:
    virtual CView* GetActiveView() const { return m_pActiveView; }
    virtual void SetActiveView(CView* pView) { m_pActiveView = pView; }
    virtual CDocument* GetActiveDocument() const;
    // Caption from the active document's title.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle) {}

    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

protected:
    CView* m_pActiveView = nullptr;
};

// A tab of the main frame's client area with one view filling it.
class CMDIChildWnd : public CFrameWnd {
public:
    // Creates the tab and the view's window; answers false (and leaves
    // nothing behind) when the view cannot be created.
    virtual BOOL Create(CMDIFrameWnd* pMain, CDocument* pDoc, CView* pView);
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    // Called before Create: Create makes the window hidden and without its
    // tab, which AddTab adds later (a window can then be made, and its view
    // filled, before anyone sees it). Such a frame is not among the main
    // frame's children until then.
    void DeferTab() { m_bTabDeferred = true; }
    // The tab of a frame made after DeferTab, captioned with the window text
    // and not selected (MDIActivate selects it); false when the frame has its
    // tab already or no window.
    bool AddTab();

    // Adds a window below the view (a status bar of the child frame).
    void AddBottomWindow(wxWindow* window);

    // Makes this the active tab.
    void MDIActivate();
    void MDIMaximize() { MDIActivate(); }
    // Tab caption; the tab is redrawn only when the text changes.
    void SetWindowText(const wxString& text) override;
    wxString GetWindowText() const override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    // Close requested (menu, tab button, PostClose): asks the document whether
    // the frame may close, then destroys it.
    virtual void OnClose();

    BOOL DestroyWindow() override;
    void OnDestroy() override;
    // Child frames delete themselves with their window.
    void PostNcDestroy() override;

private:
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    wxSizer* m_pSizer = nullptr;
    wxString m_strTitle;
    bool m_bTabDeferred = false;
};

struct ToolButton {
    UINT nID = 0;         // 0: a separator
    wxBitmapBundle bitmap; // an empty bundle gets a stock icon
    wxString label;       // tool tip
};

struct ACCEL {
    int flags = 0; // wxACCEL_CTRL, wxACCEL_SHIFT, wxACCEL_ALT
    int key = 0;   // wx key code or character
    UINT cmd = 0;
};

// The accelerators a menu shows ("\tCtrl+X" after an item's text), its
// submenus' included, in menu order, each with the command of its item.
// Items whose key text the toolkit cannot read are left out.
std::vector<ACCEL> MenuAccelerators(const wxMenu* menu);
std::vector<ACCEL> MenuBarAccelerators(const wxMenuBar* bar);

class CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Creates the frame, its tabbed client area and its dock manager, then runs
    // OnCreate, where derived frames add their bars and panes.
    BOOL Create(const wxString& title, const wxSize& size = wxSize(1024, 768));
    virtual int OnCreate() { return 0; }

    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CMDIChildWnd* pChild);
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    CView* GetActiveView() const override;

    wxAuiManager& GetDockManager() { return m_dock; }
    wxAuiNotebook* GetClientNotebook() const { return m_pClient; }

    // Docking panes: a window (a CWnd's, or any) under the dock manager.
    void AddPane(wxWindow* pane, const wxAuiPaneInfo& info);
    void ShowPane(const wxString& name, bool show);
    bool IsPaneVisible(const wxString& name);
    // A tool bar docked at the top.
    wxAuiToolBar* CreateToolBar(const wxString& name, const std::vector<ToolButton>& buttons);
    // Status bar panes: id 0 is the message pane; the others show the text
    // their update-UI handler gives (SetText) at idle time.
    void CreateStatusBar(const std::vector<UINT>& indicators);
    void SetMessageText(const wxString& text);
    void SetPaneText(int index, const wxString& text);
    wxString GetPaneText(int index) const;
    // The frame's keys. A key given to several commands runs the first of
    // them that is enabled when it is pressed (Space plays, and stops while
    // playing).
    void SetAccelerators(const std::vector<ACCEL>& table);
    // The command a key stands for now, after the rule above; 0 for none.
    UINT CommandOfKey(int flags, int key);
    // Every command the table gives the key, in table order.
    std::vector<UINT> CommandsOfKey(int flags, int key);

    // Extra command targets asked after the frame and before the application
    // (docking panes that handle commands). Not owned.
    void RegisterCommandTarget(CCmdTarget* target);
    void UnregisterCommandTarget(CCmdTarget* target);

    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;
    // Runs a command from anywhere (menu, button, accelerator).
    void SendCommand(UINT nID);
    // Fills the update-UI state of a command; answers whether someone handled it.
    bool UpdateCommandUI(CCmdUI& ui);

    // The window title names the active document as window lists show it
    // ("song.wav - Sonavelle"), and each tab its document; a modified
    // document is marked with a leading "*" in both. Run at idle time.
    void UpdateFrameTitles();

    // The active child changed (also to none).
    virtual void OnActiveChildChanged(CMDIChildWnd* pOld, CMDIChildWnd* pNew);
    // Close of the main window: asks every document (SaveModified), closes them
    // and destroys the frame; answers false when the user cancelled.
    virtual bool OnCloseMainFrame();

    void OnDestroy() override;

private:
    friend class CMDIChildWnd;
    void OnChildClosed(CMDIChildWnd* pChild);
    void UpdateIndicators();
    wxAuiManager m_dock;
    wxAuiNotebook* m_pClient = nullptr;
    CMDIChildWnd* m_pActiveChild = nullptr;
    std::vector<CCmdTarget*> m_targets;
    std::vector<UINT> m_indicators;
    // Commands that share a key with the command the table holds for it.
    std::map<UINT, std::vector<UINT>> m_accelAlternates;
    // The enabled one of cmd and the commands sharing its key; 0 for none.
    UINT EnabledCommandOfKey(UINT cmd);
};
