/*
 * Shows a CD project as a track list under a tool bar and turns user actions into calls on the
 * document. CTrackList handles row dragging and keys and reports them through two callbacks;
 * CCDProjectView passes these, commands and dropped files or audio to the document, whose change
 * notice comes back through OnUpdate and rebuilds the list. Playback is one task in m_pPlayTask,
 * replaced by OnPlay and ended by OnStop. The import prompt and the track dialog are held as
 * replaceable functions. At the end stand the document template and the building of a project from
 * audio regions.
 */
#include "cdproject/CDProjectView.h"

#include <algorithm>
#include <utility>

#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include "CDToolbarImages.h"
#include "appcore/MarkerWalk.h"
#include "appcore/TimeString.h"
#include "appservices/filter_registry.h"
#include "appshell/SonavelleApp.h"
#include "cdproject/CDEraser.h"
#include "cdproject/CDProjectRules.h"
#include "cdproject/CDProjectStrings.h"
#include "cdproject/CDPropertiesDlg.h"
#include "cdproject/CoverDesignerLauncher.h"
#include "cdproject/DiscInfoFile.h"
#include "com/com.h"
#include "engine/anchors.h"
#include "engine/transfer_task.h"
#include "framework/command_ids.h"
#include "framework/frames.h"
#include "framework/msgbox.h"
#include "options/FileDialogs.h"
#include "win32/bstr.h"

#include "TrackListRows.h"

namespace {

// The longest caption a dropped piece of audio takes its name from.
constexpr size_t kMaxCaption = 99;

wxString CDTime(std::int64_t samples)
{
    CTimeString ts;
    ts.SetParameters(CTimeString::ModeHmsMs, kCDSampleRate, 1, 1);
    ts.Format(samples);
    return wxString::FromUTF8(ts.GetText());
}

bool AskImportFiles(std::vector<std::string>& paths)
{
    wxFileDialog dlg(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr, wxString::FromUTF8("Import"),
                     wxString(), wxString(), ToolkitWildcard(wxString::FromUTF8(BuildImportFilterString())),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    wxArrayString chosen;
    dlg.GetPaths(chosen);
    for (const wxString& p : chosen)
        paths.push_back(p.utf8_string());
    return true;
}

bool RunTrackDialog(CCDTrack& track, bool bFirstTrack)
{
    CCDTrackDlg dlg(track, bFirstTrack);
    return dlg.DoModal() == IDOK;
}

ImportFilesPrompt& ImportPrompt()
{
    static ImportFilesPrompt prompt = AskImportFiles;
    return prompt;
}

TrackDialogRunner& TrackRunner()
{
    static TrackDialogRunner runner = RunTrackDialog;
    return runner;
}

} // namespace

// Returns the previous prompt so a caller can put it back. An empty function restores
// AskImportFiles, so OnImport can call the prompt without a check.
ImportFilesPrompt SetImportFilesPrompt(ImportFilesPrompt prompt)
{
    return std::exchange(ImportPrompt(), prompt ? std::move(prompt) : ImportFilesPrompt(AskImportFiles));
}

TrackDialogRunner SetTrackDialogRunner(TrackDialogRunner runner)
{
    return std::exchange(TrackRunner(), runner ? std::move(runner) : TrackDialogRunner(RunTrackDialog));
}

std::string AudioSourceCaption(wxWindow* source)
{
    std::string name;
    // Climbs from the source window through its parents until one has a caption; the result is
    // empty if none does.
    for (wxWindow* w = source; w && name.empty(); w = w->GetParent()) {
        wxString text;
        if (CWnd* wnd = CWnd::FromHandlePermanent(w))
            text = wnd->GetWindowText();
        else if (auto* top = dynamic_cast<wxTopLevelWindow*>(w))
            text = top->GetTitle();
        else
            text = w->GetLabel();
        name = text.Left(kMaxCaption).utf8_string();
    }
    return name;
}

// ---- CTrackList -------------------------------------------------------------

wxListCtrl* CTrackList::Create(wxWindow* parent)
{
    // The parent window owns the control and destroys it; m_pList only points at it.
    m_pList = new wxListCtrl(parent, int(IDC_TRACKLIST), wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_NONE);
    Attach(m_pList);
    m_pList->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& e) { BeginDrag(int(e.GetIndex())); });
    m_pList->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        if (m_bDragging)
            DragOver(wxGetMousePosition());
    });
    m_pList->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        if (m_bDragging)
            EndDrag();
    });
    m_pList->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // The drag ends where it is, as when the button went up.
        if (m_bDragging)
            EndDrag();
    });
    m_pList->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
        if (!m_onKey || !m_onKey(e.GetKeyCode()))
            e.Skip();
    });
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        // A double-click reaches the owner as F2.
        if (m_onKey)
            m_onKey(WXK_F2);
    });
    return m_pList;
}

