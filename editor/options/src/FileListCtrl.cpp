/*
 * Shows the folders and files of one place in a virtual list, while a worker thread reads the
 * place so that a slow disk does not hold up the user interface. SetFolder starts a Listing; its
 * worker drops files of unknown type and posts the rest in batches to OnBatch, then the result to
 * OnListingDone, both on the user-interface thread. A posted call counts only while its Listing is
 * still the control's current one. Rows hold the folders first and then the files, and index
 * arithmetic throughout relies on that order.
 */
#include "options/FileListCtrl.h"

#include <algorithm>
#include <thread>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "options/ShellNotify.h"

using sv::places::PlaceChild;
using sv::places::PlaceKind;

// One enumeration: the worker holds it (never the control), the control
// forgets it when it lists another place or goes.
struct CFileListCtrl::Listing {
    // Set by the user-interface thread and read by the worker, hence atomic.
    std::atomic<bool> cancel{false};
    // Set as the worker's last step, so a join after it has practically nothing to wait for.
    std::atomic<bool> done{false};
    std::thread thread;
    CFileListCtrl* owner = nullptr; // user-interface thread only

    // Lets the worker go: joined when it has ended, else left to end on its
    // own (a stalled mount); it touches nothing but this object.
    void Release()
    {
        cancel = true;
        // Calls already queued find no owner and do nothing.
        owner = nullptr;
        if (!thread.joinable())
            return;
        // A std::thread destroyed while still joinable ends the program, so it must be joined or
        // detached here.
        if (done)
            thread.join();
        else
            thread.detach();
    }
};

// The list stores no rows of its own: it asks the owner for text and image by index whenever it
// draws.
class CFileListCtrl::CListWindow : public wxListCtrl {
public:
    CListWindow(CFileListCtrl& owner, wxWindow* parent, int id, const wxRect& rect)
        : wxListCtrl(parent, id, rect.GetPosition(), rect.GetSize(),
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_SUNKEN),
          m_owner(owner)
    {
        AppendColumn(wxString(), wxLIST_FORMAT_LEFT, std::max(rect.width - 8, 40));
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            // Skip lets the list do its own layout too. The single column then follows the width,
            // less 4 pixels and never under 40: 300 gives 296, 20 gives 40.
            e.Skip();
            SetColumnWidth(0, std::max(GetClientSize().x - 4, 40));
        });
    }
    wxString OnGetItemText(long item, long) const override { return m_owner.GetItemText(int(item)); }
    int OnGetItemImage(long item) const override
    {
        const Item* i = m_owner.ItemAt(int(item));
        return i ? m_owner.ImageOf(*i) : -1;
    }

private:
    CFileListCtrl& m_owner;
};

namespace {

// The values are positions in the image list, so their order must match the pictures added in
// Create.
enum Image { ImageFolder, ImageFile, ImageDrive, ImageHome, ImageComputer, ImageCount };

wxString Lower(const wxString& s) { return s.Lower(); }

} // namespace

CFileListCtrl::CFileListCtrl() = default;

CFileListCtrl::~CFileListCtrl()
{
    if (m_listing)
        m_listing->Release();
    // The window asks this object for its texts: it goes first.
    DestroyWindow();
}

bool CFileListCtrl::Create(wxWindow* parent, int nID, const wxRect& rect)
{
    m_pList = new CListWindow(*this, parent, nID, rect);
    const wxSize size(16, 16);
    m_images = std::make_unique<wxImageList>(16, 16, true, ImageCount);
    for (const char* art : {wxART_FOLDER, wxART_NORMAL_FILE, wxART_HARDDISK, wxART_GO_HOME, wxART_HARDDISK})
        m_images->Add(wxArtProvider::GetBitmap(art, wxART_LIST, size));
    // SetImageList does not take ownership, so m_images must live as long as the window shows its
    // pictures.
    m_pList->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    Attach(m_pList);
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OpenItem(); });
    m_pList->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { BeginDrag(); });
    m_pList->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        // After the toolkit moved the focus to the item pressed.
        wxWindow* list = m_pList;
        // Posted to the list window, so a pending call goes away with that window.
        list->CallAfter([this, list] {
            if (m_pList == list)
                OnLButtonDown();
        });
    });
    return true;
}

