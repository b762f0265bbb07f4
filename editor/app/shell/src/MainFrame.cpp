#include "appshell/MainFrame.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/textentry.h>

#include "MainFrameLayout.h"
#include "ToolbarImages.h"
#include "appshell/EditorCommands.h"
#include "appshell/EditorParts.h"
#include "appshell/SonavelleApp.h"
#include "win32/guid.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "options/ViewPage.h"
#include "win32/profile.h"

using namespace EditorCmd;

namespace {

std::vector<ToolButton> Buttons(const std::vector<ToolDef>& tools)
{
    std::vector<ToolButton> out;
    for (const ToolDef& t : tools) {
        ToolButton b;
        b.nID = t.nID;
        if (t.nID) {
            b.label = wxString::FromUTF8(t.label);
            b.bitmap = ToolGlyph(t.nID, b.label);
        }
        out.push_back(b);
    }
    return out;
}

// The analyzer controls of the control library.
constexpr CLSID kLevelMeterCtrl = MakeGuid("{D2C693D3-643F-48AF-88FD-5667D15826D9}");
constexpr CLSID kTimeDisplayCtrl = MakeGuid("{505BF868-507C-4E7C-9E17-52964B221419}");
constexpr CLSID kFFTAnalyzerCtrl = MakeGuid("{59210019-F2B2-426F-8A84-4B9BAD4B9F3F}");
constexpr CLSID kPhaseCorrelationCtrl = MakeGuid("{B7FD1DDB-FAEB-4CC1-8280-FCB8936780AD}");

struct AnalyzerDef {
    const char* name;
    CLSID clsid;
    int id;
    UINT caption;
    wxSize size;
};

const AnalyzerDef kAnalyzers[4] = {
    {CMainFrame::kLevelMeters, kLevelMeterCtrl, 0xE820, 179, wxSize(100, 140)},
    {CMainFrame::kPlaybackPosition, kTimeDisplayCtrl, 0xE821, 241, wxSize(100, 140)},
    {CMainFrame::kFftAnalyzer, kFFTAnalyzerCtrl, 0xE822, 245, wxSize(400, 140)},
    {CMainFrame::kPhaseCorrelation, kPhaseCorrelationCtrl, 0xE823, 247, wxSize(100, 100)},
};

constexpr const char* kLayoutSection = "Settings";
constexpr const char* kLayoutEntry = "Layout";
constexpr const char* kLayoutPanesEntry = "LayoutPanes";

// The names of the bars and panes the frame has. A layout saved by a frame
// with other panes is not restored: the dock manager would hide every pane
// the saved layout does not name.
wxString PaneNames(wxAuiManager& dock)
{
    wxArrayString names;
    wxAuiPaneInfoArray& panes = dock.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        names.push_back(panes.Item(i).name);
    names.Sort();
    return wxJoin(names, ';');
}

// The size a docking pane needs to show its caption whole (with the
// pane's buttons) and its content at the size the content asks for.
wxSize PaneSizeFor(wxAuiManager& dock, const wxString& caption, wxSize size, wxSize content)
{
    wxAuiDockArt* art = dock.GetArtProvider();
    wxClientDC dc(dock.GetManagedWindow());
    dc.SetFont(art->GetFont(wxAUI_DOCKART_CAPTION_FONT));
    const int buttons = 3 * art->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE);
    const int captionWidth = dc.GetTextExtent(caption).x + buttons + 2 * art->GetMetric(wxAUI_DOCKART_GRIPPER_SIZE) + 12;
    size.IncTo(content);
    size.x = std::max(size.x, captionWidth);
    return size;
}

} // namespace

