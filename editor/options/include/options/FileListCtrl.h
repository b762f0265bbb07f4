#pragma once
// CFileListCtrl: the sub-folders and the audio files of one place, folders
// first, files filtered by extension; double-click or Enter opens (a folder
// is entered, a file reported), dragging selected files hands them to other
// programs as a file list (text/uri-list).
//
// The place is enumerated on a worker thread and shown in batches as they
// arrive, so a folder of 100,000 files or a stalled network mount never
// holds up the window; a newer SetFolder drops what an older listing still
// delivers. A folder that cannot be read leaves the list empty and
// GetFolderError says why. The parent hears of everything through
// ShellNotify.h (1000 opened, 1001 clicked, 1002 folder changed, 1003
// listing done). User-interface thread only.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "framework/wnd.h"
#include "options/NameSpaceItem.h"

class wxImageList;
class wxListCtrl;

class CFileListCtrl : public CWnd {
public:
    CFileListCtrl();
    ~CFileListCtrl() override;

    // Makes the list window (id nID) under parent at rect.
    bool Create(wxWindow* parent, int nID, const wxRect& rect);

    // Accepted extensions, any case, with or without "*." or ".".
    void SetExtensions(const std::vector<std::string>& extensions);
    // Shows the place (null: the desktop). False when the list names no place
    // (the list is left empty); the listing itself goes on in the background.
    bool SetFolder(LPCITEMIDLIST pidl);
    // Shows the parent place and sends 1002.
    void GoUp();
    // Acts on the focused item: a folder is entered (1002), a file becomes
    // the current path (1000). Nothing without a focused item.
    void OpenItem();
    // What a press on the list does after the toolkit's handling: the
    // focused item's path when it is an accepted file, else empty; 1001.
    void OnLButtonDown();

    const CNameSpaceItem& GetCurrentFolder() const { return m_folder; }
    const wxString& GetCurrentPath() const { return m_strCurrentPath; }
    // Why the shown place could not be listed; empty when it could.
    const wxString& GetFolderError() const { return m_strFolderError; }
    bool IsListing() const { return m_bListing; }

    // True when the text after the name's last dot (a dot that is not the
    // first character) is an accepted extension, compared in lower case.
    bool HasKnownExtension(const wxString& path) const;

    // The items in list order (folders first).
    int GetItemCount() const;
    wxString GetItemText(int index) const;
    bool IsFolderItem(int index) const;
    // Focus and selection, as a user's click would leave them.
    void FocusItem(int index, bool select = true);
    int GetFocusedItem() const;
    std::vector<int> GetSelectedItems() const;
    // The absolute path of item index (empty for virtual places).
    std::string GetItemPath(int index) const;
    // The paths a drag of the selected items carries, in list order.
    std::vector<std::string> GetDragPaths() const;

    // Listing rounds so far (benchmarks and tests).
    size_t GetBatchCount() const { return m_nBatches; }

private:
    class CListWindow;
    struct Listing;
    struct Item {
        sv::places::PlaceChild child;
    };
    void OnBatch(std::vector<sv::places::PlaceChild>& batch);
    void OnListingDone(bool ok, const std::string& error);
    void Clear();
    const Item* ItemAt(int index) const;
    void BeginDrag();
    int ImageOf(const Item& item) const;

    CListWindow* m_pList = nullptr;
    std::unique_ptr<wxImageList> m_images;
    CNameSpaceItem m_folder;
    std::vector<std::string> m_extensions;
    // Folders and files in the order shown: items [0, folders) then files.
    std::vector<Item> m_folders;
    std::vector<Item> m_files;
    wxString m_strCurrentPath;
    wxString m_strFolderError;
    std::shared_ptr<Listing> m_listing;
    bool m_bListing = false;
    size_t m_nBatches = 0;
};
