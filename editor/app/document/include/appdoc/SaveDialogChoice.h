#pragma once
// What the save dialog proposes and how its answer is read, kept apart from
// the dialog so the rules are tested without a display.
//
// A save-dialog filter string is "text|patterns|text|patterns|...|", each
// pattern list "*.ext" or "*.ext1;*.ext2". Entry i is the i-th text with its
// patterns; its first extension is the one a name gets under that entry.
#include <vector>

#include <wx/string.h>

struct CSaveFilterEntry {
    wxString strText;
    // Lower case, without "*.", in the order of the pattern list.
    std::vector<wxString> extensions;
};

std::vector<CSaveFilterEntry> ParseSaveFilter(const wxString& filter);

// The entry whose patterns name this extension (any case); -1 for none.
int FindSaveFilterEntry(const std::vector<CSaveFilterEntry>& entries, const wxString& extension);

// What the dialog opens with.
struct CSaveProposal {
    wxString strFolder; // the document's folder, else the last folder saved to
    wxString strName;   // a file name without folder, with the entry's extension
    int nFilterIndex = 0;
};

// docPath: the document's path (empty for a new one); docTitle: its title;
// storedIndex: the entry chosen last time ("LastSaveFilter"), which may be
// outside the list; lastFolder: "LastAudioDir".
// The document keeps its own format when an entry writes it; otherwise the
// stored entry, held inside the list, gives the extension.
CSaveProposal ProposeSave(const wxString& docPath, const wxString& docTitle, const wxString& filter, int storedIndex,
                          const wxString& lastFolder);

// The path and entry the dialog's answer stands for. A typed extension that
// another entry writes selects that entry; a path without an extension gets
// the chosen entry's; one that no entry writes ("take.xyz") stays as typed
// (the save then reports that no export filter writes it).
struct CSaveTarget {
    wxString strPath;
    int nFilterIndex = 0;
};
CSaveTarget ResolveSaveTarget(const wxString& path, const wxString& filter, int chosenIndex);

// The file name the dialog shows after the user chose entry `index`: a name
// with no extension or with one that some entry writes takes the entry's;
// any other name ("take.v2") is left as typed.
wxString NameForSaveFilter(const wxString& name, const wxString& filter, int index);