CMainFrame::CMainFrame()
{
    AddToggle(ViewStandardBar, kStandardBar, false);
    AddToggle(ViewTransportBar, kTransportBar, false);
    AddToggle(ViewZoomBar, kZoomBar, false);
    AddToggle(ViewVolumeBar, kVolumeBar, false);
    AddToggle(ViewEffectsBar, kEffectsBar, false);
    AddToggle(ViewEnhancementBar, kEnhancementBar, false);
    AddToggle(ViewChannelsBar, kChannelsBar, false);
    AddToggle(ViewLevelMeter, kLevelMeters, true);
    AddToggle(ViewFftAnalyzer, kFftAnalyzer, true);
    AddToggle(ViewPhaseMeter, kPhaseCorrelation, true);
    AddToggle(ViewBigTime, kPlaybackPosition, true);
    AddToggle(ViewRegionList, kRegionList, false);
    AddToggle(ViewLabelList, kLabelList, false);
    AddToggle(ViewFileBrowser, kFileBrowser, false);
    AddToggle(ViewEffectChain, kEffectChain, false);
    AddToggle(ViewOutputLevel, kOutputLevel, false);
    AddTimeFormat(TimeHmsMs, 0);
    AddTimeFormat(TimeSamples, 4);
    AddTimeFormat(TimeSmpte, 3);
    AddTimeFormat(TimeBars, 2);
    AddCommand(CloseAllWindows, [] {
        if (CWinApp* app = AfxGetApp(); app && app->SaveAllModified())
            app->CloseAllDocuments(FALSE);
    });
    AddUpdateUI(CloseAllWindows, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(!GetChildFrames().empty());
    });
    AddShellCommands();
}

CMainFrame::~CMainFrame() { RemoveViewPanesFromApp(); }

void CMainFrame::AddToggle(UINT nID, const char* bar, bool windowVisibility)
{
    AddCommand(nID, [this, bar] { ShowPane(bar, !IsBarVisible(bar)); });
    AddUpdateUI(nID, [this, bar, windowVisibility](CCmdUI* ui) {
        ui->m_bHandled = true;
        wxAuiPaneInfo& pane = GetDockManager().GetPane(bar);
        if (!pane.IsOk()) {
            ui->Enable(FALSE);
            return;
        }
        bool shown = windowVisibility ? pane.window->IsShown() : pane.IsShown();
        ui->SetCheck(shown ? 1 : 0);
    });
}

void CMainFrame::AddTimeFormat(UINT nID, int mode)
{
    AddCommand(nID, [mode] {
        if (CSonavelleApp* app = GetSonavelleApp()) {
            app->WriteProfileInt("TimeString", "Mode", mode);
            app->UpdateAllDocuments();
        }
    });
    AddUpdateUI(nID, [mode](CCmdUI* ui) {
        ui->m_bHandled = true;
        CSonavelleApp* app = GetSonavelleApp();
        int current = app ? int(app->GetProfileInt("TimeString", "Mode", 0)) : 0;
        ui->SetRadio(current == mode);
    });
}

bool CMainFrame::IsBarVisible(const char* name)
{
    wxAuiPaneInfo& pane = GetDockManager().GetPane(name);
    if (!pane.IsOk())
        return false;
    for (const AnalyzerDef& a : kAnalyzers)
        if (std::string(a.name) == name)
            return pane.window && pane.window->IsShown();
    return pane.IsShown();
}

