/*
 * Fills the version dialog, which doubles as the start-up splash, and runs the update download
 * with its progress and result. The splash is modeless and ends itself through a timer. The
 * download runs on a worker thread that touches no window: it leaves its result and a done or
 * failed flag in the dialog, and a 100 ms timer on the user-interface thread polls them, moves the
 * gauge and ends the dialog. Cancelling and destruction both go through StopWorker, so the thread
 * has ended before the members it uses go away.
 */
#include "appshell/AboutDialogs.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/toplevel.h>
#include <wx/stattext.h>

#include "appservices/product.h"
#include "appshell/SonavelleApp.h"
#include "appui/picture_resource.h"
#include "appui/window_control.h"
#include "common/Registry.h"
#include "controls/buttons.h"
#include "framework/msgbox.h"
#include "win32/bstr.h"

namespace {

constexpr UINT IDS_VERSION = 131;
constexpr UINT IDS_CANNOT_VERIFY = 48402;

// A key that can't be opened and a missing value both give an empty string, which the splash takes
// as "no web address".
std::string MachineSetting(const char* name)
{
    CRegistry key;
    if (key.Open(HKEY_LOCAL_MACHINE, kProductKey, TRUE) != ERROR_SUCCESS)
        return {};
    return key.ReadString(name, "");
}

} // namespace

wxString GetVersionText()
{
    return wxString::Format(LoadFrameworkString(IDS_VERSION), SV_VERSION_MAJOR, SV_VERSION_MINOR, SV_VERSION_PATCH,
                            SV_BUILD_NUMBER);
}

// ---- about and splash ------------------------------------------------------------

CSplashScreen::CSplashScreen(UINT nIDTemplate) : CBaseDialog(nIDTemplate, static_cast<wxWindow*>(nullptr))
{
    m_link.SetColours(0xFF0000, 0xFF0000, 0xFF0000, 0xFFFFFF);
    AddCommand(IDC_OK, [this] { EndDialog(IDOK); });
}

BOOL CSplashScreen::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_hWnd->SetBackgroundColour(*wxWHITE);
    if (wxWindow* name = GetDlgItem(IDC_NAME)) {
        if (wxFont* title = GetTitleFont())
            name->SetFont(*title);
        name->SetForegroundColour(wxColour(40, 60, 110));
    }
    SetDlgItemText(IDC_VERSION, GetVersionText());
    ShowPictureResource(GetDlgItem(IDC_EMBLEM), IDB_EMBLEM);
    ShowPictureResource(GetDlgItem(IDC_PICTURE), IDB_PICTURE);
    const std::string address = MachineSetting("WebAddress");
    // With no address set, or when the link can't be attached, the control is hidden so that no
    // dead link shows.
    if (!address.empty() && m_link.SubclassDlgItem(IDC_LINK, this)) {
        m_link.SetURL(wxString::FromUTF8(address));
        m_link.SetColours(0xFF0000, 0xFF0000, 0xD77800, 0xFFFFFF);
    } else if (wxWindow* link = GetDlgItem(IDC_LINK)) {
        link->Hide();
    }
    if (wxWindow* ok = GetDlgItem(IDC_OK))
        if (auto button = GetHostedControl(ok).As<ISkinButtonCtrl>())
            button->SetCaption(CComBSTR("OK"));
    return TRUE;
}

void CSplashScreen::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer)
        return;
    KillTimer(kTimer);
    EndDialog(IDCANCEL); // hides the modeless splash
    // A hidden top-level window keeps the program running: left in place,
    // the splash kept the process alive after the main window was closed,
    // and the next start handed its files to that windowless process.
    DestroyWindow();
}

bool CSplashScreen::ShowSplash()
{
    if (!Create(IDD_SPLASH, static_cast<wxWindow*>(nullptr)))
        return false;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_hWnd))
        top->CentreOnScreen();
    ShowWindow(true);
    // Paints now instead of waiting for the message loop, which may not run until start-up has got
    // further.
    m_hWnd->Update();
    SetTimer(kTimer, kSplashMs);
    return true;
}

// ---- update download ---------------------------------------------------------------