void CTrackList::BeginDrag(int row)
{
    m_bDragging = true;
    // Stays -1 until the pointer crosses a row, so a drag that meets no row moves nothing.
    m_nDropTarget = -1;
    m_nDragFrom = row;
    m_pList->SetCursor(wxCursor(wxCURSOR_HAND));
    // Capture keeps motion and button-up events coming when the pointer leaves the list.
    if (!m_pList->HasCapture())
        m_pList->CaptureMouse();
}

void CTrackList::DragOver(const wxPoint& screenPoint)
{
    const wxPoint p = m_pList->ScreenToClient(screenPoint);
    m_pList->SetCursor(wxCursor(wxRect(m_pList->GetClientSize()).Contains(p) ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
    for (long i = 0; i < m_pList->GetItemCount(); ++i) {
        wxRect r;
        if (m_pList->GetItemRect(i, r) && r.Contains(p)) {
            // Each row is set or cleared on every move, which leaves one highlight at most.
            m_pList->SetItemState(i, wxLIST_STATE_DROPHILITED, wxLIST_STATE_DROPHILITED);
            m_nDropTarget = int(i);
        } else {
            m_pList->SetItemState(i, 0, wxLIST_STATE_DROPHILITED);
        }
    }
}

void CTrackList::EndDrag()
{
    m_pList->SetCursor(wxNullCursor);
    // When the drag ends through a lost capture there is none to release, and wxWidgets asserts on
    // a release without one.
    if (m_pList->HasCapture())
        m_pList->ReleaseMouse();
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        m_pList->SetItemState(i, 0, wxLIST_STATE_DROPHILITED);
    // The drag state is cleared before the callback, because moving a track rebuilds the whole
    // list.
    m_bDragging = false;
    if (m_nDropTarget >= 0 && m_onItemMoved)
        m_onItemMoved(LPARAM(m_nDragFrom) * 0xFFFF + m_nDropTarget);
}

// ---- CCDProjectView ---------------------------------------------------------

CCDProjectView::CCDProjectView()
{
    auto handled = [](CCmdUI* ui) { ui->m_bHandled = true; };
    AddCommand(ID_PLAY, [this] { OnPlay(); });
    AddUpdateUI(ID_PLAY, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(GetMarkedRow() >= 0 && !IsPlaying());
    });
    AddCommand(ID_STOP, [this] { OnStop(); });
    AddUpdateUI(ID_STOP, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(IsPlaying());
    });
    AddCommand(ID_DELETE, [this] { OnDelete(); });
    AddUpdateUI(ID_DELETE, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->Enable(!GetSelectedRows().empty());
    });
    AddCommand(ID_IMPORT, [this] { OnImport(); });
    AddUpdateUI(ID_IMPORT, handled);
    AddCommand(ID_COVER_DESIGNER, [this] { OnStartCoverDesigner(); });
    AddUpdateUI(ID_COVER_DESIGNER, handled);
    AddCommand(ID_ERASE_DISC, [] {
        CCDEraserDlg dlg(AfxGetMainWnd());
        dlg.DoModal();
    });
    AddUpdateUI(ID_ERASE_DISC, handled);
    AddUpdateUI(CChildFrame::kPaneCDSelection, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->SetText(GetSelectionText());
    });
    AddUpdateUI(CChildFrame::kPaneProperties, [this](CCmdUI* ui) {
        ui->m_bHandled = true;
        ui->SetText(GetTotalText());
    });
}

