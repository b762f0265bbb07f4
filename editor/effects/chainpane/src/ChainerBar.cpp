#include "effectspane/ChainerBar.h"

#include <algorithm>
#include <optional>

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "appdoc/AudioDoc.h"
#include "appshell/EditorCommands.h"
#include "appshell/MainFrame.h"
#include "appshell/SonavelleApp.h"
#include "appview/WaveView.h"
#include "effectspane/PlugInMenuEntries.h"
#include "effectsdialog/ApplyTransformDlg.h"
#include "effectsdialog/TransformBrowser.h"
#include "effectsgraph/DXFilterTask.h"
#include "engine/audio_stream.h"
#include "framework/command_ids.h"
#include "framework/msgbox.h"
#include "resources/icon_table.h"

namespace {

constexpr UINT IDS_EFFECT_CHAIN = 150;
constexpr UINT IDS_CHAIN_FILTER = 229;
constexpr UINT IDS_NOT_A_CHAIN = 414;
constexpr UINT IDS_ENTRIES_LEFT_OUT = 4141;
constexpr UINT IDS_CHAIN_NOT_SAVED = 4142;
constexpr UINT IDS_NOT_CREATED = 4144;
constexpr UINT IDS_CHAIN_IN_USE = 4145;
constexpr int kPreviewTimerMs = 20;

wxString ChainWildcard()
{
    wxString filter = LoadFrameworkString(IDS_CHAIN_FILTER);
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    return filter;
}

// A command's prompt (its text before the tooltip) as a window title.
wxString CommandPrompt(UINT id) { return LoadFrameworkString(id).BeforeFirst('\n'); }

} // namespace

// ---- CEffectList ------------------------------------------------------------------

CEffectList::CEffectList(wxWindow* parent, std::function<void(unsigned, unsigned)> moved,
                         std::function<void()> checksChanged, std::function<void()> activated)
{
    m_list = new wxListCtrl(parent, int(kId), wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    m_list->InsertColumn(0, "", wxLIST_FORMAT_LEFT, 400);
    m_list->EnableCheckBoxes(true);
    // The one column fills the list: no sideways scrolling in a narrow pane.
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        m_list->SetColumnWidth(0, std::max(m_list->GetClientSize().x, 50));
    });
    m_list->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& e) {
        m_bDragging = true;
        m_nDragFrom = int(e.GetIndex());
        m_nDropTo = -1;
        m_list->CaptureMouse();
    });
    m_list->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        if (!m_bDragging)
            return;
        int flags = 0;
        const long item = m_list->HitTest(e.GetPosition(), flags);
        if (item >= 0) {
            m_nDropTo = int(item);
            for (int i = 0; i < m_list->GetItemCount(); ++i)
                m_list->SetItemState(i, i == item ? wxLIST_STATE_DROPHILITED : 0, wxLIST_STATE_DROPHILITED);
        }
    });
    m_list->Bind(wxEVT_LEFT_UP, [this, moved](wxMouseEvent& e) {
        e.Skip();
        if (!m_bDragging)
            return;
        m_bDragging = false;
        if (m_list->HasCapture())
            m_list->ReleaseMouse();
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            m_list->SetItemState(i, 0, wxLIST_STATE_DROPHILITED);
        // A pointer released outside the list still uses the last row it was over.
        if (m_nDropTo >= 0 && m_nDragFrom >= 0)
            moved(unsigned(m_nDragFrom), unsigned(m_nDropTo));
    });
    // The box has toggled when the event comes; the owner reads them after it.
    auto checks = [this, checksChanged](wxListEvent&) {
        if (!m_bFilling)
            m_list->CallAfter(checksChanged);
    };
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, checks);
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, checks);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [activated](wxListEvent&) { activated(); });
}

