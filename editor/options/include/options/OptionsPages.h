#pragma once
// The pages of the "Preferences" sheet (PreferencesSheet.h): editing and
// start-up switches, the folder for temporary files, and the FreeDB server
// with its proxy. Each page loads its values when constructed and stores
// them when the sheet's OK or Apply reaches it (OnApply, then OnOK); a page
// whose values cannot be kept answers FALSE from OnApply and the sheet stays
// open on it. User-interface thread only.
#include <string>

#include <wx/string.h>

#include "framework/propsheet.h"

// "Editor" (530): seven switches of the profile sections "General" and
// "Updates", and "Show all warnings", which sets every value of
// HKEY_CURRENT_USER\<product key>\Warnings back to 0 (values are only
// changed, never added; the profile's own "Warnings" section is another key).
class CEditorPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 530;
    enum : int {
        IDC_ALLOW_CHANNEL_SELECTION = 1119,
        IDC_NOISE_ANALYSIS_HELP = 1120,
        IDC_SHOW_ALL_WARNINGS = 516,
        IDC_STARTUP_DIALOG = 517,
        IDC_DRAG_AND_DROP = 1121,
        IDC_STARTUP_NEWS = 519,
        IDC_PLAY_FROM_CURSOR = 1122,
    };
    CEditorPage();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_bAllowChannelSelection;
    int m_bNoiseAnalysisHelp;
    int m_bShowAllWarnings = 0;
    int m_bStartupDialog;
    int m_bDragAndDrop;
    int m_bStartupNews;
    int m_bPlayFromCursor;
};

// "Directories" (334): the folder for temporary files ("Directories" /
// "Temporary"). OK creates a missing folder (mode 0700); a folder that
// cannot be created or written is refused with a message. An empty text
// goes back to the user's private temporary folder.
class CDirectoriesPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 334;
    // IDC_IMAGE_FOLDER: the folder of CD images ("CD Images"/"Folder"), whose
    // ".cue"/".toc" files the CD dialogs list as drives after the real ones,
    // with the Image Recorder writing there; empty lists no image drives.
    enum : int { IDC_FOLDER = 1053, IDC_BROWSE = 1054, IDC_IMAGE_FOLDER = 1056, IDC_IMAGE_BROWSE = 1057 };
    CDirectoriesPage();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnOK() override;
    // Lets the user pick a folder for one of the page's fields.
    void OnBrowse(wxString& folder);

    // Makes the folder (0700) when missing; false with the reason when it
    // cannot be made or written.
    static bool PrepareTempFolder(const std::string& folder, std::string* reason);

    wxString m_strFolder;
    wxString m_strImageFolder;

private:
    bool m_bLoading = false;
};

// "FreeDB" (534): the server of the CD track-name lookup and its proxy
// (profile section "CDDB", read by ReadFreeDBSettings). The proxy password
// goes to the user's keyring only; when no keyring can be reached, OK says
// that the password cannot be stored and stores none (the other values are
// kept). The port fields take 0..65535.
class CFreeDBPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 534;
    enum : int {
        IDC_SERVER = 1267,
        IDC_PORT = 1251,
        IDC_USE_PROXY = 1266,
        IDC_PROXY_SERVER = 1252,
        IDC_PROXY_USER = 1253,
        IDC_PROXY_PASSWORD = 1254,
        IDC_PROXY_PORT = 1255,
    };
    CFreeDBPage();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnUseProxy();
    void OnOK() override;

    wxString m_strServer;
    int m_nPort = 80;
    int m_bUseProxy = 0;
    wxString m_strProxyServer;
    wxString m_strProxyUser;
    wxString m_strProxyPassword;
    int m_nProxyPort = 80;

private:
    void EnableProxyEdits();
    // What the keyring held when the page opened.
    std::string m_strLoadedServer, m_strLoadedUser, m_strLoadedPassword;
    bool m_bLoading = false;
};