int CMainFrame::OnCreate()
{
    auto* frame = static_cast<wxFrame*>(m_hWnd);
    frame->SetName("Sonavelle:3D006557-73F9-4673-82C7-4A9DD697D6E7");
    if (wxBitmap icon = ProgramIcon(); icon.IsOk()) {
        wxIcon ico;
        ico.CopyFromBitmap(icon);
        frame->SetIcon(ico);
    }
    CreateMenuBar();
    CreateToolBars();
    CreateStatusBar({ID_SEPARATOR, 0xE703});
    SetMessageText("Ready");
    CreateAnalyzerPanes();
    CreateOutLevelPane();
    CreateViewPanes();

    ApplySkin(GetProfileInt("General", "UseSkin", 1) != 0);
    CViewPage::SetSkinSwitcher([this](bool skinned) { ApplySkin(skinned); });

    // Hidden until the user asks for them.
    for (const char* hidden : {kPlaybackPosition, kVolumeBar, kEffectsBar, kEnhancementBar, kChannelsBar})
        if (wxAuiPaneInfo& pane = GetDockManager().GetPane(hidden); pane.IsOk())
            pane.Hide();

    // The recent-file items follow the list when it changes (the application
    // calls SyncRecentFileItems) and, as a fallback, each time the File menu
    // opens. Items added while the toolkit already shows the menu leave it
    // with its old height (scrolled, the last items out of reach), so the
    // list is brought in here as well, before the menu is first opened.
    SyncRecentFileItems();
    BindWnd(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        e.Skip();
        auto* bar = static_cast<wxFrame*>(m_hWnd)->GetMenuBar();
        if (bar && e.GetMenu() == bar->GetMenu(0))
            SyncRecentFileItems();
        ReplaceAppNameInMenu(e.GetMenu());
    });
    frame->DragAcceptFiles(true);
    BindWnd(wxEVT_DROP_FILES, [](wxDropFilesEvent& e) {
        CWinApp* app = AfxGetApp();
        for (int i = 0; app && i < e.GetNumberOfFiles(); ++i)
            app->OpenDocumentFile(e.GetFiles()[i]);
    });

    RestoreLayout();
    GetDockManager().Update();
    // The view's keys work wherever the focus is in the frame but in a
    // text field (the vertical zoom box, a marker being renamed); the frame's
    // own shortcuts are those of its menus.
    // Every key reaches the frame's hook before the accelerators are looked
    // up, so the table follows the focus at the moment of the key.
    UpdateViewKeys(wxWindow::FindFocus());
    BindWnd(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        UpdateViewKeys(wxWindow::FindFocus());
        e.Skip();
    });
    if (CSonavelleApp* app = GetSonavelleApp()) {
        for (auto& [name, pane] : m_viewPanes)
            if (auto* link = dynamic_cast<CViewLink*>(pane.get()))
                app->AddViewLink(link);
        m_bViewLinks = true;
    }
    AttachAnalyzers();
    if (CSonavelleApp* app = GetSonavelleApp()) {
        for (CAnalyzerBar& bar : m_analyzers)
            app->AddViewLink(&bar);
        m_bAnalyzerLinks = true;
    }
    return 0;
}

void CMainFrame::UpdateViewKeys(wxWindow* focus)
{
    bool on = dynamic_cast<wxTextEntry*>(focus) == nullptr;
    if (on == m_bViewKeys)
        return;
    m_bViewKeys = on;
    // Every key a menu of the frame shows, then the view's own; a key
    // shared by several commands runs the first enabled one.
    std::vector<ACCEL> keys;
    if (on) {
        keys = MenuBarAccelerators(static_cast<wxFrame*>(m_hWnd)->GetMenuBar());
        const std::vector<ACCEL> view = GetViewKeys();
        keys.insert(keys.end(), view.begin(), view.end());
    }
    SetAccelerators(keys);
}

CWnd* CMainFrame::GetViewPane(const char* name) const
{
    for (const auto& [paneName, pane] : m_viewPanes)
        if (paneName == name)
            return pane.get();
    return nullptr;
}

CWnd* CMainFrame::AddViewPane(const EditorViewPane& p)
{
    if (!p.create || !p.name)
        return nullptr;
    std::unique_ptr<CWnd> pane = p.create(m_hWnd, p.nID);
    if (!pane || !pane->GetSafeHwnd())
        return nullptr;
    // A pane may ask for more room than registered (its tools in one row):
    // the window's minimum size.
    const wxString caption = LoadFrameworkString(p.nCaption);
    const wxSize content = pane->GetSafeHwnd()->GetMinSize();
    AddPane(pane->GetSafeHwnd(), wxAuiPaneInfo()
                                     .Name(p.name)
                                     .Caption(caption)
                                     .BestSize(PaneSizeFor(GetDockManager(), caption, p.size, content))
                                     .MinSize(PaneSizeFor(GetDockManager(), caption, wxSize(60, 60), content))
                                     .FloatingSize(PaneSizeFor(GetDockManager(), caption, p.size, content))
                                     .CloseButton(true)
                                     .Floatable(true)
                                     .Dockable(true)
                                     .Bottom()
                                     .Layer(0)
                                     .Row(0)
                                     .Position(int(m_viewPanes.size())));
    CWnd* added = pane.get();
    if (auto* link = dynamic_cast<CViewLink*>(added); link && m_bViewLinks)
        if (CSonavelleApp* app = GetSonavelleApp())
            app->AddViewLink(link);
    m_viewPanes.emplace_back(p.name, std::move(pane));
    return added;
}