// "*.WAV", ".wav" and "wav" all become "wav" and are kept once. A listing under way has its own
// copy, so a change counts from the next SetFolder.
void CFileListCtrl::SetExtensions(const std::vector<std::string>& extensions)
{
    m_extensions.clear();
    for (std::string e : extensions) {
        if (e.rfind("*.", 0) == 0)
            e.erase(0, 2);
        else if (!e.empty() && e[0] == '.')
            e.erase(0, 1);
        // The unsigned char matters: tolower is undefined for negative values other than EOF.
        std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!e.empty() && std::find(m_extensions.begin(), m_extensions.end(), e) == m_extensions.end())
            m_extensions.push_back(e);
    }
}

// Looks at the name alone, ignoring case: "Song.WAV" is checked as "wav", while "/a.b/Song" and a
// bare ".wav" have no extension.
bool CFileListCtrl::HasKnownExtension(const wxString& path) const
{
    const size_t slash = path.find_last_of('/');
    const wxString name = slash == wxString::npos ? path : path.Mid(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == wxString::npos || dot == 0)
        return false;
    const std::string ext = Lower(name.Mid(dot + 1)).utf8_string();
    return std::find(m_extensions.begin(), m_extensions.end(), ext) != m_extensions.end();
}

void CFileListCtrl::Clear()
{
    m_folders.clear();
    m_files.clear();
    m_strFolderError.clear();
    if (m_pList) {
        // The list must drop its rows together with the vectors, or it would go on asking for
        // items that are gone.
        m_pList->SetItemCount(0);
        m_pList->Refresh();
    }
}

// False means that the place has no path and nothing was started. True means only that reading has
// begun; success or an error message comes later with NOTIFY_LISTING_DONE.
bool CFileListCtrl::SetFolder(LPCITEMIDLIST pidl)
{
    if (m_listing) {
        m_listing->Release();
        m_listing.reset();
    }
    Clear();
    m_folder.Assign(pidl);
    const std::vector<std::string> names = m_folder.GetNames();
    // The top level and the computer entry have no path on disk but can still be listed, so the
    // path test skips them.
    const bool virtualPlace = names.empty() || (names.size() == 1 && names[0] == sv::places::kComputerItem);
    if (!virtualPlace && sv::places::PlacePath(names).empty()) {
        m_bListing = false;
        m_strFolderError = "This place has no folder on the disk.";
        return false;
    }
    auto listing = std::make_shared<Listing>();
    listing->owner = this;
    // Set before the worker starts, because each posted call compares its Listing with this
    // member.
    m_listing = listing;
    m_bListing = true;
    // Weak, so that calls waiting in the queue do not keep an abandoned listing alive.
    std::weak_ptr<Listing> weak = listing;
    // Delivered on the user-interface thread; dropped when the control has
    // gone on to another place or is gone.
    auto deliver = [weak](std::function<void(CFileListCtrl&)> fn) {
        if (wxTheApp)
            wxTheApp->CallAfter([weak, fn = std::move(fn)] {
                // Tests in turn that the listing still exists, was not released, and is the one
                // the control now shows.
                if (auto l = weak.lock(); l && l->owner && l->owner->m_listing == l)
                    fn(*l->owner);
            });
    };
    // The worker gets a copy, as m_extensions may change on the user-interface thread meanwhile.
    std::vector<std::string> accepted = m_extensions;
    // The thread shares ownership of the Listing and does not capture the control, so a detached
    // worker can outlive the control.
    listing->thread = std::thread([listing, names, accepted, deliver] {
        sv::places::EnumerateOptions options;
        // Lets the enumeration notice a cancel by itself; the callback's return value below also
        // stops it between batches.
        options.cancel = &listing->cancel;
        options.batchSize = 512;
        std::string error;
        const bool ok = sv::places::EnumeratePlace(
            names, options,
            [&](std::vector<PlaceChild>& batch) {
                // Files no import filter reads are dropped here, off the
                // user-interface thread.
                std::vector<PlaceChild> kept;
                kept.reserve(batch.size());
                for (PlaceChild& c : batch) {
                    if (!c.IsFolder()) {
                        // The same rule as HasKnownExtension: names without a dot, or with just a
                        // leading one, are dropped.
                        const size_t dot = c.name.find_last_of('.');
                        if (dot == std::string::npos || dot == 0)
                            continue;
                        std::string ext = c.name.substr(dot + 1);
                        std::transform(ext.begin(), ext.end(), ext.begin(),
                                       [](unsigned char ch) { return char(std::tolower(ch)); });
                        if (std::find(accepted.begin(), accepted.end(), ext) == accepted.end())
                            continue;
                    }
                    kept.push_back(std::move(c));
                }
                if (!kept.empty())
                    deliver([kept = std::move(kept)](CFileListCtrl& self) mutable { self.OnBatch(kept); });
                return !listing->cancel.load();
            },
            &error);
        // Queued behind the batches, so it is handled after them. The done flag follows as the
        // last use of the Listing's state.
        deliver([ok, error](CFileListCtrl& self) { self.OnListingDone(ok, error); });
        listing->done = true;
    });
    return true;
}

