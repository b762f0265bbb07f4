#pragma once
// The about box and splash (CSplashScreen) and the update download
// (CUpdateDlg).
//
// CSplashScreen shows the program's name, its version from the build and a
// link to the maker's web address (HKEY_LOCAL_MACHINE product key,
// "WebAddress"; no link when empty). Modal from template 399 (About, with
// OK); modeless from template 104 at start-up, hidden after 1500 ms.
//
// CUpdateDlg downloads an offered update with the verified download of
// platform/net on a worker thread: only an https address with a SHA-256 of
// 64 hex digits can be downloaded; otherwise "Download now" stays disabled
// with a sentence saying why, and the browser link remains. The file lands
// in a private folder of the user's temporary folder. "Ignore" during the
// download cancels it (the worker is joined before the dialog ends). A
// failure removes the file, shows its message and ends with IDCANCEL; a
// verified file ends the dialog with IDOK and GetTarget names it.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "appui/base_dialog.h"
#include "appui/hyperlink.h"
#include "net/download.h"

// "Version %d.%d.%d (build %d)" of this build.
wxString GetVersionText();

class CSplashScreen : public CBaseDialog {
public:
    static constexpr UINT IDD_ABOUT = 399;
    static constexpr UINT IDD_SPLASH = 104;
    static constexpr UINT IDC_NAME = 1086;
    static constexpr UINT IDC_VERSION = 1087;
    static constexpr UINT IDC_LINK = 1141;
    static constexpr UINT IDC_OK = 1154;
    // The two pictures beside the texts: the program's emblem and a record.
    static constexpr UINT IDC_EMBLEM = 1088, IDC_PICTURE = 1089;
    static constexpr UINT IDB_EMBLEM = 360, IDB_PICTURE = 306;
    static constexpr UINT_PTR kTimer = 100;
    static constexpr UINT kSplashMs = 1500;

    explicit CSplashScreen(UINT nIDTemplate = IDD_ABOUT);
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    // Shows the splash modelessly and hides it after 1500 ms.
    bool ShowSplash();
    CHyperLink m_link;
};

class CUpdateDlg : public CBaseDialog {
public:
    static constexpr UINT IDD = 395;
    static constexpr UINT IDC_PROGRESS = 1047;
    static constexpr UINT IDC_BROWSER = 1123;
    static constexpr UINT IDC_DONT_SHOW = 1298;
    static constexpr UINT IDC_WHY = 1299;
    static constexpr UINT_PTR kTimer = 100;

    CUpdateDlg(const wxString& url, long build, const wxString& sha256);
    ~CUpdateDlg() override;

    BOOL OnInitDialog() override;
    // "Download now": starts the worker (when the offer can be verified).
    void OnOK() override;
    // "Ignore": ends, or cancels a running download.
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    bool CanDownload() const;
    bool IsDownloading() const { return m_bRunning; }
    const std::string& GetTarget() const { return m_strTarget; }
    int GetProgressPercent() const;

    wxString m_strUrl;
    long m_nBuild;
    wxString m_strSha256;
    BOOL m_bIgnore = FALSE;

private:
    void StopWorker();
    CHyperLink m_link;
    std::thread m_worker;
    sv::net::DownloadProgress m_progress;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bFailed{false};
    sv::net::DownloadResult m_result; // written by the worker before m_bDone/m_bFailed
    std::string m_strTarget;
};
