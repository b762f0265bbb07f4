/*
 * Fills a read-only combo box with an indented tree of places and reports which one the user
 * picks. SetFolder builds a list of entries, namely the desktop, its children, the computer's
 * children and the chain of parents down to the current folder, and then copies it row for row
 * into the control. Row numbers and indexes of m_entries therefore match, and OnSelChange relies
 * on this to turn a selected row back into a folder. Create doesn't fill the control, so SetFolder
 * has to be called after it for rows to appear.
 */
#include "options/FolderCombo.h"

#include <wx/artprov.h>
#include <wx/bmpcbox.h>

#include "options/ShellNotify.h"

using sv::places::PlaceChild;
using sv::places::PlaceKind;

namespace {

wxArtID ArtOf(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::Home: return wxART_GO_HOME;
    case PlaceKind::Root:
    case PlaceKind::Volume:
    case PlaceKind::Computer: return wxART_HARDDISK;
    case PlaceKind::File: return wxART_NORMAL_FILE;
    default: return wxART_FOLDER;
    }
}

// Three spaces a level: the toolkit's combo has no indent of its own.
constexpr int kIndentSpaces = 3;

// The indent is the depth of the item: 0 for the empty list, which is the desktop, 1 for its
// children. The kind is kept as an int in image and cast back when SetFolder picks the bitmap.
CFolderCombo::Entry MakeEntry(const CNameSpaceItem& item)
{
    const PlaceChild place = sv::places::DescribePlace(item.GetNames());
    CFolderCombo::Entry e;
    e.item = item;
    e.indent = CNameSpaceItem::GetDepth(item);
    e.text = wxString::FromUTF8(place.displayName);
    e.image = int(place.kind);
    return e;
}

} // namespace

CFolderCombo::CFolderCombo() = default;

CFolderCombo::~CFolderCombo() = default;

bool CFolderCombo::Create(wxWindow* parent, int nID, const wxRect& rect)
{
    m_pCombo = new wxBitmapComboBox(parent, nID, wxString(), rect.GetPosition(), wxSize(rect.width, -1), 0, nullptr,
                                    wxCB_READONLY);
    Attach(m_pCombo);
    m_pCombo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelChange(); });
    return true;
}

int CFolderCombo::FindItem(const std::vector<Entry>& list, LPCITEMIDLIST pidl)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (CNameSpaceItem::IsEqual(list[i].item, pidl))
            return int(i);
    return -1;
}

// A parent without names is taken for the desktop, and any other for the computer, so pass just
// these two. The parent may be an element of list itself, as in SetFolder's first call: it is read
// before the insert, which can move the elements and leave the reference dangling.
void CFolderCombo::InsertSubFolders(std::vector<Entry>& list, const CNameSpaceItem& parent, size_t position)
{
    const std::vector<std::string> names = parent.GetNames();
    std::vector<PlaceChild> children = names.empty() ? sv::places::DesktopChildren() : sv::places::ComputerChildren();
    std::vector<Entry> added;
    for (const PlaceChild& c : children) {
        std::vector<std::string> childNames = names;
        childNames.push_back(c.name);
        Entry e;
        e.item = CNameSpaceItem::FromNames(childNames);
        e.indent = int(childNames.size());
        e.text = wxString::FromUTF8(c.displayName);
        e.image = int(c.kind);
        added.push_back(std::move(e));
    }
    // A position past the end is cut back to the end, so the children are appended.
    list.insert(list.begin() + std::ptrdiff_t(std::min(position, list.size())), added.begin(), added.end());
}

void CFolderCombo::SetFolder(LPCITEMIDLIST pidl)
{
    // Here pidl may point into m_folder or m_entries, since Assign copies before it frees and pidl
    // isn't read again below.
    m_folder.Assign(pidl);
    std::vector<Entry> list;
    // The desktop, its folders, the computer with its volumes.
    list.push_back(MakeEntry(CNameSpaceItem()));
    InsertSubFolders(list, list[0].item, 1);
    const CNameSpaceItem computer = CNameSpaceItem::FromNames({sv::places::kComputerItem});
    const int at = FindItem(list, computer);
    InsertSubFolders(list, computer, at >= 0 ? size_t(at) + 1 : list.size());
    // The chain of parents of the folder, outermost first, after the first
    // of them already listed (the desktop always is).
    std::vector<CNameSpaceItem> stack;
    CNameSpaceItem up(m_folder);
    int found = FindItem(list, up);
    // Ends at the latest when RemoveLast has emptied the item, because the desktop is entry 0. For
    // volume/a/b with the volume listed, b and then a go on the stack and the search stops at the
    // volume.
    while (found < 0) {
        stack.push_back(up);
        up.RemoveLast();
        found = FindItem(list, up);
    }
    size_t position = size_t(found) + 1;
    while (!stack.empty()) {
        // The outermost parent is on top of the stack, so a lands right below the volume and b
        // below a.
        list.insert(list.begin() + std::ptrdiff_t(position++), MakeEntry(stack.back()));
        stack.pop_back();
    }
    m_entries = std::move(list);

    if (!m_pCombo)
        return;
    m_pCombo->Clear();
    for (const Entry& e : m_entries) {
        const wxBitmap bmp = wxArtProvider::GetBitmap(ArtOf(PlaceKind(e.image)), wxART_MENU, wxSize(16, 16));
        m_pCombo->Append(wxString(' ', size_t(e.indent * kIndentSpaces)) + e.text, bmp);
    }
    // The folder was either listed already or inserted above, so it is found. Setting the
    // selection from code sends no wxEVT_COMBOBOX, so OnSelChange doesn't run.
    m_pCombo->SetSelection(FindItem(m_entries, m_folder));
}

int CFolderCombo::GetSelection() const { return m_pCombo ? m_pCombo->GetSelection() : -1; }

// Moves just the highlighted row: m_folder keeps its value and no notification goes out. An index
// outside the list is ignored.
void CFolderCombo::Select(int index)
{
    if (m_pCombo && index >= 0 && index < int(m_entries.size()))
        m_pCombo->SetSelection(index);
}

void CFolderCombo::OnSelChange()
{
    const int index = GetSelection();
    if (index < 0 || index >= int(m_entries.size()))
        return;
    // Set before the notification, so that a receiver asking for the folder gets the new one.
    m_folder = m_entries[size_t(index)].item;
    SendShellNotify(m_pCombo, NOTIFY_FOLDER_CHOSEN);
}