CUpdateDlg::CUpdateDlg(const wxString& url, long build, const wxString& sha256)
    : CBaseDialog(IDD, static_cast<wxWindow*>(nullptr)), m_strUrl(url), m_nBuild(build), m_strSha256(sha256)
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        m_pParentWnd = app->m_pMainWnd->GetSafeHwnd();
    AddCommand(IDC_DONT_SHOW, [this] {
        if (auto* box = dynamic_cast<wxCheckBox*>(GetDlgItem(IDC_DONT_SHOW)))
            m_bIgnore = box->GetValue() ? TRUE : FALSE;
    });
}

CUpdateDlg::~CUpdateDlg()
{
    // Must come first: the thread writes to this object, and destroying a std::thread that is
    // still joinable terminates the program.
    StopWorker();
    // Stored however the dialog ended, so the tick counts after Cancel too. The start dialog uses
    // this build as a lower bound for later offers.
    if (m_bIgnore)
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt("Updates", "IgnoreBuilds", int(m_nBuild));
}

bool CUpdateDlg::CanDownload() const
{
    return sv::net::IsHttpsAddress(m_strUrl.utf8_string()) && sv::net::IsSha256Hex(m_strSha256.utf8_string());
}

BOOL CUpdateDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The browser link only for web addresses (the feed lets no other through).
    const std::string url = m_strUrl.utf8_string();
    // Tests for a prefix at position 0, in lower case only. A plain http address gets the browser
    // link here but still fails CanDownload, which wants https.
    if ((url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) && m_link.SubclassDlgItem(IDC_BROWSER, this))
        m_link.SetURL(m_strUrl);
    if (!CanDownload()) {
        if (wxWindow* button = GetDlgItem(IDOK))
            button->Disable();
        SetDlgItemText(IDC_WHY, LoadFrameworkString(IDS_CANNOT_VERIFY));
        // Wrap breaks the label's current text, so it has to follow SetDlgItemText.
        if (auto* why = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_WHY)))
            why->Wrap(why->GetSize().x);
    }
    return TRUE;
}

void CUpdateDlg::OnOK()
{
    if (m_bRunning || !CanDownload())
        return;
    m_bDone = false;
    m_bFailed = false;
    m_progress.cancel = false;
    m_progress.received = 0;
    m_progress.total = 0;
    if (wxWindow* button = GetDlgItem(IDOK))
        button->Disable();
    sv::net::DownloadOptions options;
    options.caFile = MachineSetting("UpdateCAFile");
    m_bRunning = true;
    // The address and checksum are copied into the thread; the rest is reached through this. The
    // result is stored before its flag is set, because the timer reads m_result once it has seen a
    // flag.
    m_worker = std::thread([this, options, url = m_strUrl.utf8_string(), sha = m_strSha256.utf8_string()] {
        sv::net::DownloadResult result = sv::net::DownloadVerified(url, sha, options, m_progress);
        m_result = std::move(result);
        (m_result.Ok() ? m_bDone : m_bFailed) = true;
        m_bRunning = false;
    });
    SetTimer(kTimer, 100);
}

void CUpdateDlg::StopWorker()
{
    // Blocks until the download call returns. After a finished download the cancel flag changes
    // nothing, as the result is already stored; a second call finds nothing to join.
    m_progress.cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void CUpdateDlg::OnCancel()
{
    if (!m_worker.joinable()) {
        EndDialog(IDCANCEL);
        return;
    }
    // The download stops and its file goes before the dialog ends.
    StopWorker();
    KillTimer(kTimer);
    EndDialog(IDCANCEL);
}

int CUpdateDlg::GetProgressPercent() const
{
    const std::uint64_t total = m_progress.total;
    // An unknown total (0) gives 0 and avoids a division by zero. With 512 of 2048 bytes received,
    // 51200 / 2048 gives 25.
    return total ? int(m_progress.received * 100 / total) : 0;
}

void CUpdateDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimer)
        return;
    if (auto* gauge = dynamic_cast<wxGauge*>(GetDlgItem(IDC_PROGRESS)))
        gauge->SetValue(std::clamp(GetProgressPercent(), 0, 100));
    if (!m_bDone && !m_bFailed)
        return;
    // Stopped before the message box below, whose own message loop would otherwise let the timer
    // fire again and report the failure twice.
    KillTimer(kTimer);
    StopWorker();
    if (m_bDone) {
        m_strTarget = m_result.path;
        EndDialog(IDOK);
        return;
    }
    AppMessageBox(wxString::FromUTF8(m_result.message));
    EndDialog(IDCANCEL);
}
