// The main frame beyond its layout: the drop-downs of the standard tool bar
// (New, Undo, Redo, the channel switches), the application's name in menu
// texts, full screen, and the output level pane.
#include <algorithm>

#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "MainFrameLayout.h"
#include "ToolbarImages.h"
#include "appshell/CustomizeDlg.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"

using namespace EditorCmd;

namespace {

// Has to match the id of the Select All Channels button in kStandardTools, or the drop-down finds
// no button to sit on.
constexpr UINT kSelectAllChannels = 512;
constexpr int kOutLevelPaneId = 0xE827;
constexpr UINT IDS_OUTPUT_LEVEL = 522;

} // namespace

void CMainFrame::AddShellCommands()
{
    AddCommand(FullScreen, [this] { OnFullScreen(); });
    // The check mark follows m_bFullScreen, which OnFullScreen switches, and does not ask the
    // window.
    AddUpdateUI(FullScreen, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->SetCheck(m_bFullScreen ? 1 : 0);
    });
    AddCommand(Customize, [this] { OnCustomize(); });
    AddUpdateUI(Customize, [](CCmdUI* ui) { ui->m_bHandled = true; });
}

// ---- drop-downs --------------------------------------------------------------

wxMenu* CMainFrame::BuildDropDownMenu(UINT nID)
{
    // A command without a drop-down gives an empty menu, not null. The caller owns the result.
    auto* menu = new wxMenu;
    if (nID == NewRecording) {
        // File > New as the File menu lists it.
        AppendMenuCommand(menu, NewRecording, "&Recording...\tCtrl+N");
        AppendMenuCommand(menu, NewCDProject, "CD Project...");
        AppendMenuCommand(menu, MultitrackProject, "Multitrack Project...\tCtrl+Shift+N");
        AppendMenuCommand(menu, CleaningWizard, "Cleaning Wizard...");
        AppendMenuCommand(menu, BatchWizard, "&Batch Processing Wizard...");
    } else if (nID == kSelectAllChannels) {
        // The eight channel switches, then all channels.
        for (const ToolDef& t : kChannelTools)
            AppendMenuCommand(menu, t.nID, wxString::FromUTF8(t.label), wxITEM_CHECK);
        menu->AppendSeparator();
        AppendMenuCommand(menu, kSelectAllChannels, "Select All Channels");
    }
    return menu;
}

// Gives the button an arrow that opens the menu of BuildDropDownMenu. Does nothing while the
// button is not on the bar, for instance when the user has hidden it, and can be called again
// after each rebuild.
void CMainFrame::InstallMenuDropDown(wxAuiToolBar* bar, UINT nID)
{
    const int id = CommandToWxId(nID);
    if (!bar || !bar->FindTool(id))
        return;
    bar->SetToolDropDown(id, true);
    // The arrow belongs to the tool and is lost when the bar is cleared, but the handler is bound
    // to the bar and outlasts that. Binding it again would add a second handler for the same
    // button.
    if (std::find(m_menuDropDowns.begin(), m_menuDropDowns.end(), nID) != m_menuDropDowns.end())
        return;
    m_menuDropDowns.push_back(nID);
    bar->Bind(
        wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
        [this, bar, id, nID](wxAuiToolBarEvent& e) {
            // A click on the button itself, beside the arrow, is passed on so that it still runs
            // the command.
            if (!e.IsDropDownClicked()) {
                e.Skip();
                return;
            }
            // The menu opens on the frame, whose routing runs its commands
            // and their states as for the menu bar.
            std::unique_ptr<wxMenu> menu(BuildDropDownMenu(nID));
            // PopupMenu returns after the menu has closed, so the pointer keeps the menu alive
            // long enough. The states are brought up to date before it shows.
            menu->UpdateUI(m_hWnd);
            // The menu hangs from the button's lower left corner. PopupMenu expects coordinates of
            // the frame, so the point goes from the bar to the screen and from there to the frame.
            const wxRect r = bar->GetToolRect(id);
            m_hWnd->PopupMenu(menu.get(), m_hWnd->ScreenToClient(bar->ClientToScreen(r.GetBottomLeft())));
        },
        id);
}

// Has to run after every rebuild of the standard bar, since new tools come without their arrows.
void CMainFrame::InstallDropDowns()
{
    wxAuiToolBar* bar = m_pStandardBar;
    if (!bar)
        return;
    InstallMenuDropDown(bar, NewRecording);
    m_undoButton.Install(bar, [this](CUndoMenu* popup) { FillUndoMenu(popup, false); });
    m_redoButton.Install(bar, [this](CUndoMenu* popup) { FillUndoMenu(popup, true); });
    InstallMenuDropDown(bar, kSelectAllChannels);
    // The arrows widen their buttons, so the bar has to be laid out again.
    bar->Realize();
}