void CMainFrame::CreateViewPanes()
{
    for (const EditorViewPane& p : GetViewPanes())
        AddViewPane(p);
    // The first layout's bottom row, left to right: the view panes (the
    // marker lists, the file browser, the effect chain) in the order
    // registered, then the FFT analyzer. The dock manager renumbers a row's
    // panes each time it lays them out, so the order is set once all of them
    // are there.
    int position = 0;
    for (const auto& [name, pane] : m_viewPanes)
        if (wxAuiPaneInfo& info = GetDockManager().GetPane(name); info.IsOk())
            info.Position(position++);
    if (wxAuiPaneInfo& info = GetDockManager().GetPane(kFftAnalyzer); info.IsOk())
        info.Bottom().Layer(0).Row(0).Position(position++);
}

void CMainFrame::RemoveViewPanesFromApp()
{
    if (!m_bViewLinks)
        return;
    m_bViewLinks = false;
    if (CSonavelleApp* app = GetSonavelleApp())
        for (auto& [name, pane] : m_viewPanes)
            if (auto* link = dynamic_cast<CViewLink*>(pane.get()))
                app->RemoveViewLink(link);
}

void CMainFrame::SyncRecentFileItems()
{
    CWinApp* app = AfxGetApp();
    wxMenuBar* bar = m_hWnd ? static_cast<wxFrame*>(m_hWnd)->GetMenuBar() : nullptr;
    if (!app || !bar || bar->GetMenuCount() == 0)
        return;
    wxMenu* file = bar->GetMenu(0);
    SyncRecentFileMenu(file, app->GetRecentFiles().size());
    file->UpdateUI(m_hWnd);
}

void CMainFrame::CreateMenuBar() { static_cast<wxFrame*>(m_hWnd)->SetMenuBar(BuildMainMenu()); }

void CMainFrame::CreateToolBars()
{
    struct BarDef {
        const char* name;
        const std::vector<ToolDef>* tools;
        UINT caption;
        int row;
        int position;
    };
    const BarDef bars[] = {
        {kStandardBar, &kStandardTools, 230, 0, 0},   {kTransportBar, &kTransportTools, 231, 0, 1},
        {kChannelsBar, &kChannelTools, 521, 1, 0},    {kVolumeBar, &kVolumeTools, 410, 1, 1},
        {kEffectsBar, &kEffectsTools, 408, 1, 2},     {kEnhancementBar, &kEnhancementTools, 411, 1, 3},
    };
    for (const BarDef& b : bars) {
        wxAuiToolBar* bar = CreateToolBar(b.name, Buttons(*b.tools));
        if (!bar)
            continue;
        if (b.tools == &kStandardTools)
            m_pStandardBar = bar;
        if (b.tools == &kTransportTools)
            m_pTransportBar = bar;
        GetDockManager().GetPane(bar).Caption(LoadFrameworkString(b.caption)).Row(b.row).Position(b.position)
            .Gripper(true);
    }
    // The user's own bar, and the buttons the user hid or added.
    m_pUserBar = CreateToolBar(kUserBar, {});
    if (m_pUserBar)
        GetDockManager().GetPane(m_pUserBar).Caption(LoadFrameworkString(48400)).Row(1).Position(4).Gripper(true);
    LoadToolCustomization();
    InstallDropDowns();
    if (m_wndZoomBar.Create(this))
        AddPane(m_wndZoomBar.GetWindow(),
                wxAuiPaneInfo().Name(kZoomBar).Caption(LoadFrameworkString(232)).ToolbarPane().Top().Row(0).Position(2)
                    .Gripper(true));
}