CCDProjectView::~CCDProjectView()
{
    // OnDestroy normally leaves no task here; this stops one if the view goes without it.
    if (m_pPlayTask)
        m_pPlayTask->Abort();
}

wxWindow* CCDProjectView::CreateViewWindow(wxWindow* parent)
{
    return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
}

int CCDProjectView::OnCreate()
{
    wxWindow* w = m_hWnd;
    m_toolBar = new wxToolBar(w, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT | wxTB_NODIVIDER);
    m_toolBar->SetMargins(3, 3);
    // Describes one button; an id of 0 stands for a separator.
    struct Tool {
        UINT id;
        UINT text; // 0: picture only
        const char* tip;
    };
    // Stop stays on the bar: a track that plays can always be stopped.
    const Tool tools[] = {
        {CCDProjectDoc::ID_BURN_CD, IDS_CD_BURN, "Burn to CD"}, {ID_ERASE_DISC, 0, "Erase Disc"}, {0, 0, nullptr},
        {ID_IMPORT, IDS_CD_IMPORT, "Import Audio Files"},      {ID_DELETE, 0, "Delete"},         {0, 0, nullptr},
        {ID_PLAY, 0, "Play"},                                   {ID_STOP, 0, "Stop"},             {0, 0, nullptr},
        {CCDProjectDoc::ID_DISC_PROPERTIES, 0, "Disc Properties"},
        {ID_COVER_DESIGNER, IDS_CD_COVER_DESIGNER, "Make a Cover"},
    };
    for (const Tool& t : tools) {
        if (t.id == 0) {
            m_toolBar->AddSeparator();
            continue;
        }
        // Tools carry toolkit ids; the update handler below turns them back with WxIdToCommand
        // before asking the view.
        m_toolBar->AddTool(CommandToWxId(t.id), t.text ? LoadFrameworkString(t.text) : wxString(), CDToolGlyph(t.id),
                           wxString::FromUTF8(t.tip));
    }
    m_toolBar->Realize();
    // The buttons follow the view's own command state, whichever window the
    // main frame thinks is active while the toolkit asks.
    m_toolBar->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
        CCmdUI ui(WxIdToCommand(e.GetId()));
        // Ids that map to no command, or that the view does not answer, are left to other
        // handlers.
        if (ui.m_nID == 0 || !OnCmdMsg(ui.m_nID, &ui)) {
            e.Skip();
            return;
        }
        e.Enable(ui.m_bEnabled);
    });
    BindWnd(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        if (m_toolBar)
            m_toolBar->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    });

    wxListCtrl* list = m_list.Create(w);
    // The time columns are at least as wide as their longest text in this
    // system's font.
    const int timeWidth = std::max(80, list->GetTextExtent("00:00:00:000").x + 16);
    list->InsertColumn(0, LoadFrameworkString(IDS_CD_COL_TITLE), wxLIST_FORMAT_LEFT, 300);
    list->InsertColumn(1, LoadFrameworkString(IDS_CD_COL_BEGIN), wxLIST_FORMAT_LEFT, timeWidth);
    list->InsertColumn(2, LoadFrameworkString(IDS_CD_COL_END), wxLIST_FORMAT_LEFT, timeWidth);
    list->InsertColumn(3, LoadFrameworkString(IDS_CD_COL_DURATION), wxLIST_FORMAT_LEFT, timeWidth);
    // Set after Create, so the list's handlers test both callbacks before calling them.
    m_list.m_onItemMoved = [this](LPARAM lParam) { OnItemMoved(lParam); };
    m_list.m_onKey = [this](int key) { return OnListKey(key); };

    w->DragAcceptFiles(true);
    list->DragAcceptFiles(true);
    // The list lies over the panel and receives its own drops, so both windows share this handler.
    auto onDrop = [this](wxDropFilesEvent& e) {
        std::vector<std::string> paths;
        for (int i = 0; i < e.GetNumberOfFiles(); ++i)
            paths.push_back(e.GetFiles()[i].utf8_string());
        AddFiles(paths);
    };
    w->Bind(wxEVT_DROP_FILES, onDrop);
    list->Bind(wxEVT_DROP_FILES, onDrop);
    // Paired with RevokeAudioDropTarget in OnDestroy; the callback holds this view's pointer and
    // must not outlive it.
    RegisterAudioDropTarget(w, [this](const AudioHandOver& h) { return OnAudioHandOver(h); });
    BindWnd(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Layout();
    });
    Layout();
    return 0;
}

