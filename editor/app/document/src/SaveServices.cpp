#include "appdoc/SaveServices.h"

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/richmsgdlg.h>
#include <wx/timer.h>

#include "appdoc/EncoderSettingsHook.h"
#include "appdoc/SaveDialogChoice.h"
#include "appservices/filter_registry.h"
#include "enginefilters/engine_filters.h"
#include "framework/dialog_titles.h"
#include "framework/file_chooser_end.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {

// Installed and read on the user-interface thread only.
ExportFilterFinder g_exportFinder;
SaveDialogRunner g_saveDialog;
WarningPresenter g_warning;

// How often the open save dialog is asked which file type it shows.
constexpr int kFilterPollMs = 200;

// The toolkit wants "text|patterns|text|patterns" without the closing bars.
wxString ToolkitFilter(wxString filter)
{
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    return filter.empty() ? wxString("*") : filter;
}

bool DefaultSaveDialog(CSaveDialogRequest& request)
{
    if (!wxTheApp)
        return false;
    // Folder and name go apart: the toolkit refuses a name with a folder in it.
    wxFileDialog dlg(wxTheApp->GetTopWindow(), LoadFrameworkString(IDS_FW_SAVE_AS), request.strFolder, request.strProposedName,
                     ToolkitFilter(request.strFilter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    CEncoderSettingsHook settings(request.strFilter);
    if (settings.Wanted())
        dlg.SetCustomizeHook(settings);
    const int entries = int(ParseSaveFilter(request.strFilter).size());
    if (request.nFilterIndex >= 0 && request.nFilterIndex < entries)
        dlg.SetFilterIndex(request.nFilterIndex);
    // The dialog tells of no change of its file type: it is looked at while
    // the dialog runs, and the name and the encoder settings follow the type
    // the user picks.
    int shown = dlg.GetFilterIndex();
    settings.ShowFor(shown);
    // A timer without an owner tells nobody: it is its own owner, so the
    // handler bound to it runs.
    wxTimer follow;
    follow.SetOwner(&follow);
    follow.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const int now = dlg.GetFilterIndex();
        if (now == shown || now < 0)
            return;
        shown = now;
        settings.ShowFor(now, dlg.GetExtraControl());
        const wxString name = wxFileName(dlg.GetPath()).GetFullName();
        const wxString renamed = NameForSaveFilter(name, request.strFilter, now);
        if (!renamed.empty() && renamed != name)
            dlg.SetFilename(renamed);
    });
    follow.Start(kFilterPollMs);
    const int answer = dlg.ShowModal();
    follow.Stop();
    WaitUntilToolkitDoneWith(dlg);
    if (answer != wxID_OK)
        return false;
    request.nFilterIndex = dlg.GetFilterIndex();
    request.strPath = dlg.GetPath();
    return true;
}

bool DefaultWarning(const wxString& text)
{
    if (!wxTheApp) {
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    wxRichMessageDialog dlg(wxTheApp->GetTopWindow(), WrapMessageText(text), AfxGetAppName(), wxOK | wxICON_WARNING);
    dlg.ShowCheckBox("Don't show this warning again");
    // Only OK takes the switch; Escape keeps the one the user had.
    return dlg.ShowModal() == wxID_OK && dlg.IsCheckBoxChecked();
}

} // namespace

ExportFilterFinder SetDocumentExportFilterFinder(ExportFilterFinder finder)
{
    return std::exchange(g_exportFinder, std::move(finder));
}

CComPtr<IExportFilter> FindDocumentExportFilter(const std::string& extension)
{
    return g_exportFinder ? g_exportFinder(extension) : FindExportFilter(extension);
}

std::unique_ptr<CEncoderSettingsHook> MakeEncoderSettingsHook(const wxString& filter)
{
    auto hook = std::make_unique<CEncoderSettingsHook>(filter);
    if (!hook->Wanted())
        return nullptr;
    return hook;
}

SaveDialogRunner SetSaveDialogRunner(SaveDialogRunner runner) { return std::exchange(g_saveDialog, std::move(runner)); }

bool RunSaveDialog(CSaveDialogRequest& request)
{
    return g_saveDialog ? g_saveDialog(request) : DefaultSaveDialog(request);
}

WarningPresenter SetWarningPresenter(WarningPresenter presenter)
{
    return std::exchange(g_warning, std::move(presenter));
}

CWarningBox::CWarningBox(const wxString& text, const wxString& key)
    : m_bDontShow(GetProfileInt("Warnings", key.utf8_string().c_str(), 0) != 0 ? TRUE : FALSE), m_strText(text),
      m_strKey(key)
{
}

void CWarningBox::ShowIfWanted()
{
    if (!ShouldShow())
        return;
    const bool dontShow = g_warning ? g_warning(m_strText) : DefaultWarning(m_strText);
    m_bDontShow = dontShow ? TRUE : FALSE;
    WriteProfileInt("Warnings", m_strKey.utf8_string().c_str(), m_bDontShow ? 1 : 0);
}
