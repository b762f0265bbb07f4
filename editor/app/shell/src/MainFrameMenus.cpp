// The main frame beyond its layout: the drop-downs of the standard tool bar
// (New, Undo, Redo, the channel switches), the application's name in menu
// texts, full screen, and the output level pane.
#include <algorithm>

#include <wx/aui/auibar.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "MainFrameLayout.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "resources/string_table.h"

using namespace EditorCmd;

namespace {

constexpr UINT kSelectAllChannels = 512;
constexpr int kOutLevelPaneId = 0xE827;
constexpr UINT IDS_OUTPUT_LEVEL = 522;

wxString Str(UINT id) { return wxString::FromUTF8(LoadResString(id)); }

} // namespace

void CMainFrame::AddShellCommands()
{
    AddCommand(FullScreen, [this] { OnFullScreen(); });
    AddUpdateUI(FullScreen, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->SetCheck(m_bFullScreen ? 1 : 0);
    });
}

// ---- drop-downs --------------------------------------------------------------

wxMenu* CMainFrame::BuildDropDownMenu(UINT nID)
{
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

void CMainFrame::InstallMenuDropDown(wxAuiToolBar* bar, UINT nID)
{
    const int id = CommandToWxId(nID);
    if (!bar || !bar->FindTool(id))
        return;
    bar->SetToolDropDown(id, true);
    if (std::find(m_menuDropDowns.begin(), m_menuDropDowns.end(), nID) != m_menuDropDowns.end())
        return;
    m_menuDropDowns.push_back(nID);
    bar->Bind(
        wxEVT_AUITOOLBAR_TOOL_DROPDOWN,
        [this, bar, id, nID](wxAuiToolBarEvent& e) {
            if (!e.IsDropDownClicked()) {
                e.Skip();
                return;
            }
            // The menu opens on the frame, whose routing runs its commands
            // and their states as for the menu bar.
            std::unique_ptr<wxMenu> menu(BuildDropDownMenu(nID));
            menu->UpdateUI(m_hWnd);
            const wxRect r = bar->GetToolRect(id);
            m_hWnd->PopupMenu(menu.get(), m_hWnd->ScreenToClient(bar->ClientToScreen(r.GetBottomLeft())));
        },
        id);
}

void CMainFrame::InstallDropDowns()
{
    wxAuiToolBar* bar = m_pStandardBar;
    if (!bar)
        return;
    InstallMenuDropDown(bar, NewRecording);
    m_undoButton.Install(bar, [this](CUndoMenu* popup) { FillUndoMenu(popup, false); });
    m_redoButton.Install(bar, [this](CUndoMenu* popup) { FillUndoMenu(popup, true); });
    InstallMenuDropDown(bar, kSelectAllChannels);
    bar->Realize();
}

bool CMainFrame::FillUndoMenu(CUndoMenu* popup, bool bRedo)
{
    CUndoButton& button = GetUndoButton(bRedo);
    std::vector<wxString> names;
    button.m_onChoose = nullptr;
    // The step names of the active document, the newest at the head.
    auto* source = dynamic_cast<CUndoListSource*>(GetActiveView());
    if (source) {
        for (const std::string& name : source->GetUndoListNames(bRedo))
            names.insert(names.begin(), wxString::FromUTF8(name));
        // The choice goes to this view, if it is still there then.
        CView* listed = GetActiveView();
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
        if (item->IsSubMenu())
            ReplaceAppNameInMenu(item->GetSubMenu());
        if (item->IsSeparator())
            continue;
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
        m_bPrevMaximized = frame->IsMaximized();
        m_wpPrev = frame->GetRect();
        m_bFullScreen = true;
        frame->ShowFullScreen(true, wxFULLSCREEN_NOBORDER | wxFULLSCREEN_NOCAPTION);
        return;
    }
    // Back to the placement from before, whatever the desktop kept of it.
    m_bFullScreen = false;
    frame->ShowFullScreen(false);
    if (m_bPrevMaximized) {
        frame->Maximize(true);
    } else {
        frame->Maximize(false);
        frame->SetSize(m_wpPrev);
    }
}

// ---- output level ------------------------------------------------------------

void CMainFrame::CreateOutLevelPane()
{
    if (!m_wndOutLevel.CreatePane(m_hWnd, kOutLevelPaneId))
        return;
    const wxSize best(std::max(m_wndOutLevel.m_hWnd->GetBestSize().x, 60), 220);
    GetDockManager().AddPane(m_wndOutLevel.m_hWnd, wxAuiPaneInfo()
                                                      .Name(kOutputLevel)
                                                      .Caption(Str(IDS_OUTPUT_LEVEL))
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