void CCDProjectView::Layout()
{
    if (!m_hWnd || !m_toolBar || !m_list.GetList())
        return;
    const wxSize size = m_hWnd->GetClientSize();
    m_toolBar->SetSize(0, 0, size.x, kToolBarHeight);
    // wxWidgets reads a size of -1 as default, so a window lower than the bar must give 0.
    m_list.GetList()->SetSize(0, kToolBarHeight, size.x, std::max(0, size.y - kToolBarHeight));
}

void CCDProjectView::OnDestroy()
{
    // A track still playing stops with its window.
    OnStop();
    if (m_hWnd)
        RevokeAudioDropTarget(m_hWnd);
}

// Rebuilds the whole list on any change, whatever the hint, so the selection does not survive an
// edit.
void CCDProjectView::OnUpdate(CView*, LPARAM, CObject*)
{
    wxListCtrl* list = m_list.GetList();
    CCDProjectDoc* doc = GetDocument();
    if (!list || !doc)
        return;
    list->Freeze();
    list->DeleteAllItems();
    const std::vector<CCDTrack> tracks = doc->m_tracks;
    std::int64_t p = 0;
    long row = 0;
    for (const CCDTrack& t : tracks) {
        // p is where the previous track ends, pauses included. With a pause of 88200 and a length
        // of 441000 the first track runs from 2 s to 12 s; a second with pause 0 begins at 12 s.
        const std::int64_t begin = p + t.m_nPause;
        const long item = list->InsertItem(row++, wxString::FromUTF8(t.m_cdText.m_strTitle));
        list->SetItem(item, 1, CDTime(begin));
        list->SetItem(item, 2, CDTime(begin + t.m_nLength));
        list->SetItem(item, 3, CDTime(t.m_nLength));
        p = begin + t.m_nLength;
    }
    list->Thaw();
}

wxString CCDProjectView::GetSelectionText() const
{
    const wxListCtrl* list = m_list.GetList();
    const int selected = list ? list->GetSelectedItemCount() : 0;
    const int count = list ? list->GetItemCount() : 0;
    return FormatCDString(IDS_CD_SELECTION, {std::to_string(selected), std::to_string(count)});
}

wxString CCDProjectView::GetTotalText() const
{
    const CCDProjectDoc* doc = GetDocument();
    // Audio only: GetTotalLength leaves out pauses, so this can be less than the last end time in
    // the list.
    return LoadFrameworkString(IDS_CD_TOTAL) + CDTime(doc ? doc->GetTotalLength() : 0);
}

std::vector<int> CCDProjectView::GetSelectedRows() const { return SelectedListRows(m_list.GetList()); }

int CCDProjectView::GetMarkedRow() const { return MarkedListRow(m_list.GetList()); }

bool CCDProjectView::IsPlaying() const
{
    VARIANT_BOOL running = VARIANT_FALSE;
    return m_pPlayTask && SUCCEEDED(m_pPlayTask->IsRunning(&running)) && running;
}