int CEffectList::GetSelectedIndex() const
{
    return int(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CEffectList::Refill(const CTransformChain& chain)
{
    // Boxes set here are the chain's own state, not the user's clicks.
    m_bFilling = true;
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < chain.GetCount(); ++i) {
        const long row = m_list->InsertItem(long(i), wxString::FromUTF8(chain.GetAt(i)->GetName()));
        m_list->CheckItem(row, chain.GetAt(i)->m_bEnabled != 0);
    }
    m_bFilling = false;
}

bool CEffectList::IsChecked(int index) const { return m_list->IsItemChecked(index); }
void CEffectList::SetChecked(int index, bool on) { m_list->CheckItem(index, on); }

CTransformInfo* CEffectList::GetSelectedEntry(const CTransformChain& chain) const
{
    const int index = GetSelectedIndex();
    return index >= 0 ? chain.GetAt(std::size_t(index)) : nullptr;
}

bool CEffectList::ApplyChecksTo(CTransformChain& chain) const
{
    bool changed = false;
    for (std::size_t i = 0; i < chain.GetCount(); ++i) {
        const std::int32_t on = IsChecked(int(i)) ? 1 : 0;
        if (on != (chain.GetAt(i)->m_bEnabled ? 1 : 0)) {
            chain.GetAt(i)->m_bEnabled = on;
            changed = true;
        }
    }
    return changed;
}

void ShowEffectSettings(CTransformInfo* entry)
{
    if (!entry || !entry->m_pTransform)
        return;
    CApplyTransformDlg* dlg = GetSettingsDialog(*entry);
    dlg->ShowWindow(true);
    dlg->RefreshPages();
}

// ---- CChainerBar -------------------------------------------------------------------

CChainerBar::CChainerBar()
{
    using namespace ChainCmd;
    AddCommand(Add, [this] { OnAdd(); });
    AddCommand(Remove, [this] { OnRemove(); });
    AddCommand(Apply, [this] { OnApply(); });
    AddCommand(Save, [this] { OnSave(); });
    AddCommand(Play, [this] { OnPlay(); });
    AddCommand(Stop, [this] { OnStop(); });
    AddCommand(Open, [this] { OnOpen(); });
    auto rule = [this](UINT id, std::function<bool()> on) {
        AddUpdateUI(id, [on](CCmdUI* ui) {
            ui->m_bHandled = true;
            ui->Enable(on());
        });
    };
    rule(Add, [this] { return CanEdit(); });
    rule(Open, [this] { return CanEdit(); });
    rule(Remove, [this] { return CanEdit() && m_pList && m_pList->GetSelectedIndex() >= 0; });
    rule(Apply, [this] { return CanApply(); });
    rule(Save, [this] { return !m_chain.IsEmpty(); });
    rule(Play, [this] { return CanPlay(); });
    rule(Stop, [this] { return m_graph.IsRunning(); });
}

CChainerBar::~CChainerBar()
{
    if (m_pTimer)
        m_pTimer->Stop();
    // The graph lets go of its filters when it goes; a reset here would make a
    // new graph (and reach the settings store) after the program has closed it.
    m_graph.Stop();
    // A pane that goes before its frame takes its window out of the frame;
    // the window's destroy handler lets go of the frame and the application.
    if (m_pPanel) {
        if (m_pFrame) {
            m_pFrame->GetDockManager().DetachPane(m_pPanel);
            m_pFrame->GetDockManager().Update();
        }
        m_pPanel->Destroy();
    }
}

bool CChainerBar::Create(wxWindow* parent, int nID)
{
    m_pFrame = dynamic_cast<CMainFrame*>(CWnd::FromHandlePermanent(parent));
    if (!m_pFrame)
        return false;
    // Pane ids lie above the toolkit's range: the window gets its id after creation.
    m_pPanel = new wxPanel(parent, CreationWindowId(nID));
    m_pPanel->SetId(nID);
    // Icons only: the seven tools fit the pane's width; each names itself in
    // its tooltip.
    m_pToolBar = new wxToolBar(m_pPanel, 412, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_HORIZONTAL);
    // Texts from the string table: the prompt, then the tooltip after the
    // line break. Play and Stop have the program's own pictures.
    const struct {
        UINT id;
        wxArtID art;
        const char* own;
    } tools[] = {
        {ChainCmd::Add, wxART_PLUS, nullptr},
        {ChainCmd::Remove, wxART_MINUS, nullptr},
        {ChainCmd::Apply, wxART_TICK_MARK, nullptr},
        {ChainCmd::Save, wxART_FILE_SAVE, nullptr},
        {ChainCmd::Play, "media-playback-start", "play"},
        {ChainCmd::Stop, "media-playback-stop", "stop"},
        {ChainCmd::Open, wxART_FILE_OPEN, nullptr},
    };
    for (const auto& t : tools) {
        const wxSize size(16, 16);
        const char* svg = t.own ? LoadResIcon(t.own) : nullptr;
        const wxBitmapBundle picture =
            svg ? wxBitmapBundle::FromSVG(svg, size) : wxArtProvider::GetBitmapBundle(t.art, wxART_TOOLBAR, size);
        const wxString text = LoadFrameworkString(t.id);
        m_pToolBar->AddTool(CommandToWxId(t.id), text.AfterFirst('\n'), picture, text.BeforeFirst('\n'));
    }
    m_pToolBar->Realize();
    m_pList = std::make_unique<CEffectList>(
        m_pPanel, [this](unsigned from, unsigned to) { OnItemMoved(from, to); }, [this] { OnChecksChanged(); },
        [this] { OnSettings(); });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    sizer->Add(m_pList->GetWindow(), 1, wxEXPAND);
    m_pPanel->SetSizer(sizer);
    // The tools are the pane's own commands: their clicks and their enable
    // requests are answered at the bar itself, wherever the dock manager has
    // put the pane (docked, floating in a frame of its own, or just shown
    // again), before anything else on the way to the main frame can claim them.
    // Whether the bar's own tool behind an event is enabled now; nothing
    // (the event passed on) for any other command.
    const auto ownToolEnabled = [this](wxEvent& e) -> std::optional<bool> {
        const UINT id = WxIdToCommand(e.GetId());
        if (!IsToolCommand(id)) {
            e.Skip();
            return std::nullopt;
        }
        CCmdUI ui(id);
        DispatchOwn(id, &ui);
        return ui.m_bEnabled;
    };
    m_pToolBar->Bind(wxEVT_TOOL, [this, ownToolEnabled](wxCommandEvent& e) {
        // A click that comes before the bar's next enable pass obeys the rule too.
        if (ownToolEnabled(e).value_or(false))
            DispatchOwn(WxIdToCommand(e.GetId()), nullptr);
    });
    m_pToolBar->Bind(wxEVT_UPDATE_UI, [ownToolEnabled](wxUpdateUIEvent& e) {
        if (const std::optional<bool> on = ownToolEnabled(e))
            e.Enable(*on);
    });
    m_pTimer = std::make_unique<wxTimer>();
    m_pTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_pView && m_graph.IsRunning())
            m_pView->SetCursor(m_graph.GetPosition());
    });
    // Wide enough for every tool of the bar: a docked row shares its width
    // out evenly.
    m_pPanel->SetMinSize(wxSize(std::max(200, m_pToolBar->GetBestSize().x + 8), 120));
    Attach(m_pPanel);
    m_pFrame->RegisterCommandTarget(this);
    // The plug-in entries are built each time their menu opens.
    wxMenu* menu = nullptr;
    if (wxMenuBar* bar = static_cast<wxFrame*>(parent)->GetMenuBar();
        bar && bar->FindItem(CommandToWxId(EditorCmd::RefreshPlugIns), &menu) && menu)
        menu->Bind(wxEVT_MENU_OPEN, [menu](wxMenuEvent& e) {
            // A plug-in folder opening reports here too: its menu must stay.
            if (e.GetMenu() == menu)
                BuildPlugInEntries(menu, nullptr);
            e.Skip();
        });
    if (CSonavelleApp* app = GetSonavelleApp()) {
        // A refreshed list is in the menu before it is next opened, so the
        // toolkit sizes the menu for it.
        if (menu)
            app->m_plugInListChanged = [weak = wxWeakRef<wxMenu>(menu)] {
                if (weak)
                    BuildPlugInEntries(weak.get(), nullptr);
            };
        app->m_chainFileHandler = [this](const wxString& path) {
            if (m_pFrame)
                m_pFrame->ShowPane(CMainFrame::kEffectChain, true);
            LoadChainFile(path);
        };
    }
    return true;
}

