/*
 * Lets the user build the tree of files, folders and CD tracks that the batch works on. The
 * document's entries are the real data and the tree control is only a view: handlers change the
 * entries, then RefreshTree rebuilds the control and stores each new item handle in its entry.
 * Those handles lead from the selected item back to its entry, which decides where new entries go
 * and what is removed or previewed. The folder import dialog and two helpers that ask for a path
 * or a name come last.
 */
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include "appservices/app_paths.h"
#include "appservices/filter_registry.h"
#include "appshell/SonavelleApp.h"
#include "cdproject/CDExtraction.h"
#include "cdproject/CDImport.h"
#include "engine/engine_guids.h"
#include "effectsbatch/BatchPages.h"
#include "effectsbatch/BatchStrings.h"
#include "framework/msgbox.h"
#include "options/FolderDialog.h"

CBatchSourcePage::CBatchSourcePage(CBatchWizDoc* pDoc, CWizardMgr* pMgr) : CBatchPreviewPage(IDD, pDoc, pMgr)
{
    AddCommand(IDC_ADD_FILES, [this] {
        CSonavelleApp* app = GetSonavelleApp();
        CStringList files;
        if (app && app->PromptForAudioFiles(files, TRUE, LoadFrameworkString(BatchStr::ImportFiles)))
            AddFiles(files);
    });
    AddCommand(IDC_ADD_FOLDER, [this] {
        CImportFolderDlg dlg(wxString::FromUTF8(AppPaths::GetMyMusicFolder()), this);
        if (dlg.DoModal() == IDOK) AddFolder(dlg.GetFolderPath(), dlg.m_strPattern, dlg.m_bIncludeSubfolders != FALSE);
    });
    AddCommand(IDC_CREATE_FOLDER, [this] {
        CString name;
        if (AskBatchFolderName(this, name)) CreateFolder(name);
    });
    AddCommand(IDC_REMOVE, [this] { RemoveSelected(); });
    AddCommand(IDC_CD_IMPORT, [this] { ImportCDTracks(); });
    AddCommand(IDC_PREVIEW, [this] { OnPreview(); });
    AddCommand(IDC_STOP, [this] { OnStop(); });
}

CBatchSourcePage::~CBatchSourcePage() = default;

wxTreeCtrl* CBatchSourcePage::GetTree() const { return dynamic_cast<wxTreeCtrl*>(GetDlgItem(IDC_TREE)); }

BOOL CBatchSourcePage::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    AddAnchor(IDC_TREE, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_PREVIEW, ANCHOR_LEFT | ANCHOR_BOTTOM);
    AddAnchor(IDC_STOP, ANCHOR_LEFT | ANCHOR_BOTTOM);
    for (UINT id : {IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_CREATE_FOLDER, IDC_REMOVE, IDC_CD_IMPORT})
        AddAnchor(id, ANCHOR_RIGHT | ANCHOR_TOP);
    // Folders closed and open, files and tracks: the toolkit's own pictures.
    m_imageList = std::make_unique<wxImageList>(16, 16, true);
    // The order of these four calls fixes the indexes that FillLevel passes: 0 and 1 for a folder
    // closed and selected, 2 and 3 for a file.
    m_imageList->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
    m_imageList->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, wxSize(16, 16)));
    m_imageList->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    m_imageList->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    if (wxTreeCtrl* tree = GetTree()) {
        // The document's root is no entry of its own: its children are the top level.
        tree->SetWindowStyle(tree->GetWindowStyle() | wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
        // SetImageList, unlike AssignImageList, leaves the list with the caller, so m_imageList
        // has to stay alive as long as the tree draws from it.
        tree->SetImageList(m_imageList.get());
        tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) { OnPreview(); });
    }
    UpdatePreviewButtons();
    RefreshTree();
    return TRUE;
}

