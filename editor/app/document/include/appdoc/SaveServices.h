#pragma once
// What saving a document takes from its surroundings, each replaceable so
// tests run without a display or an installation's filter list:
// - the export filter for an extension (FindExportFilter by default);
// - the save dialog (the toolkit's file dialog by default);
// - the warning box with its "don't show again" switch.
// Every setter answers the previous value; an empty function restores the
// default.
#include <functional>
#include <memory>
#include <string>

#include "com/unknown.h"
#include "common/ExportFilter.h"
#include "framework/types.h"

using ExportFilterFinder = std::function<CComPtr<IExportFilter>(const std::string& extension)>;
ExportFilterFinder SetDocumentExportFilterFinder(ExportFilterFinder finder);
CComPtr<IExportFilter> FindDocumentExportFilter(const std::string& extension);

// What the save dialog is asked and what it answers.
struct CSaveDialogRequest {
    // In: the proposed file name (no folder; with the extension of the
    // selected entry), the filter string ("text|patterns|...|"), the starting
    // folder and the selected entry (inside the list).
    wxString strProposedName;
    wxString strFilter;
    wxString strFolder;
    int nFilterIndex = 0;
    // In: the document's resolution, told to the chosen type's export filter.
    int nBitsPerSample = 16;
    // Out, after OK: the full path as chosen, the chosen entry, and
    // the filter that entry stands for (none: found from the extension).
    wxString strPath;
    CComPtr<IExportFilter> pFilter;
};
// True when the user chose a path.
using SaveDialogRunner = std::function<bool(CSaveDialogRequest& request)>;
SaveDialogRunner SetSaveDialogRunner(SaveDialogRunner runner);
bool RunSaveDialog(CSaveDialogRequest& request);

// The encoder settings (FLAC compression, Ogg Vorbis quality) the save
// dialog shows for the chosen file type, when the filter string offers those
// types; null when it offers neither. Another dialog's hook may hand its
// calls on to it and tells it the chosen type (EncoderSettingsHook.h).
class CEncoderSettingsHook;
std::unique_ptr<CEncoderSettingsHook> MakeEncoderSettingsHook(const wxString& filter);

// Shows a warning that the user can switch off; answers true when the user
// asked not to see it again.
using WarningPresenter = std::function<bool(const wxString& text)>;
WarningPresenter SetWarningPresenter(WarningPresenter presenter);

// A warning with a "Don't show this warning again" switch kept in the
// profile section "Warnings" under its key. ShouldShow answers whether the
// user left it on; Show presents it and stores the switch.
class CWarningBox {
public:
    CWarningBox(const wxString& text, const wxString& key);
    bool ShouldShow() const { return !m_bDontShow; }
    // Presents the warning when it should show; the answer never stops the
    // caller.
    void ShowIfWanted();

    BOOL m_bDontShow;
    wxString m_strText;
    wxString m_strKey;
};