void CChainerBar::OnDestroy()
{
    if (m_pTimer)
        m_pTimer->Stop();
    m_graph.Stop();
    m_graph.Reset();
    m_chain.RemoveAll();
    if (CSonavelleApp* app = GetSonavelleApp()) {
        app->RemoveViewLink(this);
        app->m_chainFileHandler = nullptr;
        app->m_plugInListChanged = nullptr;
    }
    if (m_pFrame)
        m_pFrame->UnregisterCommandTarget(this);
    m_pFrame = nullptr;
    m_pPanel = nullptr;
    m_pView = nullptr;
}

bool CChainerBar::IsToolCommand(UINT id) { return id >= ChainCmd::Add && id <= ChainCmd::Open; }

void CChainerBar::OnActiveViewChanged(CView* pView)
{
    m_pView = dynamic_cast<CWaveView*>(pView);
    // Not every toolkit reports the opening of a menu bar's menu, so the
    // plug-in entries are also rebuilt for each newly active document.
    wxMenu* menu = nullptr;
    if (auto* frame = m_pFrame ? static_cast<wxFrame*>(m_pFrame->GetSafeHwnd()) : nullptr)
        if (wxMenuBar* bar = frame->GetMenuBar(); bar && bar->FindItem(CommandToWxId(EditorCmd::RefreshPlugIns), &menu) && menu)
            BuildPlugInEntries(menu, pView);
}