// Appends the children of one entry below parentItem, folders before files whatever their order in
// m_children, and goes down into each folder as it is added. Children a, Drums (a folder), b are
// shown as Drums, a, b.
void CBatchSourcePage::FillLevel(CBatchTreeEntry& entry, const void* parentItem, void* selected)
{
    wxTreeCtrl* tree = GetTree();
    const wxTreeItemId parent(const_cast<void*>(parentItem));
    auto add = [&](CBatchTreeEntry& child, int image, int selectedImage) {
        // Must be read before the handle is overwritten below. The null test keeps entries that
        // have no item from matching when nothing was selected.
        const bool wasSelected = child.m_hItem && child.m_hItem == selected;
        wxTreeItemId item = tree->AppendItem(parent, child.m_strName, image, selectedImage);
        child.m_hItem = item.GetID();
        if (wasSelected) tree->SelectItem(item);
        return item;
    };
    for (auto& child : entry.m_children)
        if (child->m_bFolder) FillLevel(*child, add(*child, 0, 1).GetID(), selected);
    for (auto& child : entry.m_children)
        if (!child->m_bFolder) add(*child, 2, 3);
}

void CBatchSourcePage::RefreshTree()
{
    wxTreeCtrl* tree = GetTree();
    if (!tree) return;
    m_hSelected = tree->GetSelection().IsOk() ? tree->GetSelection().GetID() : nullptr;
    // Items are about to go: the entries forget theirs, except to find the
    // selection again.
    std::function<void(CBatchTreeEntry&)> keep = [&](CBatchTreeEntry& e) {
        for (auto& c : e.m_children) {
            if (c->m_hItem != m_hSelected) c->m_hItem = nullptr;
            keep(*c);
        }
    };
    keep(m_pBatchDoc->m_root);
    // From here on m_hSelected is a dead handle: it may be compared with the one an entry kept,
    // but not passed to the tree.
    tree->DeleteAllItems();
    wxTreeItemId root = tree->AddRoot(wxString());
    FillLevel(m_pBatchDoc->m_root, root.GetID(), m_hSelected);
    // Nothing was selected before, or the selected entry is gone from the document: the first
    // visible item takes over.
    if (!m_hSelected || !tree->GetSelection().IsOk()) {
        wxTreeItemIdValue cookie;
        wxTreeItemId first = tree->GetFirstChild(root, cookie);
        if (first.IsOk()) tree->SelectItem(first);
    }
    // One top-level entry is enough, even an empty folder. The target page's CanJumpTo applies the
    // same test.
    EnableNext(!m_pBatchDoc->m_root.m_children.empty());
    m_pMgr->UpdateButtons();
}

// The result points into the document's tree and is not owned by the caller; it is null without a
// selection. It relies on the handles of the last RefreshTree.
CBatchTreeEntry* CBatchSourcePage::GetSelectedEntry()
{
    wxTreeCtrl* tree = GetTree();
    if (!tree || !tree->GetSelection().IsOk()) return nullptr;
    return FindEntryByItem(m_pBatchDoc->m_root, tree->GetSelection().GetID(), nullptr);
}

void CBatchSourcePage::SelectEntry(CBatchTreeEntry* entry)
{
    wxTreeCtrl* tree = GetTree();
    if (tree && entry && entry->m_hItem) tree->SelectItem(wxTreeItemId(entry->m_hItem));
}

// Works out the place from the selection while handles and tree still agree, inserts every path,
// then rebuilds the control once. AddFolder and CreateFolder follow the same order.
void CBatchSourcePage::AddFiles(const std::vector<CString>& paths)
{
    CBatchTreeEntry *parent = nullptr, *after = nullptr;
    GetInsertionPoint(m_pBatchDoc->m_root, GetSelectedEntry(), parent, after);
    for (const CString& path : paths) InsertEntry(parent, after, CBatchTreeEntry::MakeFile(path));
    RefreshTree();
}

