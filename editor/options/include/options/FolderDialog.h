#pragma once
// The editor's folder chooser and the "Create New Folder" name prompt.
//
// CFolderDialog runs the folder chooser (CFolderTreeDialog) at a start folder,
// with the start folder's path, shortened, as its status text; the status
// text follows the highlighted folder. Only an existing local
// folder counts as chosen. The chooser itself is replaceable
// (SetFolderChooser) so tests and headless callers decide without a person.
#include <functional>

#include <wx/dialog.h>
#include <wx/string.h>

#include "framework/dialog.h"

class wxGenericDirCtrl;
class wxStaticText;

// The desktop's folder chooser of CFolderDialog: the folder tree, with the
// highlighted folder's path, shortened (CFolderDialog::ShortenPath), as the
// status line under it, OK and Cancel. Starts at initialFolder when it is
// an existing local folder; the status line starts with statusText.
class CFolderTreeDialog : public wxDialog {
public:
    CFolderTreeDialog(wxWindow* parent, const wxString& initialFolder, const wxString& statusText);
    // The highlighted folder ("" when none).
    wxString GetPath() const;
    wxGenericDirCtrl* GetTree() const { return m_pTree; }
    wxString GetStatusText() const;

private:
    wxGenericDirCtrl* m_pTree = nullptr;
    wxStaticText* m_pStatus = nullptr;
};

class CFolderDialog {
public:
    // initialFolder: where the chooser starts (null or empty: its default).
    explicit CFolderDialog(const wchar_t* initialFolder = nullptr);
    explicit CFolderDialog(const wxString& initialFolder);
    virtual ~CFolderDialog() = default;

    // IDOK when an existing local folder was chosen, else IDCANCEL.
    virtual INT_PTR DoModal();
    // After IDOK the chosen folder; after IDCANCEL the initial folder.
    wxString GetFolderPath() const { return m_strFolderPath; }

    // A path longer than 35 characters becomes its first 35 characters
    // followed by "..."; a shorter one is returned unchanged.
    static wxString ShortenPath(const wxString& path);
    static constexpr size_t kShortPathChars = 35;

    // The chooser: gets the start folder and the message, answers true with
    // the chosen folder. Replaceable; an empty function restores the
    // desktop's chooser. Answers the previous one.
    using Chooser = std::function<bool(const wxString& initialFolder, const wxString& message, wxString& chosen)>;
    static Chooser SetFolderChooser(Chooser chooser);

protected:
    wxString m_strInitialFolder;
    wxString m_strFolderPath;
    wxString m_strText; // the title first (string 361), then the message shown
};

// "Create New Folder" (dialog 352): asks for the name of a new folder.
// Its callers make paths of the name, so OK refuses (with a message, the
// dialog staying open) an empty name, one holding "/", the name ".." or
// "." and control characters.
class CCreateFolderDlg : public CDialog {
public:
    static constexpr UINT IDD = 352;
    static constexpr int IDC_NAME = 1250;
    explicit CCreateFolderDlg(CWnd* pParent = nullptr);

    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

    // True for a name that can stand as one folder of a path.
    static bool IsValidFolderName(const wxString& name);

    wxString m_strName;
};
