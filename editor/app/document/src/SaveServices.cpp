#include "appdoc/SaveServices.h"

#include <utility>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/richmsgdlg.h>

#include "appservices/filter_registry.h"
#include "framework/msgbox.h"
#include "win32/profile.h"

namespace {

// Installed and read on the user-interface thread only.
ExportFilterFinder g_exportFinder;
SaveDialogRunner g_saveDialog;
WarningPresenter g_warning;

// The toolkit wants "text|patterns|text|patterns" without the closing bars.
wxString ToolkitFilter(wxString filter)
{
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    return filter.empty() ? wxString("*") : filter;
}

// The extension of entry `index` of a filter string ("*.wav" gives "wav").
wxString EntryExtension(const wxString& filter, int index)
{
    wxArrayString parts = wxSplit(filter, '|', 0);
    const size_t at = size_t(index) * 2 + 1;
    if (at >= parts.size())
        return {};
    wxString pattern = parts[at].BeforeFirst(';');
    return pattern.StartsWith("*.") ? pattern.Mid(2) : wxString();
}

bool DefaultSaveDialog(CSaveDialogRequest& request)
{
    if (!wxTheApp)
        return false;
    wxFileDialog dlg(nullptr, wxString(), request.strFolder, request.strProposedName, ToolkitFilter(request.strFilter),
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dlg.SetFilterIndex(request.nFilterIndex);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    request.nFilterIndex = dlg.GetFilterIndex();
    request.strPath = dlg.GetPath();
    if (wxFileName(request.strPath).GetExt().empty()) {
        const wxString ext = EntryExtension(request.strFilter, request.nFilterIndex);
        if (!ext.empty())
            request.strPath += "." + ext;
    }
    return true;
}

bool DefaultWarning(const wxString& text)
{
    if (!wxTheApp) {
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    wxRichMessageDialog dlg(nullptr, text, AfxGetAppName(), wxOK | wxICON_WARNING);
    dlg.ShowCheckBox("Don't show this warning again");
    dlg.ShowModal();
    return dlg.IsCheckBoxChecked();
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