void CCDProjectView::OnPlay()
{
    CCDProjectDoc* doc = GetDocument();
    const CCDTrack* track = doc ? doc->GetTrack(GetMarkedRow()) : nullptr;
    CSonavelleApp* app = GetSonavelleApp();
    if (!track || !app || !app->m_pPlaybackDevice)
        return;
    auto sink = app->m_pPlaybackDevice.As<IAudioSink>();
    CComPtr<ICoreTask> job;
    // Live audio needs a transfer task to push it to the device; a file's import filter does that
    // itself once opened with the sink.
    if (track->m_pAudio) {
        CComPtr<ITransferTask> transfer;
        if (FAILED(CoCreateInstance(CLSID_TransferTask, transfer)) || FAILED(transfer->Init(track->m_pAudio, sink)))
            return;
        job = transfer.As<ICoreTask>();
    } else {
        CComPtr<IImportFilter> filter = FindImportFilter(track->m_strSource);
        if (!filter || FAILED(filter->Open(CComBSTR(track->m_strSource), sink)))
            return;
        job = filter.As<ICoreTask>();
    }
    if (!job)
        return;
    // The old task is stopped only now that the new one is ready, so a track that cannot be opened
    // does not interrupt playback.
    OnStop();
    m_pPlayTask = job;
    // A task that did not start is dropped so that OnStop finds nothing to abort.
    if (FAILED(m_pPlayTask->Start()))
        m_pPlayTask = nullptr;
}

void CCDProjectView::OnStop()
{
    if (!m_pPlayTask)
        return;
    // Asked before the task is aborted and released, as afterwards the answer would be no. The
    // device is stopped only for a running task, since it belongs to the application and not to
    // this view.
    const bool playing = IsPlaying();
    m_pPlayTask->Abort();
    m_pPlayTask = nullptr;
    // What the device still holds of the track goes too.
    if (CSonavelleApp* app = GetSonavelleApp(); playing && app && app->m_pPlaybackDevice)
        app->m_pPlaybackDevice->Stop();
}

void CCDProjectView::OnDelete()
{
    if (CCDProjectDoc* doc = GetDocument())
        doc->RemoveTracks(GetSelectedRows());
}

void CCDProjectView::OnImport()
{
    std::vector<std::string> paths;
    if (ImportPrompt()(paths))
        AddFiles(paths);
}

void CCDProjectView::AddFiles(const std::vector<std::string>& paths)
{
    CCDProjectDoc* doc = GetDocument();
    if (!doc)
        return;
    // Failed paths are gathered one per line, so one bad file does not stop the rest and the user
    // sees a single message.
    std::string failed;
    for (const std::string& path : paths)
        if (!doc->AddTrackFromFile(path))
            failed += (failed.empty() ? "" : "\n") + path;
    if (!failed.empty())
        AfxMessageBox(FormatCDString(IDS_CD_FILES_NOT_ADDED, {failed}), MB_ICONEXCLAMATION);
}

void CCDProjectView::OnItemMoved(LPARAM lParam)
{
    // 131075 gives the dragged row 131075 / 65535 = 2 and the target 131075 % 65535 = 5. This
    // holds while the target is below 65535.
    if (CCDProjectDoc* doc = GetDocument(); doc && lParam >= 0)
        doc->MoveTrack(int(lParam / 0xFFFF), int(lParam % 0xFFFF));
}

bool CCDProjectView::OnAudioHandOver(const AudioHandOver& handOver)
{
    CCDProjectDoc* doc = GetDocument();
    wxListCtrl* list = m_list.GetList();
    if (!doc || !list || !handOver.audio)
        return false;
    const wxPoint p = list->ScreenToClient(handOver.screenPoint);
    std::vector<RowSpan> rows;
    for (long i = 0; i < list->GetItemCount(); ++i) {
        wxRect r;
        list->GetItemRect(i, r);
        // GetBottom is the last pixel inside the row, and RowSpan wants the one after it: top 20
        // with height 18 gives bottom 37 and the span 20 to 38.
        rows.push_back({r.GetTop(), r.GetBottom() + 1});
    }
    // A result of -1, for a drop below the rows, makes InsertAudioTrack append.
    const int target = AudioDropRow(p.y, rows);
    if (!doc->InsertAudioTrack(AudioSourceCaption(handOver.source), target, handOver.audio))
        return false;
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(GetParentFrame()))
        frame->MDIActivate();
    return true;
}