// Refreshes the step names of the undo or redo button and, if a popup is given, its list. With a
// null popup just the button is updated.
bool CMainFrame::FillUndoMenu(CUndoMenu* popup, bool bRedo)
{
    CUndoButton& button = GetUndoButton(bRedo);
    std::vector<wxString> names;
    // Cleared first, so that a view without an undo list does not leave the choice handler of an
    // earlier view in place.
    button.m_onChoose = nullptr;
    // The step names of the active document, the newest at the head.
    auto* source = dynamic_cast<CUndoListSource*>(GetActiveView());
    if (source) {
        // Inserting at the head turns the order round: names delivered as A, B, C end up as C, B,
        // A.
        for (const std::string& name : source->GetUndoListNames(bRedo))
            names.insert(names.begin(), wxString::FromUTF8(name));
        // The choice goes to this view, if it is still there then.
        CView* listed = GetActiveView();
        // The view may be closed before the choice is made. The stored pointer is therefore just
        // compared with the views of the open child windows, and used once one of them matches;
        // otherwise the choice is dropped.
        button.m_onChoose = [this, listed, bRedo](int steps) {
            for (CMDIChildWnd* child : GetChildFrames())
                if (child->GetActiveView() == listed) {
                    if (auto* target = dynamic_cast<CUndoListSource*>(listed))
                        target->UndoSteps(bRedo, steps);
                    return;
                }
        };
    }
    button.SetNames(std::move(names));
    if (popup && popup->GetMenuBar())
        popup->GetMenuBar()->FillList();
    return true;
}

// ---- menus -------------------------------------------------------------------

void CMainFrame::ReplaceAppNameInMenu(wxMenu* menu)
{
    if (!menu)
        return;
    const wxMenuItemList& items = menu->GetMenuItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        wxMenuItem* item = *it;
        // An item with a submenu has a text of its own, so after the submenu is done the loop goes
        // on to the item's label.
        if (item->IsSubMenu())
            ReplaceAppNameInMenu(item->GetSubMenu());
        if (item->IsSeparator())
            continue;
        // GetItemLabel returns the text with its mnemonic and shortcut, so both survive when the
        // label is set again.
        const wxString text = item->GetItemLabel();
        if (text.Contains(wxString::FromUTF8("§APPNAME§")))
            item->SetItemLabel(ReplaceAppNamePlaceholder(text));
    }
}

// ---- full screen -------------------------------------------------------------

void CMainFrame::OnFullScreen()
{
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    if (!frame)
        return;
    frame->Raise();
    if (!m_bFullScreen) {
        // Both values are taken before the switch, because afterwards the frame would report its
        // full-screen size.
        m_bPrevMaximized = frame->IsMaximized();
        m_wpPrev = frame->GetRect();
        m_bFullScreen = true;
        frame->ShowFullScreen(true, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION);
        return;
    }
    // Back to the placement from before, whatever the desktop kept of it.
    m_bFullScreen = false;
    frame->ShowFullScreen(false);
    auto restore = [this, frame] {
        // The delayed second call may come after the user has gone back to full screen; the old
        // placement must not be applied then.
        if (m_bFullScreen)
            return;
        if (m_bPrevMaximized) {
            frame->Maximize(true);
        } else {
            // The maximized state is left before the size is set, so that the saved rectangle
            // applies to a normal window.
            frame->Maximize(false);
            if (frame->GetRect() != m_wpPrev)
                frame->SetSize(m_wpPrev);
        }
    };
    restore();
    // A desktop without a window manager may answer the full-screen size
    // after the restore; the placement is put back once more afterwards.
    wxWindowRef alive(frame);
    // The weak reference turns null when the frame is destroyed, and the queued call then does
    // nothing. The call holds its own copy of restore, since this function has long returned by
    // then.
    frame->CallAfter([alive, restore] {
        if (alive)
            restore();
    });
}

// ---- output level ------------------------------------------------------------

