// Target names, path checks, folder import and the tree's insertion rules.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "effectsbatch/BatchStrings.h"
#include "effectsbatch/BatchWizDoc.h"
#include "framework/msgbox.h"
#include "win32/safe_file_name.h"

// Turns entry names into target file names, tests where paths lie, creates folders and reads
// folders on disk into the source tree. AddFolderContents filters file names through
// MatchesFilter, places files with InsertEntry and calls itself for subfolders. GetInsertionPoint
// turns the selected entry into the parent and insertAfter pair that InsertEntry takes. Each entry
// is owned by the unique_ptr in its parent's m_children, so the raw pointers handed around here
// only borrow it.
CString SafePathPart(const CString& name)
{
    return wxString::FromUTF8(SafeFileNamePart(name.utf8_string()));
}

CString TargetFileName(const CBatchTreeEntry& entry, const CString& extension)
{
    CString stem = entry.m_strName;
    if (!entry.IsCDTrack()) {
        // Only a file's own extension goes.
        const int dot = stem.Find('.', true);
        // The search runs from the end, so "a.b.wav" is cut at index 3 to "a.b". A name whose last
        // dot is its first character, such as ".wav", is not cut, since nothing would be left of
        // it.
        if (dot != wxNOT_FOUND && dot > 0) stem = stem.Left(size_t(dot));
    }
    stem = SafePathPart(stem);
    if (stem.empty()) {
        // A file whose name cleans to nothing takes the folder default too, because only CD tracks
        // carry a number to fill in.
        stem = entry.IsCDTrack() ? wxString::Format(LoadFrameworkString(BatchStr::DefaultTrackName), entry.m_nTrack)
                                 : LoadFrameworkString(BatchStr::DefaultFolderName);
    }
    return extension.empty() ? stem : stem + "." + extension;
}