void CMainFrame::CreateAnalyzerPanes()
{
    for (size_t i = 0; i < 4; ++i) {
        const AnalyzerDef& a = kAnalyzers[i];
        CAnalyzerBar& bar = m_analyzers[i];
        bar.m_clsidControl = a.clsid;
        if (!bar.Create(m_hWnd, a.id))
            continue;
        const wxSize content = bar.GetPreferredSize();
        const wxSize best = PaneSizeFor(GetDockManager(), LoadFrameworkString(a.caption), a.size, content);
        wxAuiPaneInfo info;
        // The dock manager adds the caption to the window's minimum.
        const int caption = GetDockManager().GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
        const wxSize floating(std::max(a.size.x, bar.GetMinimumSize(caption).x),
                              std::max(a.size.y, bar.GetMinimumSize(caption).y));
        info.Name(a.name).Caption(LoadFrameworkString(a.caption)).BestSize(best).MinSize(bar.GetMinimumClientSize())
            .FloatingSize(floating).CloseButton(true).Floatable(true).Dockable(true);
        if (i == 2)
            info.Bottom().Layer(0).Row(0).Position(2); // right of the marker panes
        else if (i == 0)
            info.Right().Layer(0).Row(0).Position(0);
        else if (i == 3)
            info.Right().Layer(0).Row(0).Position(1);
        else
            info.Right().Layer(0).Row(0).Position(2);
        GetDockManager().AddPane(bar.GetWindow(), info);
    }
}

void CMainFrame::AttachAnalyzers()
{
    CSonavelleApp* app = GetSonavelleApp();
    if (!app || !app->m_pPlaybackDevice)
        return;
    for (CAnalyzerBar& bar : m_analyzers)
        if (IAnalyzer* analyzer = bar.GetAnalyzer())
            app->m_pPlaybackDevice->AddAnalyzer(analyzer);
    m_bAnalyzersAttached = true;
}

void CMainFrame::DetachAnalyzers()
{
    CSonavelleApp* app = GetSonavelleApp();
    if (!m_bAnalyzersAttached || !app || !app->m_pPlaybackDevice)
        return;
    for (CAnalyzerBar& bar : m_analyzers)
        if (IAnalyzer* analyzer = bar.GetAnalyzer())
            app->m_pPlaybackDevice->RemoveAnalyzer(analyzer);
    m_bAnalyzersAttached = false;
}

void CMainFrame::SaveLayout()
{
    if (m_bLayoutSaved || !m_hWnd)
        return;
    m_bLayoutSaved = true;
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileString(kLayoutSection, kLayoutEntry, GetDockManager().SavePerspective());
        app->WriteProfileString(kLayoutSection, kLayoutPanesEntry, PaneNames(GetDockManager()));
    }
}

void CMainFrame::RestoreLayout()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    wxString layout = app->GetProfileString(kLayoutSection, kLayoutEntry, wxString());
    if (!layout.empty() &&
        app->GetProfileString(kLayoutSection, kLayoutPanesEntry, wxString()) == PaneNames(GetDockManager()))
        GetDockManager().LoadPerspective(layout, false);
}

bool CMainFrame::OnCloseMainFrame()
{
    CWinApp* app = AfxGetApp();
    if (app && !app->SaveAllModified())
        return false;
    SaveLayout();
    return CMDIFrameWnd::OnCloseMainFrame();
}

void CMainFrame::OnDestroy()
{
    CViewPage::SetSkinSwitcher({});
    SaveLayout();
    RemoveViewPanesFromApp();
    if (CSonavelleApp* app = GetSonavelleApp(); app && m_bAnalyzerLinks)
        for (CAnalyzerBar& bar : m_analyzers)
            app->RemoveViewLink(&bar);
    m_bAnalyzerLinks = false;
    DetachAnalyzers();
    CMDIFrameWnd::OnDestroy();
}
