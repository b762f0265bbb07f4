/*
 * Edits the list of VST folders in a list box, which is the dialog's only copy of the data while
 * it is open. OnInitDialog fills the box from the stored folders, the buttons change entries in
 * place, and OnOK writes the box back in its current order. The box holds wxString text, and
 * folders cross to and from the store as UTF-8.
 */
#include "effectsdialog/VSTDirectoriesDlg.h"

#include <wx/dirdlg.h>
#include <wx/listbox.h>

#include "effectschain/PlugInTree.h"

namespace {
// Gives null when the control is missing or is not a wxListBox, so each caller tests the result
// before using it.
wxListBox* ListOf(const CWnd* dlg) { return dynamic_cast<wxListBox*>(dlg->GetDlgItem(CVSTDirectoriesDlg::IDC_LIST)); }
} // namespace

CVSTDirectoriesDlg::CVSTDirectoriesDlg() : CBaseDialog(IDD, static_cast<CWnd*>(nullptr))
{
    AddCommand(IDC_NEW, [this] {
        // Clearing the selection makes OnBrowse append a folder instead of replacing the selected
        // one.
        if (wxListBox* list = ListOf(this))
            list->SetSelection(wxNOT_FOUND);
        OnBrowse();
    });
    // Browse replaces the selected folder, or adds one when none is selected.
    AddCommand(IDC_BROWSE, [this] { OnBrowse(); });
    AddCommand(IDC_DELETE, [this] { DeleteSelected(); });
    AddCommand(IDC_UP, [this] { MoveSelected(-1); });
    AddCommand(IDC_DOWN, [this] { MoveSelected(1); });
}

BOOL CVSTDirectoriesDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    if (wxListBox* list = ListOf(this))
        for (const auto& folder : ReadVstDirectories())
            list->Append(wxString::FromUTF8(folder));
    return TRUE;
}

void CVSTDirectoriesDlg::OnOK()
{
    WriteVstDirectories(GetFolders());
    EndDialog(IDOK);
}

std::vector<std::string> CVSTDirectoriesDlg::GetFolders() const
{
    std::vector<std::string> out;
    if (wxListBox* list = ListOf(this))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetString(i).utf8_string());
    return out;
}

void CVSTDirectoriesDlg::AddFolder(const std::string& folder)
{
    // The new entry becomes the selection, so Up, Down and Delete act on it straight away.
    if (wxListBox* list = ListOf(this); list && !folder.empty())
        list->SetSelection(list->Append(wxString::FromUTF8(folder)));
}

void CVSTDirectoriesDlg::DeleteSelected()
{
    wxListBox* list = ListOf(this);
    if (!list || list->GetSelection() == wxNOT_FOUND)
        return;
    list->Delete(unsigned(list->GetSelection()));
}

void CVSTDirectoriesDlg::MoveSelected(int delta)
{
    wxListBox* list = ListOf(this);
    if (!list || list->GetSelection() == wxNOT_FOUND)
        return;
    const int from = list->GetSelection();
    const int to = from + delta;
    // Moving the top entry up gives -1 and moving the bottom one down gives the count; both leave
    // the list as it is.
    if (to < 0 || to >= int(list->GetCount()))
        return;
    const wxString text = list->GetString(unsigned(from));
    list->Delete(unsigned(from));
    // The index counts in the list without the moved entry: in A, B, C, moving B down deletes it,
    // leaving A, C, and inserts at 2, the end, giving A, C, B.
    list->Insert(text, unsigned(to));
    list->SetSelection(to);
}

void CVSTDirectoriesDlg::OnBrowse()
{
    wxListBox* list = ListOf(this);
    if (!list)
        return;
    const int selected = list->GetSelection();
    const wxString start = selected != wxNOT_FOUND ? list->GetString(unsigned(selected)) : wxString();
    wxDirDialog dlg(m_hWnd, wxString(), start, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return;
    if (selected != wxNOT_FOUND)
        list->SetString(unsigned(selected), dlg.GetPath());
    else
        AddFolder(dlg.GetPath().utf8_string());
}