void CBatchSourcePage::AddFolder(const CString& folder, const CString& patterns, bool includeSubfolders)
{
    CBatchTreeEntry *parent = nullptr, *after = nullptr;
    GetInsertionPoint(m_pBatchDoc->m_root, GetSelectedEntry(), parent, after);
    // Here after comes before parent, the other way round from InsertEntry. Both are pointers of
    // one type, so the compiler does not notice a swap.
    AddFolderContents(after, parent, folder, patterns, includeSubfolders);
    RefreshTree();
}

void CBatchSourcePage::CreateFolder(const CString& name)
{
    CBatchTreeEntry *parent = nullptr, *after = nullptr;
    GetInsertionPoint(m_pBatchDoc->m_root, GetSelectedEntry(), parent, after);
    InsertEntry(parent, after, std::make_unique<CBatchTreeEntry>(name));
    RefreshTree();
}

void CBatchSourcePage::ImportCDTracks()
{
    // The preview may be reading a CD track's store, and the extraction
    // dialog plays its own previews.
    OnStop();
    CComPtr<ITempStorage> storage;
    // Without a store there is nowhere to put the samples, so the import ends before the dialog
    // appears.
    if (FAILED(m_pBatchDoc->m_engine.create(CLSID_TempStorage, ITempStorage::iid, storage.AsVoidOut())) || !storage)
        return;
    // A CD holds 16-bit samples: kept so, they come back exactly, in half the room.
    storage->SetSampleFormat(16, DITHER_NONE);
    // The store keeps only what came since its last Begin: the sink keeps a
    // source of each track as it ends, in the order the tracks were read.
    CComPtr<CTrackCollectingSink> sink = CTrackCollectingSink::Create(storage.Get());
    // The dialog gets a bare pointer. As sink is declared first, it is destroyed after the dialog.
    CExtractionDlg dlg(sink.Get(), this);
    if (dlg.DoModal() != IDOK) return;
    std::vector<CBatchCDTrack> records;
    records.reserve(dlg.m_tracks.size());
    // Copies every track of the dialog's list, extracted or not; the two flags go along to tell
    // them apart.
    for (const CCDTrackInfo& info : dlg.m_tracks) {
        CBatchCDTrack record;
        record.strTitle = wxString::FromUTF8(info.m_strTitle);
        record.bExtract = info.m_bExtract;
        record.bData = info.m_bData;
        record.start = info.m_range.m_nStart;
        record.end = info.m_range.m_nEnd;
        records.push_back(record);
    }
    CBatchTreeEntry *parent = nullptr, *after = nullptr;
    GetInsertionPoint(m_pBatchDoc->m_root, GetSelectedEntry(), parent, after);
    // The callback hands over the sink's sources one at a time as they are asked for. It refers to
    // a local variable, so it must not be kept after this call returns.
    m_pBatchDoc->AddCDTracks(
        records,
        [&sink] {
            CComPtr<IAudioSource> source;
            sink->TakeSource(source);
            return source;
        },
        parent, after, wxString::FromUTF8(dlg.m_strAlbum), wxString::FromUTF8(dlg.m_strArtist),
        wxString::FromUTF8(dlg.m_strGenre), wxString::FromUTF8(dlg.m_strYear));
    RefreshTree();
}

void CBatchSourcePage::RemoveSelected()
{
    CBatchTreeEntry* entry = GetSelectedEntry();
    if (!entry) return;
    // The preview may be playing what goes.
    OnStop();
    CBatchTreeEntry* parent = FindParentOf(m_pBatchDoc->m_root, entry);
    if (!parent) return;
    auto& list = parent->m_children;
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == entry; });
    // Taken before the erase, while the iterator is still valid. This is the next sibling in the
    // document's order, which need not be the next row on screen, as folders are shown first.
    CBatchTreeEntry* next = (at != list.end() && at + 1 != list.end()) ? (at + 1)->get() : nullptr;
    list.erase(at);
    wxTreeCtrl* tree = GetTree();
    tree->UnselectAll();
    // RefreshTree reads the selection from the control, so choosing the neighbour in the old tree
    // carries it over to the new one. Without a neighbour RefreshTree picks the first item.
    if (next) tree->SelectItem(wxTreeItemId(next->m_hItem));
    RefreshTree();
}