// ---- rules -------------------------------------------------------------------------

bool CChainerBar::ChainInUse() const
{
    if (!m_pAppliedTask)
        return false;
    CSonavelleApp* app = GetSonavelleApp();
    if (app && app->m_pAudioTemplate)
        for (CDocument* d : app->m_pAudioTemplate->GetDocuments())
            if (auto* doc = dynamic_cast<CAudioDoc*>(d); doc && doc->GetTask() == m_pAppliedTask)
                return true;
    // The task is gone: its graph let go of the effects.
    const_cast<CChainerBar*>(this)->m_pAppliedTask = nullptr;
    return false;
}

bool CChainerBar::CanEdit() const { return !ChainInUse(); }

bool CChainerBar::CanApply() const
{
    if (!m_pView || ChainInUse() || const_cast<CTransformGraph&>(m_graph).IsRunning())
        return false;
    auto* doc = dynamic_cast<CAudioDoc*>(m_pView->GetDocument());
    CSection sel;
    return doc && !doc->IsBusy() && m_pView->GetSelection(sel).m_nEnd > sel.m_nStart && !m_chain.EnabledEffects().empty();
}

bool CChainerBar::CanPlay() const
{
    if (!m_pView || ChainInUse() || const_cast<CTransformGraph&>(m_graph).IsRunning())
        return false;
    auto* doc = dynamic_cast<CAudioDoc*>(m_pView->GetDocument());
    CComPtr<IAudioOutputDevice> device = GetEffectPlaybackDevice();
    VARIANT_BOOL busy = VARIANT_FALSE;
    if (device)
        device->IsBusy(&busy);
    CSection sel;
    return doc && !doc->IsBusy() && device && !busy && m_pView->GetSelection(sel).m_nEnd > sel.m_nStart;
}

DWORD CChainerBar::ChannelMask() const
{
    if (!m_pView)
        return 0;
    const int channels = m_pView->GetDocChannelCount();
    return m_pView->GetChannelMask() & ((DWORD(1) << std::clamp(channels, 0, 31)) - 1);
}

// ---- list changes ----------------------------------------------------------------

void CChainerBar::Refill()
{
    if (m_pList)
        m_pList->Refill(m_chain);
}