void CMainFrame::CreateOutLevelPane()
{
    // If the pane's window can't be created, the dock manager is not told of it.
    if (!m_wndOutLevel.CreatePane(m_hWnd, kOutLevelPaneId))
        return;
    // At least 60 pixels wide: a best width of 45 becomes 60, one of 84 stays 84.
    const wxSize best(std::max(m_wndOutLevel.m_hWnd->GetBestSize().x, 60), 220);
    // The dock manager knows the pane by its name, which therefore has to stay the same whatever
    // the caption says. DestroyOnClose is not set, so the close button hides the pane and keeps
    // its window.
    GetDockManager().AddPane(m_wndOutLevel.m_hWnd, wxAuiPaneInfo()
                                                      .Name(kOutputLevel)
                                                      .Caption(LoadFrameworkString(IDS_OUTPUT_LEVEL))
                                                      .BestSize(best)
                                                      .MinSize(wxSize(50, 100))
                                                      .FloatingSize(wxSize(90, 260))
                                                      .CloseButton(true)
                                                      .Floatable(true)
                                                      .Dockable(true)
                                                      .Right()
                                                      .Layer(1)
                                                      .Row(0)
                                                      .Position(0));
}

// ---- tool bar customisation -------------------------------------------------

namespace {

// The standard and transport bars store what is hidden, so a button added to their tables shows up
// for users with saved settings too. The user bar stores what it shows, in order.
constexpr const char* kToolSection = "Settings";
constexpr const char* kHiddenStandardEntry = "HiddenStandardTools";
constexpr const char* kHiddenTransportEntry = "HiddenTransportTools";
constexpr const char* kUserToolsEntry = "UserTools";

// Searches just the standard and transport lists, so the commands of the other bars can't be put
// on the user bar. The pointer leads into a constant list and stays valid.
const ToolDef* FindToolDef(UINT nID)
{
    for (const auto* tools : {&kStandardTools, &kTransportTools})
        for (const ToolDef& t : *tools)
            if (t.nID == nID)
                return &t;
    return nullptr;
}

// Commands of the text "1,2,3" that are buttons of the bars, each once.
std::vector<UINT> ParseIds(const wxString& text)
{
    std::vector<UINT> ids;
    for (const wxString& part : wxSplit(text, ',', '\0')) {
        unsigned long v = 0;
        // Text that is no number, unknown commands and repeats are dropped silently:
        // "1401,x,1401,1300" gives just 1401, since 1300 is a volume tool. An empty text gives an
        // empty list.
        if (part.ToULong(&v) && FindToolDef(UINT(v)) && std::find(ids.begin(), ids.end(), UINT(v)) == ids.end())
            ids.push_back(UINT(v));
    }
    return ids;
}

// The counterpart of ParseIds: 1401 and 275 become "1401,275", and an empty list becomes an empty
// text.
wxString JoinIds(const std::vector<UINT>& ids)
{
    wxString text;
    for (UINT id : ids) {
        if (!text.empty())
            text += ",";
        text << id;
    }
    return text;
}

bool Contains(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// Compares the characters of the names, not the pointers. A null or unknown name gives null, which
// the callers take as nothing to do.
wxAuiToolBar* CMainFrame::ToolBarOf(const char* bar) const
{
    const std::string name(bar ? bar : "");
    if (name == kStandardBar)
        return m_pStandardBar;
    if (name == kTransportBar)
        return m_pTransportBar;
    if (name == kUserBar)
        return m_pUserBar;
    return nullptr;
}

// Expects the bars to exist already, since a bar that is missing is skipped by the rebuild. All
// three lists are read first, because RebuildToolBar works from them.
void CMainFrame::LoadToolCustomization()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    m_hiddenStandard = ParseIds(app->GetProfileString(kToolSection, kHiddenStandardEntry, wxString()));
    m_hiddenTransport = ParseIds(app->GetProfileString(kToolSection, kHiddenTransportEntry, wxString()));
    m_userTools = ParseIds(app->GetProfileString(kToolSection, kUserToolsEntry, wxString()));
    for (const char* bar : {kStandardBar, kTransportBar, kUserBar})
        RebuildToolBar(bar);
}

void CMainFrame::SaveToolCustomization() const
{
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileString(kToolSection, kHiddenStandardEntry, JoinIds(m_hiddenStandard));
        app->WriteProfileString(kToolSection, kHiddenTransportEntry, JoinIds(m_hiddenTransport));
        app->WriteProfileString(kToolSection, kUserToolsEntry, JoinIds(m_userTools));
    }
}

