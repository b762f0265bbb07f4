#pragma once
// CFolderCombo: a drop-down of places: the desktop, its folders, the
// computer with its volumes, and the chain of parent folders of the current
// folder, each indented by its depth. Choosing an item makes it the current
// folder and sends 1000 to the parent (ShellNotify.h). Listing the desktop
// and the computer reads the mount table and looks at the user folders, no
// folder's contents. User-interface thread only.
#include <memory>
#include <vector>

#include <wx/gdicmn.h>

#include "framework/wnd.h"
#include "options/NameSpaceItem.h"

class wxBitmapComboBox;

class CFolderCombo : public CWnd {
public:
    CFolderCombo();
    ~CFolderCombo() override;

    bool Create(wxWindow* parent, int nID, const wxRect& rect);

    // Rebuilds the items and selects pidl (null: the desktop).
    void SetFolder(LPCITEMIDLIST pidl);
    // The user's choice (also called by tests): item index becomes current.
    void OnSelChange();

    const CNameSpaceItem& GetCurrentFolder() const { return m_folder; }

    // The items as shown: list, depth (indent) and display name.
    struct Entry {
        CNameSpaceItem item;
        int indent = 0;
        wxString text;
        int image = 0;
    };
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    int GetSelection() const;
    void Select(int index);

private:
    static void InsertSubFolders(std::vector<Entry>& list, const CNameSpaceItem& parent, size_t position);
    static int FindItem(const std::vector<Entry>& list, LPCITEMIDLIST pidl);

    wxBitmapComboBox* m_pCombo = nullptr;
    CNameSpaceItem m_folder;
    std::vector<Entry> m_entries;
};