bool CChainerBar::BuildPreview()
{
    if (!m_pView)
        return false;
    auto* doc = dynamic_cast<CAudioDoc*>(m_pView->GetDocument());
    if (!doc || !doc->m_pAudio)
        return false;
    CSection sel;
    m_pView->GetSelection(sel);
    for (const auto& effect : m_chain.EnabledEffects()) {
        effect->SetSection(sel.m_nStart, sel.m_nEnd);
        m_graph.AddTransform(effect);
    }
    CComPtr<IAudioSource> source = doc->m_pAudio.As<IAudioSource>();
    CComPtr<IAudioOutputDevice> device = GetEffectPlaybackDevice();
    return source && device && m_graph.BuildForPreview(sel, source, int(ChannelMask()), device);
}

void CChainerBar::Rebuild() { ChangeChain({}); }

void CChainerBar::ChangeChain(const std::function<void()>& change)
{
    // Out of the preview graph before an effect goes.
    const bool playing = m_graph.IsRunning();
    if (playing) {
        m_graph.Pause();
        m_graph.Reset();
    }
    if (change) {
        change();
        Refill();
    }
    if (playing) {
        if (BuildPreview())
            m_graph.Resume();
        else if (m_pTimer)
            m_pTimer->Stop();
    }
}

void CChainerBar::OnItemMoved(unsigned from, unsigned to)
{
    if (!CanEdit() || !m_chain.MoveEntry(from, to))
        return;
    Refill();
    Rebuild();
}

void CChainerBar::OnChecksChanged()
{
    if (!m_pList)
        return;
    if (!CanEdit()) {
        Refill(); // the boxes go back: the running task holds these effects
        return;
    }
    if (m_pList->ApplyChecksTo(m_chain))
        Rebuild();
}

void CChainerBar::OnSettings()
{
    ShowEffectSettings(m_pList ? m_pList->GetSelectedEntry(m_chain) : nullptr);
}

// ---- commands ----------------------------------------------------------------------

void CChainerBar::OnAdd()
{
    if (!CanEdit())
        return;
    std::unique_ptr<CTransformInfo> entry;
    if (m_chooser) {
        entry = m_chooser();
    } else {
        CTransformBrowser browser;
        if (RunTransformBrowser(browser) != IDOK)
            return;
        entry = browser.m_strVSTPath.empty() ? std::make_unique<CTransformInfo>(browser.m_clsid)
                                             : std::make_unique<CTransformInfo>(browser.m_strVSTPath);
    }
    if (!entry)
        return;
    // An entry without its effect never reaches a graph.
    if (!entry->HasEffect()) {
        AfxMessageBox(LoadFrameworkString(IDS_NOT_CREATED), MB_OK | MB_ICONERROR);
        return;
    }
    // Before the selected entry; at the end without one.
    const int selected = m_pList ? m_pList->GetSelectedIndex() : -1;
    m_chain.InsertAt(selected >= 0 ? std::size_t(selected) : m_chain.GetCount(), std::move(entry));
    Refill();
    Rebuild();
}

void CChainerBar::OnRemove()
{
    const int selected = m_pList ? m_pList->GetSelectedIndex() : -1;
    if (!CanEdit() || selected < 0)
        return;
    ChangeChain([this, selected] { m_chain.RemoveAt(std::size_t(selected)); });
}

void CChainerBar::OnApply()
{
    if (!CanApply())
        return;
    auto* doc = dynamic_cast<CAudioDoc*>(m_pView->GetDocument());
    CComPtr<IAudioSink> sink = doc->m_pTempStorage ? doc->m_pTempStorage.As<IAudioSink>() : nullptr;
    if (!sink)
        return;
    CSection sel;
    m_pView->GetSelection(sel);
    auto* task = new CDXFilterTask(LoadFrameworkString(IDS_EFFECT_CHAIN).utf8_string(), doc->m_pAudio, sink,
                                   ChannelMask(), sel);
    // Exactly the checked effects, in the order shown.
    for (const auto& effect : m_chain.EnabledEffects()) {
        task->AddTransform(effect);
        effect->SetSection(sel.m_nStart, sel.m_nEnd);
    }
    if (doc->StartTask(task))
        m_pAppliedTask = task;
}