void CBatchSourcePage::OnPreview() { StartPreview(GetSelectedEntry()); }

void CBatchSourcePage::OnNext()
{
    // The preview belongs to the document that both pages share, so it is ended here before the
    // other page shows its own buttons.
    OnStop();
    m_pMgr->GoToPage(CBatchTargetPage::IDD);
}

// ---- folder import ------------------------------------------------------------

CImportFolderDlg::CImportFolderDlg(const CString& folder, CWnd* pParent) : CBaseDialog(IDD, pParent), m_strFolder(folder)
{
    AddNotify(IDC_TYPES, CBN_SELCHANGE, [this] {
        auto* types = dynamic_cast<wxItemContainer*>(GetDlgItem(IDC_TYPES));
        const int n = types ? types->GetSelection() : -1;
        // m_patterns has one element for each line of the type list, so the same index serves
        // both.
        if (n >= 0 && size_t(n) < m_patterns.size()) m_strPattern = m_patterns[size_t(n)];
    });
}

BOOL CImportFolderDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (wxWindow* place = GetDlgItem(IDC_FOLDER_TREE)) {
        // The template's control only marks the place: the directory tree takes over its position,
        // size and turn in the tab order.
        const wxRect r = place->GetRect();
        place->Hide();
        m_dirCtrl = new wxGenericDirCtrl(m_hWnd, wxID_ANY, m_strFolder, r.GetPosition(), r.GetSize(),
                                         long(wxDIRCTRL_DIR_ONLY) | long(wxBORDER_SUNKEN));
        m_dirCtrl->MoveAfterInTabOrder(place);
        m_dirCtrl->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) {
            const wxString path = m_dirCtrl->GetPath();
            // An empty path is ignored, so the folder chosen last stays in force.
            if (!path.empty()) m_strFolder = path;
        });
    }
    // "description|patterns|" pairs.
    const wxArrayString parts = wxSplit(wxString::FromUTF8(BuildImportFilterString()), '|', '\0');
    auto* types = dynamic_cast<wxItemContainer*>(GetDlgItem(IDC_TYPES));
    // For A|*.a|B|*.b| the index takes the values 0 and 2; whatever follows the last bar has no
    // partner and is left out.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // The whole pair is skipped, so that list lines and m_patterns keep the same indexes.
        if (parts[i].empty()) continue;
        if (types) types->Append(parts[i]);
        m_patterns.push_back(parts[i + 1]);
    }
    if (!m_patterns.empty()) {
        // SetSelection raises no change event, so the pattern of the first type is stored by hand.
        m_strPattern = m_patterns.front();
        if (types) types->SetSelection(0);
    }
    return TRUE;
}

// Serves both directions: when the box is filled the value merely passes through, when it is read
// the new state ends up in the member.
void CImportFolderDlg::DoDataExchange(CDataExchange* pDX)
{
    int check = m_bIncludeSubfolders ? 1 : 0;
    DDX_Check(pDX, IDC_SUBFOLDERS, check);
    m_bIncludeSubfolders = check != 0;
}

// ---- folder seams -------------------------------------------------------------

bool ChooseBatchFolder(CString& path)
{
    CFolderDialog dlg(path);
    // path is written only after OK, so a cancelled dialog leaves the caller's text as it was.
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetFolderPath();
    return true;
}

// Returns false on cancel and leaves name alone. An empty name is not filtered out here.
bool AskBatchFolderName(CWnd* parent, CString& name)
{
    CCreateFolderDlg dlg(parent);
    if (dlg.DoModal() != IDOK) return false;
    name = dlg.m_strName;
    return true;
}