// Works out the wanted buttons from the tables and the user's lists, then clears the bar and fills
// it again. The bar object itself stays, and with it its pane and its event handlers.
void CMainFrame::RebuildToolBar(const char* name)
{
    wxAuiToolBar* bar = ToolBarOf(name);
    if (!bar)
        return;
    std::vector<ToolDef> defs;
    const std::string which(name);
    if (which == kUserBar) {
        for (UINT id : m_userTools)
            if (const ToolDef* t = FindToolDef(id))
                defs.push_back(*t);
    } else {
        const auto& all = which == kStandardBar ? kStandardTools : kTransportTools;
        const auto& hidden = which == kStandardBar ? m_hiddenStandard : m_hiddenTransport;
        // With Rewind and Begin of Recording hidden on the transport bar, the separator after
        // Record is kept and the next one is dropped, because the last entry taken is a separator
        // already.
        for (const ToolDef& t : all) {
            // No separator at the start, at the end or after another.
            if (!t.nID && (defs.empty() || !defs.back().nID))
                continue;
            if (t.nID && Contains(hidden, t.nID))
                continue;
            defs.push_back(t);
        }
        // Hiding Select All Channels, the last standard button, leaves the separator before it at
        // the end; it is removed here.
        while (!defs.empty() && !defs.back().nID)
            defs.pop_back();
    }
    bar->ClearTools();
    for (const ToolDef& t : defs) {
        if (!t.nID) {
            bar->AddSeparator();
            continue;
        }
        const wxString label = wxString::FromUTF8(t.label);
        // A command without a picture of its own gets a stock icon, so that its button is not
        // blank.
        wxBitmapBundle glyph = ToolGlyph(t.nID, label);
        if (!glyph.IsOk())
            glyph = wxArtProvider::GetBitmapBundle(wxART_EXECUTABLE_FILE, wxART_TOOLBAR, wxSize(16, 16));
        bar->AddTool(CommandToWxId(t.nID), label, glyph, label);
    }
    bar->Realize();
    if (bar == m_pStandardBar)
        InstallDropDowns();
    // For a bar the dock manager does not hold, GetPane returns an empty record, and IsOk is
    // false.
    wxAuiPaneInfo& pane = GetDockManager().GetPane(bar);
    if (pane.IsOk()) {
        // The pane remembers its old size, so a bar with more or fewer buttons has to report the
        // new one. The user bar is hidden while it is empty.
        pane.BestSize(bar->GetBestSize());
        if (bar == m_pUserBar)
            pane.Show(!defs.empty());
    }
    GetDockManager().Update();
}

// Lists the commands in the order the bar shows them, without separators; an unknown bar gives an
// empty list.
std::vector<UINT> CMainFrame::GetToolBarCommands(const char* name) const
{
    std::vector<UINT> ids;
    if (wxAuiToolBar* bar = ToolBarOf(name))
        for (size_t i = 0; i < bar->GetToolCount(); ++i)
            if (wxAuiToolBarItem* item = bar->FindToolByIndex(int(i)); item && item->GetKind() != wxITEM_SEPARATOR)
                ids.push_back(WxIdToCommand(item->GetId()));
    return ids;
}

// Changes one button, rebuilds its bar and saves the settings at once. An unknown command or bar
// changes nothing.
void CMainFrame::SetToolShown(const char* name, UINT nID, bool shown)
{
    if (!FindToolDef(nID))
        return;
    const std::string which(name ? name : "");
    if (which == kUserBar) {
        // Removed first, so that the command is listed once. Showing a button that is already
        // there moves it to the end: 1401, 275 becomes 275, 1401 when 1401 is shown again.
        std::erase(m_userTools, nID);
        if (shown)
            m_userTools.push_back(nID);
    } else if (which == kStandardBar || which == kTransportBar) {
        auto& hidden = which == kStandardBar ? m_hiddenStandard : m_hiddenTransport;
        std::erase(hidden, nID);
        if (!shown)
            hidden.push_back(nID);
    } else {
        return;
    }
    RebuildToolBar(name);
    SaveToolCustomization();
}

// An empty list means every button for the standard and transport bars, but no button, and so a
// hidden bar, for the user bar.
void CMainFrame::ResetToolBar(const char* name)
{
    const std::string which(name ? name : "");
    if (which == kUserBar)
        m_userTools.clear();
    else if (which == kStandardBar)
        m_hiddenStandard.clear();
    else if (which == kTransportBar)
        m_hiddenTransport.clear();
    else
        return;
    RebuildToolBar(name);
    SaveToolCustomization();
}

void CMainFrame::OnCustomize()
{
    CCustomizeDlg dlg(this);
    dlg.DoModal();
}