// New folders go in front of the files and so shift them: with 10 folders and the focus on row 12,
// three more folders move the focus to row 15. A focused folder keeps its row. If nothing has the
// focus, the first row gets focus and selection.
void CFileListCtrl::OnBatch(std::vector<PlaceChild>& batch)
{
    ++m_nBatches;
    // Taken before the vectors grow, since the row's meaning depends on the old number of folders.
    const int focused = GetFocusedItem();
    const bool focusedFile = focused >= int(m_folders.size());
    int newFolders = 0;
    for (PlaceChild& c : batch) {
        if (c.IsFolder()) {
            m_folders.push_back({std::move(c)});
            ++newFolders;
        } else {
            m_files.push_back({std::move(c)});
        }
    }
    if (!m_pList)
        return;
    // The list must know the new row count before a state can be set on the new rows.
    m_pList->SetItemCount(long(m_folders.size() + m_files.size()));
    // The item the user is on stays the same item while folders arrive.
    if (focused >= 0 && focusedFile && newFolders > 0)
        FocusItem(focused + newFolders, m_pList->GetItemState(focused, wxLIST_STATE_SELECTED) != 0);
    else if (focused < 0 && m_folders.size() + m_files.size() > 0)
        m_pList->SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                              wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    m_pList->Refresh();
}

void CFileListCtrl::OnListingDone(bool ok, const std::string& error)
{
    m_bListing = false;
    // The worker may have posted this call just before setting done; Release then detaches it to
    // finish on its own.
    if (m_listing)
        m_listing->Release();
    m_listing.reset();
    m_strFolderError = ok ? wxString() : wxString::FromUTF8(error);
    // Sent last, so a receiver already sees the final error text and the ended listing.
    SendShellNotify(m_pList, NOTIFY_LISTING_DONE);
}

void CFileListCtrl::GoUp()
{
    // Works on a copy, because SetFolder assigns to m_folder itself.
    CNameSpaceItem parent(m_folder);
    parent.RemoveLast();
    SetFolder(parent);
    // Changes that begin in the list are announced by the caller of SetFolder, as SetFolder does
    // not report them.
    SendShellNotify(m_pList, NOTIFY_FOLDER_CHANGED);
}

void CFileListCtrl::OpenItem()
{
    const int focused = GetFocusedItem();
    const Item* item = ItemAt(focused);
    if (!item)
        return;
    if (item->child.IsFolder()) {
        std::vector<std::string> names = m_folder.GetNames();
        // The item lies in m_folders, which SetFolder empties, so its name is copied out first.
        names.push_back(item->child.name);
        SetFolder(CNameSpaceItem::FromNames(names));
        SendShellNotify(m_pList, NOTIFY_FOLDER_CHANGED);
        return;
    }
    // Stored before the notification, because the dialogs read the path while handling it.
    m_strCurrentPath = wxString::FromUTF8(GetItemPath(focused));
    SendShellNotify(m_pList, NOTIFY_FILE_OPENED);
}

