/*
 * Works out names, extensions and type indices for the save dialog without showing any window.
 * Each public function that takes a filter string parses it into entries first, and an entry's
 * position there serves as the dialog's filter index. ProposeSave prepares what the dialog opens
 * with, NameForSaveFilter renames when the type changes, and ResolveSaveTarget settles the final
 * path and type.
 */
#include "appdoc/SaveDialogChoice.h"

#include <algorithm>

#include <wx/filename.h>
#include <wx/tokenzr.h>

std::vector<CSaveFilterEntry> ParseSaveFilter(const wxString& filter)
{
    std::vector<CSaveFilterEntry> entries;
    wxArrayString parts = wxSplit(filter, '|', 0);
    // Text and patterns come in pairs: "WAV|*.wav||" splits into "WAV", "*.wav" and two empty
    // parts, which end the loop.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break; // the closing "|"
        CSaveFilterEntry entry;
        entry.strText = parts[i];
        wxStringTokenizer patterns(parts[i + 1], ";");
        while (patterns.HasMoreTokens()) {
            wxString p = patterns.GetNextToken().Strip(wxString::both);
            if (p.StartsWith("*.") && p.length() > 2 && p.Mid(2) != "*")
                entry.extensions.push_back(p.Mid(2).Lower());
        }
        // An entry with only "*.*" has no extensions but is still kept, so later entries hold
        // their index.
        entries.push_back(std::move(entry));
    }
    return entries;
}

int FindSaveFilterEntry(const std::vector<CSaveFilterEntry>& entries, const wxString& extension)
{
    if (extension.empty())
        return -1;
    const wxString ext = extension.Lower();
    for (size_t i = 0; i < entries.size(); ++i)
        if (std::find(entries[i].extensions.begin(), entries[i].extensions.end(), ext) != entries[i].extensions.end())
            return int(i);
    return -1;
}

namespace {

// An empty list is answered first, since clamp needs an upper bound that is not below the lower
// one.
int ClampIndex(int index, size_t count)
{
    if (count == 0)
        return 0;
    return std::clamp(index, 0, int(count) - 1);
}

wxString FirstExtension(const std::vector<CSaveFilterEntry>& entries, int index)
{
    if (index < 0 || size_t(index) >= entries.size() || entries[size_t(index)].extensions.empty())
        return {};
    return entries[size_t(index)].extensions.front();
}

} // namespace

CSaveProposal ProposeSave(const wxString& docPath, const wxString& docTitle, const wxString& filter, int storedIndex,
                          const wxString& lastFolder)
{
    const std::vector<CSaveFilterEntry> entries = ParseSaveFilter(filter);
    CSaveProposal out;
    wxFileName name(docPath.empty() ? docTitle : docPath);
    out.strFolder = docPath.empty() ? lastFolder : name.GetPath();
    // A known extension beats the stored index and keeps its spelling, so "Take.WAV" stays as it
    // is. Otherwise the stored index is clamped, 7 among 3 entries giving 2, and that entry's
    // first extension replaces the old one.
    const int own = FindSaveFilterEntry(entries, name.GetExt());
    out.nFilterIndex = own >= 0 ? own : ClampIndex(storedIndex, entries.size());
    // The name without its extension ("Recording.wav" gives "Recording"),
    // then the extension of the entry the dialog opens with.
    out.strName = name.GetName();
    if (const wxString ext = own >= 0 ? name.GetExt() : FirstExtension(entries, out.nFilterIndex); !ext.empty())
        out.strName += "." + ext;
    return out;
}

CSaveTarget ResolveSaveTarget(const wxString& path, const wxString& filter, int chosenIndex)
{
    const std::vector<CSaveFilterEntry> entries = ParseSaveFilter(filter);
    CSaveTarget out;
    out.strPath = path;
    out.nFilterIndex = ClampIndex(chosenIndex, entries.size());
    const wxString ext = wxFileName(path).GetExt();
    // A typed extension wins over the chosen type: "a.flac" saved with WAV selected switches the
    // index to FLAC.
    if (const int typed = FindSaveFilterEntry(entries, ext); typed >= 0) {
        out.nFilterIndex = typed;
        return out;
    }
    // A name without an extension gets the chosen type's; an extension that
    // no type writes stays, and the save then says the format is not known.
    if (!ext.empty())
        return out;
    if (const wxString add = FirstExtension(entries, out.nFilterIndex); !add.empty()) {
        // "song." also counts as having no extension; it becomes "song.wav", not "song..wav".
        if (!out.strPath.EndsWith("."))
            out.strPath += ".";
        out.strPath += add;
    }
    return out;
}

wxString NameForSaveFilter(const wxString& name, const wxString& filter, int index)
{
    const std::vector<CSaveFilterEntry> entries = ParseSaveFilter(filter);
    const wxString ext = FirstExtension(entries, index);
    if (name.empty() || ext.empty())
        return name;
    wxFileName file(name);
    // An unknown extension may be part of the name: "Mix v1.2" stays whole, while "Take.wav"
    // becomes "Take.flac" for a FLAC entry.
    if (file.HasExt() && FindSaveFilterEntry(entries, file.GetExt()) < 0)
        return name;
    return file.GetName() + "." + ext;
}