namespace {

// The path's parts with "." dropped and ".." taking the part before it.
std::vector<wxString> NormalParts(const CString& path)
{
    std::vector<wxString> parts;
    // The '\0' turns off wxSplit's escape character, which is a backslash by default, so a
    // backslash inside a name stays an ordinary character.
    for (const wxString& p : wxSplit(path, '/', '\0')) {
        if (p.empty() || p == ".") continue;
        if (p == "..") {
            // At the root there is nothing to take back, so "/../a" gives just "a", and "/a/../b"
            // gives "b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(p);
    }
    return parts;
}

} // namespace

bool IsInsideFolder(const CString& path, const CString& folder)
{
    if (!path.StartsWith("/") || !folder.StartsWith("/")) return false;
    const auto p = NormalParts(path);
    const auto f = NormalParts(folder);
    // The folder itself does not count as inside it: a path needs at least one part more.
    // Comparing whole parts also keeps "/out/ab" from passing as inside "/out/a", which a plain
    // prefix test would let through.
    if (p.size() <= f.size()) return false;
    return std::equal(f.begin(), f.end(), p.begin());
}

bool IsSameFile(const CString& a, const CString& b)
{
    struct stat sa {}, sb {};
    // stat follows links, so a link and its target count as the same file. If either path cannot
    // be read, the answer is false.
    if (::stat(a.utf8_str(), &sa) != 0 || ::stat(b.utf8_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CreateDirectoryPath(const CString& path)
{
    if (!path.StartsWith("/")) return false;
    // Grows by one part a round: "/a/b" tests or makes "/a", then "/a/b". Folders made before a
    // failure stay on disk.
    std::string prefix;
    for (const wxString& part : wxSplit(path, '/', '\0')) {
        if (part.empty()) continue;
        prefix += "/";
        prefix += part.utf8_string();
        struct stat st {};
        if (::stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is accepted because the folder may have appeared between the stat and this call.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool MatchesFilter(const CString& patterns, const CString& path)
{
    if (patterns.Contains("*.*")) return true;
    const int dot = path.Find('.', true);
    const int slash = path.Find('/', true);
    // A name without a dot has no extension (a dot in a folder name does not count).
    if (dot == wxNOT_FOUND || dot < slash) return false;
    const CString ext = path.Mid(size_t(dot) + 1);
    for (const wxString& pattern : wxSplit(patterns, ';', '\0')) {
        // Mid(2) below skips the leading "*.", so shorter patterns have no extension to compare.
        // Only the text after the path's last dot is compared, so a pattern like "*.tar.gz"
        // matches nothing.
        if (pattern.length() < 2) continue;
        if (pattern.Mid(2).CmpNoCase(ext) == 0) return true;
    }
    return false;
}

CBatchTreeEntry* InsertEntry(CBatchTreeEntry* parent, CBatchTreeEntry* insertAfter, std::unique_ptr<CBatchTreeEntry> entry)
{
    // Taken before the move, which leaves entry empty.
    CBatchTreeEntry* added = entry.get();
    auto& list = parent->m_children;
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == insertAfter; });
    if (insertAfter && at != list.end())
        list.insert(at + 1, std::move(entry));
    else
        list.push_back(std::move(entry));
    return added;
}

void AddFolderContents(CBatchTreeEntry* insertAfter, CBatchTreeEntry* parent, const CString& folder,
                       const CString& patterns, bool includeSubfolders)
{
    struct Item {
        wxString name;
        bool dir;
    };
    // The listing is finished and the directory closed before the tree is touched, so the
    // recursion does not hold a directory open per level.
    std::vector<Item> items;
    {
        wxDir dir;
        wxLogNull quiet;
        if (!wxDir::Exists(folder) || !dir.Open(folder)) return;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxString(), wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name)) {
            const std::string full = (folder + "/" + name).utf8_string();
            struct stat st {};
            // lstat: a link to a folder is not followed (no loops); a link
            // to a file counts as the file.
            if (::lstat(full.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                items.push_back({name, true});
            } else if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                // A link whose target is missing or is not a regular file is left out.
                if (::stat(full.c_str(), &target) == 0 && S_ISREG(target.st_mode)) items.push_back({name, false});
            } else if (S_ISREG(st.st_mode)) {
                items.push_back({name, false});
            }
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        const int c = a.name.CmpNoCase(b.name);
        // Names that differ only in case, such as "A.wav" and "a.wav", fall back to an exact
        // comparison, so their order does not depend on how the directory lists them.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    // Files inserted after one node would come out in reverse: insert each
    // after the one added before it, so the folder's order is kept.
    CBatchTreeEntry* after = insertAfter;
    for (const Item& item : items) {
        const CString path = folder + "/" + item.name;
        if (item.dir) {
            if (!includeSubfolders) continue;
            auto sub = std::make_unique<CBatchTreeEntry>(item.name);
            // Stays valid after the move and when m_children reallocates, since the vector holds
            // pointers and not the entries. The folder entry remains even if no file below it
            // matches.
            CBatchTreeEntry* added = sub.get();
            parent->m_children.push_back(std::move(sub));
            AddFolderContents(nullptr, added, path, patterns, true);
        } else if (MatchesFilter(patterns, path)) {
            CBatchTreeEntry* added = InsertEntry(parent, after, CBatchTreeEntry::MakeFile(path));
            // With no starting entry, after stays null and InsertEntry keeps appending, which
            // already gives the sorted order.
            if (after) after = added;
        }
    }
}

void GetInsertionPoint(CBatchTreeEntry& root, CBatchTreeEntry* selected, CBatchTreeEntry*& parent,
                       CBatchTreeEntry*& insertAfter)
{
    parent = &root;
    insertAfter = nullptr;
    if (!selected) return;
    if (selected->m_bFolder) {
        parent = selected;
        return;
    }
    // A selected file or track gets the new entry as its next sibling. If it is not found below
    // root, the defaults above stand and the entry is appended to the root.
    if (CBatchTreeEntry* p = FindParentOf(root, selected)) {
        parent = p;
        insertAfter = selected;
    }
}

CBatchTreeEntry* FindParentOf(CBatchTreeEntry& root, const CBatchTreeEntry* entry)
{
    for (auto& child : root.m_children) {
        if (child.get() == entry) return &root;
        if (child->m_bFolder)
            if (CBatchTreeEntry* p = FindParentOf(*child, entry)) return p;
    }
    return nullptr;
}

CBatchTreeEntry* FindEntryByItem(CBatchTreeEntry& root, void* item, CBatchTreeEntry** parent)
{
    // Entries that are not shown have a null m_hItem, so a null item would match the first of
    // them.
    if (!item) return nullptr;
    for (auto& child : root.m_children) {
        if (child->m_hItem == item) {
            if (parent) *parent = &root;
            return child.get();
        }
        if (child->m_bFolder)
            if (CBatchTreeEntry* found = FindEntryByItem(*child, item, parent)) return found;
    }
    return nullptr;
}