void CFileListCtrl::OnLButtonDown()
{
    const int focused = GetFocusedItem();
    const Item* item = ItemAt(focused);
    if (!item)
        return;
    const wxString path = wxString::FromUTF8(GetItemPath(focused));
    // Empty for a folder or an unknown type; the wizard page turns Next on or off by this.
    m_strCurrentPath = !item->child.IsFolder() && HasKnownExtension(path) ? path : wxString();
    SendShellNotify(m_pList, NOTIFY_ITEM_CLICKED);
}

int CFileListCtrl::GetItemCount() const { return int(m_folders.size() + m_files.size()); }

// With 3 folders and 5 files, row 4 is file 1 and row 8 gives null. The pointer holds only until
// the next batch or folder change, which can move or remove the items.
const CFileListCtrl::Item* CFileListCtrl::ItemAt(int index) const
{
    if (index < 0)
        return nullptr;
    if (size_t(index) < m_folders.size())
        return &m_folders[size_t(index)];
    const size_t file = size_t(index) - m_folders.size();
    return file < m_files.size() ? &m_files[file] : nullptr;
}

wxString CFileListCtrl::GetItemText(int index) const
{
    const Item* item = ItemAt(index);
    return item ? wxString::FromUTF8(item->child.displayName) : wxString();
}

bool CFileListCtrl::IsFolderItem(int index) const
{
    const Item* item = ItemAt(index);
    return item && item->child.IsFolder();
}

int CFileListCtrl::ImageOf(const Item& item) const
{
    switch (item.child.kind) {
    case PlaceKind::File: return ImageFile;
    case PlaceKind::Root:
    case PlaceKind::Volume: return ImageDrive;
    case PlaceKind::Home: return ImageHome;
    case PlaceKind::Computer: return ImageComputer;
    // Kinds without a picture of their own show as folders.
    default: return ImageFolder;
    }
}

// Clears the old selection first, since the list allows several selected rows. The state mask
// names both flags, so select == false also removes the selection from the row itself.
void CFileListCtrl::FocusItem(int index, bool select)
{
    if (!m_pList || index < 0 || index >= GetItemCount())
        return;
    for (int i : GetSelectedItems())
        m_pList->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    m_pList->SetItemState(index, wxLIST_STATE_FOCUSED | (select ? wxLIST_STATE_SELECTED : 0),
                          wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    m_pList->EnsureVisible(index);
}

// The row with the focus, or -1 if there is none or no window.
int CFileListCtrl::GetFocusedItem() const
{
    return m_pList ? int(m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED)) : -1;
}

std::vector<int> CFileListCtrl::GetSelectedItems() const
{
    std::vector<int> items;
    if (!m_pList)
        return items;
    for (long i = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_pList->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        items.push_back(int(i));
    return items;
}

// Built from the item's real name, not the display name, which may differ. Empty for a row out of
// range.
std::string CFileListCtrl::GetItemPath(int index) const
{
    const Item* item = ItemAt(index);
    if (!item)
        return {};
    std::vector<std::string> names = m_folder.GetNames();
    names.push_back(item->child.name);
    return sv::places::PlacePath(names);
}

// Selected items without a path on disk are left out.
std::vector<std::string> CFileListCtrl::GetDragPaths() const
{
    std::vector<std::string> paths;
    for (int i : GetSelectedItems())
        if (std::string p = GetItemPath(i); !p.empty())
            paths.push_back(std::move(p));
    return paths;
}

void CFileListCtrl::BeginDrag()
{
    const std::vector<std::string> paths = GetDragPaths();
    // With no real path there is nothing to hand over, and no drag begins.
    if (paths.empty())
        return;
    wxFileDataObject data;
    for (const std::string& p : paths)
        data.AddFile(wxString::FromUTF8(p));
    wxDropSource source(data, m_pList);
    // Copy only: a drop target is not offered a move, so the dragged files stay where they are.
    source.DoDragDrop(wxDrag_CopyOnly);
}
