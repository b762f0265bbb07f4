#pragma once
// CVSTDirectoriesDlg: dialog 113 "Choose your VST Directories". The list
// shows the user's VST folders (the installed ones when the user has none);
// New, Delete, Up, Down and Browse edit it; OK writes it back as
// "Folder1".. in list order, Cancel writes nothing. The folder browse uses
// the toolkit's folder chooser.
#include <string>
#include <vector>

#include "appui/base_dialog.h"

class CVSTDirectoriesDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 113;
    static constexpr UINT IDC_LIST = 1015;
    static constexpr UINT IDC_NEW = 1016;
    static constexpr UINT IDC_DELETE = 1017;
    static constexpr UINT IDC_UP = 1018;
    static constexpr UINT IDC_DOWN = 1019;
    static constexpr UINT IDC_BROWSE = 1020;

    CVSTDirectoriesDlg();
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The list as shown.
    std::vector<std::string> GetFolders() const;
    // List edits (the buttons).
    void AddFolder(const std::string& folder);
    void DeleteSelected();
    void MoveSelected(int delta);
    // The folder chooser, starting in the selected folder: replaces it, or
    // adds the chosen folder when none is selected.
    void OnBrowse();
};
