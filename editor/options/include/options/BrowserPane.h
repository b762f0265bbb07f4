#pragma once
// The two hosts of the folder combo and the file list: the main window's
// docking "File Browser" pane (dialog 535), which opens a double-clicked
// audio file as a document, and the cleaning wizard's file-open page
// (dialog 110), which inserts the chosen file into the wizard's document and
// goes on to the restoration page. Both start in the user's music folder and
// list only files an import filter reads; a folder that cannot be read shows
// why below the list. User-interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "appui/anchor_logic.h"
#include "appui/base_dialog.h"
#include "appui/wizard.h"
#include "options/FileListCtrl.h"
#include "options/FolderCombo.h"
#include "options/ShellNotify.h"

// What both hosts share: the two controls made in place of the template's
// placeholders, kept in step on the notifications.
class CBrowserControls {
public:
    enum : int { IDC_FOLDERS = 149, IDC_FILES = 1139, IDC_STATUS = 1140 };

    // Makes the controls over the placeholders of dlg and starts in
    // startFolder (empty: the music folder) with the import filters'
    // extensions (empty list: asked of the filter registry).
    void Create(CWnd& dlg, const std::string& startFolder, const std::vector<std::string>& extensions);
    // The notifications both hosts handle alike; true when handled.
    bool OnNotify(WPARAM wParam, const NMHDR* header);
    void ShowStatus();

    CFolderCombo m_wndFolders;
    CFileListCtrl m_wndFiles;

private:
    CWnd* m_pDlg = nullptr;
};

// Where the hosts start and what they list; tests set them (empty: the
// music folder, the import filters' extensions).
void SetBrowserStart(const std::string& folder, const std::vector<std::string>& extensions);

class CBrowserPane : public CBaseDialog, public CAnchorLogic, public CShellNotifyTarget {
public:
    static constexpr UINT IDD = 535;
    static constexpr int IDC_UP = 1272;
    static constexpr COLORREF kBackground = 0xFFEEE8;
    CBrowserPane();
    ~CBrowserPane() override;

    // Makes the pane's window (id nID) as a child of parent. The dialog's
    // own Create stays visible beside it.
    using CBaseDialog::Create;
    BOOL Create(wxWindow* parent, int nID);
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnUp();

    CFolderCombo& GetFolderCombo() { return m_controls.m_wndFolders; }
    CFileListCtrl& GetFileList() { return m_controls.m_wndFiles; }

private:
    CBrowserControls m_controls;
};

class CFileOpenPage : public CWizardPage, public CShellNotifyTarget {
public:
    static constexpr UINT IDD = 110;
    static constexpr int IDC_UP = 1163;
    static constexpr UINT IDD_PREVIOUS_PAGE = 109;
    static constexpr UINT IDD_RESTORATION_PAGE = 243;
    CFileOpenPage(CWizardDoc* pDoc, CWizardMgr* pMgr);
    ~CFileOpenPage() override;

    bool FillsPageArea() override { return true; }
    void OnPrevious() override;
    void OnNext() override;
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnUp();

    CFolderCombo& GetFolderCombo() { return m_controls.m_wndFolders; }
    CFileListCtrl& GetFileList() { return m_controls.m_wndFiles; }

private:
    CBrowserControls m_controls;
    std::vector<std::string> m_extensions;
};