wxString CChainerBar::ChooseChainFile(bool save)
{
    if (m_fileChooser)
        return m_fileChooser(save);
    wxFileDialog dlg(m_pPanel, CommandPrompt(save ? ChainCmd::Save : ChainCmd::Open), wxString(), wxString(),
                     ChainWildcard(), save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    wxString path = dlg.GetPath();
    if (save && !path.Lower().EndsWith(".aec"))
        path += ".aec";
    return path;
}

void CChainerBar::OnSave()
{
    if (m_chain.IsEmpty())
        return;
    const wxString path = ChooseChainFile(true);
    if (path.empty())
        return;
    if (!m_chain.SaveToFile(path.utf8_string()))
        AfxMessageBox(wxString::Format(LoadFrameworkString(IDS_CHAIN_NOT_SAVED), path), MB_OK | MB_ICONERROR);
}

void CChainerBar::OnOpen()
{
    if (!CanEdit())
        return;
    if (const wxString path = ChooseChainFile(false); !path.empty())
        LoadChainFile(path);
}

bool CChainerBar::LoadChainFile(const wxString& path)
{
    if (ChainInUse()) {
        AfxMessageBox(LoadFrameworkString(IDS_CHAIN_IN_USE), MB_OK);
        return false;
    }
    // Loaded apart: a file that fails leaves the pane's chain as it was.
    CTransformChain loaded;
    std::vector<std::string> dropped;
    std::string unreadable;
    if (!loaded.LoadFromFile(path.utf8_string(), &dropped, &unreadable)) {
        AfxMessageBox(unreadable.empty() ? wxString::Format(LoadFrameworkString(IDS_NOT_A_CHAIN), path)
                                         : wxString::FromUTF8(unreadable),
                      MB_OK);
        return false;
    }
    ChangeChain([this, &loaded] { m_chain = std::move(loaded); });
    if (!dropped.empty()) {
        wxString names;
        for (const auto& n : dropped)
            names += (names.empty() ? "" : ", ") + wxString::FromUTF8(n);
        AfxMessageBox(wxString::Format(LoadFrameworkString(IDS_ENTRIES_LEFT_OUT), names), MB_OK | MB_ICONWARNING);
    }
    return true;
}

void CChainerBar::OnPlay()
{
    if (!CanPlay())
        return;
    m_graph.Reset();
    if (!BuildPreview()) {
        m_graph.Reset();
        return;
    }
    CSection sel;
    m_pView->GetSelection(sel);
    m_graph.Run();
    for (std::size_t i = 0; i < m_chain.GetCount(); ++i)
        if (auto* dlg = dynamic_cast<CApplyTransformDlg*>(m_chain.GetAt(i)->m_pSettingsDlg.get()))
            dlg->RefreshPages();
    if (m_pTimer)
        m_pTimer->Start(kPreviewTimerMs);
}

void CChainerBar::OnStop()
{
    if (m_pTimer)
        m_pTimer->Stop();
    m_graph.Stop();
    m_graph.Reset();
    if (m_pView) {
        CSection sel;
        m_pView->SetCursor(m_pView->GetSelection(sel).m_nStart);
    }
}

// ---- installation --------------------------------------------------------------------

EditorViewPane EffectChainPane()
{
    EditorViewPane pane;
    pane.name = CMainFrame::kEffectChain;
    pane.nID = 0xE826;
    pane.nCaption = IDS_EFFECT_CHAIN;
    pane.size = wxSize(200, 220);
    pane.create = [](wxWindow* parent, int nID) -> std::unique_ptr<CWnd> {
        auto bar = std::make_unique<CChainerBar>();
        if (!bar->Create(parent, nID))
            return nullptr;
        return bar;
    };
    return pane;
}