// The result says whether the key was used; on false the list lets the event go on.
bool CCDProjectView::OnListKey(int keyCode)
{
    switch (keyCode) {
    case WXK_DELETE:
        OnDelete();
        return true;
    case WXK_INSERT:
        OnImport();
        return true;
    case WXK_F2:
        OnEditTrack();
        return true;
    default:
        return false;
    }
}

void CCDProjectView::OnEditTrack()
{
    CCDProjectDoc* doc = GetDocument();
    const int row = GetMarkedRow();
    const CCDTrack* current = doc ? doc->GetTrack(row) : nullptr;
    if (!current)
        return;
    // The dialog edits a copy, so Cancel costs nothing, and OK without a change to pause or text
    // does not mark the document modified.
    CCDTrack edited = *current;
    if (TrackRunner()(edited, row == 0) &&
        (edited.m_nPause != current->m_nPause || !(edited.m_cdText == current->m_cdText)))
        doc->SetTrack(row, edited);
}

void CCDProjectView::OnStartCoverDesigner()
{
    CCDProjectDoc* doc = GetDocument();
    if (!doc)
        return;
    const std::string path = DiscInfoFilePath();
    // Shown when the path is empty, since WriteDiscInfoFile is then not reached and cannot set its
    // own text.
    std::string error = "no private temporary folder";
    // Written from the tracks in memory, so unsaved edits reach the cover designer too.
    if (path.empty() || !WriteDiscInfoFile(doc->m_cdText, doc->m_tracks, path, error)) {
        AfxMessageBox(FormatCDString(IDS_CD_DISC_INFO_FAILED, {path, error}), MB_ICONEXCLAMATION);
        return;
    }
    if (!StartCoverDesigner(path))
        AfxMessageBox(FormatCDString(IDS_CD_COVER_NOT_STARTED, {CoverDesignerProgram()}), MB_ICONEXCLAMATION);
}

CDocTemplate* CreateCDProjectTemplate()
{
    return new CDocTemplate(
        IDS_CD_PROJECT_TEMPLATE, [] { return new CCDProjectDoc; }, [] { return new CChildFrame; },
        [] { return new CCDProjectView; }, "CD Project Files (*.cdp)|*.cdp", "cdp");
}

// Makes project tracks from the regions of the given audio, which must offer both IAudioData and
// IAnchorCollection. Returns whether a project was opened, even if some regions could not be
// copied.
bool NewCDProjectFromRegions(CDocTemplate* pTemplate, IUnknown* audio)
{
    auto data = audio ? CComPtr<IUnknown>(audio).As<IAudioData>() : nullptr;
    auto anchors = data ? data.As<IAnchorCollection>() : nullptr;
    if (!pTemplate || !anchors)
        return false;
    CCDProjectDoc* project = nullptr;
    // The collection is in timeline order; appending keeps that order. The
    // regions are listed first: opening the project runs event loops.
    for (const CRegionInfo& region : ListRegions(anchors)) {
        // Created before the project is opened, so that a failure here, or audio without regions,
        // opens no empty project.
        CComPtr<IAudioData> copy;
        if (FAILED(CoCreateInstance(CLSID_AudioData, copy)))
            continue;
        if (!project) {
            project = dynamic_cast<CCDProjectDoc*>(pTemplate->OpenDocumentFile(wxString()));
            if (!project)
                return false;
        }
        // CopyTo is given a start and an end: a region at 1000 with length 500 copies 1000 to
        // 1500.
        if (SUCCEEDED(data->CopyTo(copy, region.start, region.start + region.length)))
            project->InsertAudioTrack(region.name, -1, copy);
    }
    return project != nullptr;
}
