/*
 * Lets the user choose a local folder, and separately asks for the name of a new one. DoModal
 * passes the start folder and a status text to the chooser installed with SetFolderChooser or,
 * without one, to the tree dialog, and accepts the answer only if it is an existing local
 * directory. The installed chooser is shared by all CFolderDialog objects. CCreateFolderDlg just
 * checks the typed name and closes; it creates no folder.
 */
#include "options/FolderDialog.h"

#include <sys/stat.h>

#include <utility>

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "framework/msgbox.h"
#include "options/OptionsStrings.h"

namespace {

// A static inside the function is constructed on first use, so a chooser can be installed even
// while other static objects are still being set up.
CFolderDialog::Chooser& ChooserRef()
{
    static CFolderDialog::Chooser chooser;
    return chooser;
}

// Accepts absolute paths only. stat follows symbolic links, so a link to a directory passes. The
// test for empty has to come before path[0] is read.
bool IsLocalFolder(const wxString& path)
{
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::stat(path.utf8_string().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RunDesktopChooser(const wxString& initial, const wxString& message, wxString& chosen)
{
    CWnd* main = AfxGetMainWnd();
    CFolderTreeDialog dlg(main ? main->GetSafeHwnd() : nullptr, initial, message);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    chosen = dlg.GetPath();
    return true;
}

} // namespace

CFolderTreeDialog::CFolderTreeDialog(wxWindow* parent, const wxString& initialFolder, const wxString& statusText)
    : wxDialog(parent, wxID_ANY, LoadFrameworkString(IDS_SELECT_FOLDER), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    m_pTree = new wxGenericDirCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, FromDIP(wxSize(380, 340)),
                                   long(wxDIRCTRL_DIR_ONLY) | long(wxBORDER_SUNKEN));
    // A start folder that is missing or not local leaves the tree at its default place.
    if (IsLocalFolder(initialFolder))
        m_pTree->SetPath(initialFolder);
    // The status line: the highlighted folder's path, shortened; until the
    // user moves, the text the caller gave.
    m_pStatus = new wxStaticText(this, wxID_ANY, statusText, wxDefaultPosition, wxDefaultSize,
                                 wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    // Bound after SetPath, so that opening the start folder doesn't replace the caller's text, and
    // after m_pStatus exists, which the handler uses.
    m_pTree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent& e) {
        e.Skip();
        const wxString path = m_pTree->GetPath();
        if (!path.empty())
            m_pStatus->SetLabel(CFolderDialog::ShortenPath(path));
    });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pTree, 1, wxEXPAND | wxALL, FromDIP(8));
    top->Add(m_pStatus, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(8));
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(8));
    SetSizerAndFit(top);
    CentreOnParent();
}

wxString CFolderTreeDialog::GetPath() const { return m_pTree->GetPath(); }

wxString CFolderTreeDialog::GetStatusText() const { return m_pStatus->GetLabel(); }

CFolderDialog::CFolderDialog(const wchar_t* initialFolder)
    : CFolderDialog(initialFolder ? wxString(initialFolder) : wxString())
{
}

CFolderDialog::CFolderDialog(const wxString& initialFolder)
    : m_strInitialFolder(initialFolder), m_strText(LoadFrameworkString(IDS_SELECT_FOLDER))
{
}

// Returns the chooser held until now, so a caller can put it back later. An empty chooser brings
// back the tree dialog.
CFolderDialog::Chooser CFolderDialog::SetFolderChooser(Chooser chooser)
{
    return std::exchange(ChooserRef(), std::move(chooser));
}

INT_PTR CFolderDialog::DoModal()
{
    // Each run starts again from the initial folder, so after a cancel the path is that folder and
    // not an earlier choice.
    m_strFolderPath = m_strInitialFolder;
    // The shortened start folder tells where the chooser began; without one
    // the title says what to do.
    if (!m_strInitialFolder.empty())
        m_strText = ShortenPath(m_strInitialFolder);
    wxString chosen;
    const bool ok = ChooserRef() ? ChooserRef()(m_strInitialFolder, m_strText, chosen)
                                 : RunDesktopChooser(m_strInitialFolder, m_strText, chosen);
    // A place without a local folder (a network location the chooser
    // offers, a vanished folder) counts as cancelled.
    if (!ok || !IsLocalFolder(chosen))
        return IDCANCEL;
    m_strFolderPath = chosen;
    return IDOK;
}

// The dots come on top of the limit: a path of kShortPathChars characters is returned whole, one
// character more gives kShortPathChars + 3.
wxString CFolderDialog::ShortenPath(const wxString& path)
{
    if (path.length() <= kShortPathChars)
        return path;
    return path.Left(kShortPathChars) + "...";
}

CCreateFolderDlg::CCreateFolderDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

void CCreateFolderDlg::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_NAME, m_strName); }

// Refuses the slash, the control characters below 0x20, 0x7F and 0x80 to 0x9F. The test works on
// code points and not on UTF-8 bytes: U+00C0 passes, although its encoding contains the byte 0x80.
bool CCreateFolderDlg::IsValidFolderName(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (wxUniChar c : name) {
        const wxUint32 u = c.GetValue();
        if (u == '/' || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

void CCreateFolderDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // A refused name keeps the dialog open and puts the focus back in the edit, so the user can
    // correct it.
    if (!IsValidFolderName(m_strName)) {
        AfxMessageBox(LoadFrameworkString(IDS_BAD_FOLDER_NAME), MB_OK | MB_ICONEXCLAMATION);
        if (wxWindow* edit = GetDlgItem(IDC_NAME))
            edit->SetFocus();
        return;
    }
    EndDialog(IDOK);
}
