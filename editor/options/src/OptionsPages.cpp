/*
 * Runs three pages of an options property sheet: editor switches, folders and the CDDB server with
 * its proxy. Constructors load the stored values into members, DoDataExchange moves them between
 * members and controls in both directions, and OnOK writes them back. The folder page also checks
 * and creates its folders in OnApply, which has to succeed before OnOK saves them. Edits report a
 * change even when code fills them, so the folder and CDDB pages raise m_bLoading during
 * OnInitDialog to avoid being marked as modified on opening.
 */
#include "options/OptionsPages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <tuple>

#include <wx/checkbox.h>

#include "appservices/product.h"
#include "appservices/app_paths.h"
#include "common/Registry.h"
#include "framework/msgbox.h"
#include "options/FolderDialog.h"
#include "options/FreeDBSettings.h"
#include "options/OptionsStrings.h"
#include "win32/paths.h"
#include "win32/profile.h"

namespace {

// Makes any nonzero value a 1, the checked state for DDX_Check. A stored 5 shows as checked and is
// written back as 1 by OnOK.
int ProfileCheck(const char* section, const char* entry, int defaultValue)
{
    return GetProfileInt(section, entry, defaultValue) != 0 ? 1 : 0;
}

wxString Utf8(const std::string& s) { return wxString::FromUTF8(s); }

} // namespace

// ---------------------------------------------------------------- Editor

CEditorPage::CEditorPage()
    : CPropertyPage(IDD),
      m_bAllowChannelSelection(ProfileCheck("General", "AllowChannelSelection", 1)),
      m_bNoiseAnalysisHelp(ProfileCheck("General", "ShowNoiseAnalysisDialog", 1)),
      m_bStartupDialog(ProfileCheck("General", "EnableStartupDialog", 1)),
      m_bDragAndDrop(ProfileCheck("General", "EnableDragAndDrop", 1)),
      m_bStartupNews(ProfileCheck("Updates", "StartCheck", 1)),
      m_bPlayFromCursor(ProfileCheck("General", "PlayFromCursor", 0))
{
    // Filling a check box from code sends no click, so this page needs no loading flag.
    for (int id : {IDC_ALLOW_CHANNEL_SELECTION, IDC_NOISE_ANALYSIS_HELP, IDC_SHOW_ALL_WARNINGS, IDC_STARTUP_DIALOG,
                   IDC_DRAG_AND_DROP, IDC_STARTUP_NEWS, IDC_PLAY_FROM_CURSOR})
        AddNotify(UINT(id), BN_CLICKED, [this] { SetModified(TRUE); });
}

void CEditorPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Check(pDX, IDC_ALLOW_CHANNEL_SELECTION, m_bAllowChannelSelection);
    DDX_Check(pDX, IDC_NOISE_ANALYSIS_HELP, m_bNoiseAnalysisHelp);
    DDX_Check(pDX, IDC_SHOW_ALL_WARNINGS, m_bShowAllWarnings);
    DDX_Check(pDX, IDC_STARTUP_DIALOG, m_bStartupDialog);
    DDX_Check(pDX, IDC_DRAG_AND_DROP, m_bDragAndDrop);
    DDX_Check(pDX, IDC_STARTUP_NEWS, m_bStartupNews);
    DDX_Check(pDX, IDC_PLAY_FROM_CURSOR, m_bPlayFromCursor);
}

BOOL CEditorPage::OnInitDialog()
{
    // "Show all warnings" always opens unchecked.
    m_bShowAllWarnings = 0;
    return CPropertyPage::OnInitDialog();
}

void CEditorPage::OnOK()
{
    UpdateData(TRUE);
    WriteProfileInt("General", "AllowChannelSelection", m_bAllowChannelSelection);
    WriteProfileInt("General", "ShowNoiseAnalysisDialog", m_bNoiseAnalysisHelp);
    WriteProfileInt("General", "EnableStartupDialog", m_bStartupDialog);
    WriteProfileInt("General", "EnableDragAndDrop", m_bDragAndDrop);
    WriteProfileInt("General", "PlayFromCursor", m_bPlayFromCursor);
    WriteProfileInt("Updates", "StartCheck", m_bStartupNews);
    // This box is a command and not a setting: its own state isn't stored. It sets each value now
    // under the Warnings key to 0 and keeps the names. If the key can't be opened, nothing is
    // reset.
    if (m_bShowAllWarnings) {
        CRegistry warnings;
        std::vector<std::string> names;
        if (warnings.Open(HKEY_CURRENT_USER, std::string(kProductKey) + "\\Warnings") == ERROR_SUCCESS) {
            warnings.EnumValueNames(names);
            for (const std::string& name : names)
                warnings.WriteDWORD(name, 0);
        }
    }
    CPropertyPage::OnOK();
}

// ----------------------------------------------------------- Directories

CDirectoriesPage::CDirectoriesPage()
    : CPropertyPage(IDD), m_strFolder(Utf8(AppPaths::GetTempDirectory())),
      m_strImageFolder(Utf8(GetProfileString("CD Images", "Folder", "")))
{
    for (int id : {int(IDC_FOLDER), int(IDC_IMAGE_FOLDER)})
        AddNotify(id, EN_CHANGE, [this] {
            if (!m_bLoading)
                SetModified(TRUE);
        });
    // The member is passed by reference, so one handler serves both buttons and writes the choice
    // into the right field.
    AddNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(m_strFolder); });
    AddNotify(IDC_IMAGE_BROWSE, BN_CLICKED, [this] { OnBrowse(m_strImageFolder); });
}

void CDirectoriesPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
    DDX_Text(pDX, IDC_IMAGE_FOLDER, m_strImageFolder);
}

BOOL CDirectoriesPage::OnInitDialog()
{
    m_bLoading = true;
    const BOOL result = CPropertyPage::OnInitDialog();
    m_bLoading = false;
    return result;
}

void CDirectoriesPage::OnBrowse(wxString& folder)
{
    // Takes in both edits first. The chooser then starts at the text as typed, and the
    // UpdateData(FALSE) below, which rewrites both edits, doesn't lose unsaved text in the other
    // one.
    UpdateData(TRUE);
    CFolderDialog dlg(folder);
    if (dlg.DoModal() == IDOK) {
        folder = dlg.GetFolderPath();
        UpdateData(FALSE);
        SetModified(TRUE);
    }
}

// Succeeds if the folder exists, or could be made, and files can be created in it. Relative paths
// are refused before the disk is touched. The reason may be null and is written only on failure.
bool CDirectoriesPage::PrepareTempFolder(const std::string& folder, std::string* reason)
{
    if (folder.empty() || folder[0] != '/') {
        if (reason)
            *reason = "The folder must be given with its full path.";
        return false;
    }
    struct stat st {};
    // Creation is tried only when stat fails, so an existing folder keeps its permissions. A new
    // one gets 0700, for the owner alone.
    if (::stat(folder.c_str(), &st) != 0 && !CreateFolderPath(folder, 0700)) {
        if (reason)
            *reason = std::strerror(errno != 0 ? errno : EACCES);
        return false;
    }
    // Asks again, because st holds nothing useful if the first stat failed. A regular file at this
    // path passes the first test and is refused here.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (reason)
            *reason = std::strerror(ENOTDIR);
        return false;
    }
    // Creating a file in a directory takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (reason)
            *reason = std::strerror(errno);
        return false;
    }
    return true;
}

BOOL CDirectoriesPage::OnApply()
{
    if (!UpdateData(TRUE))
        return FALSE;
    // The trimmed texts live only in the members, and OnOK saves those without reading the edits.
    // An UpdateData(TRUE) added to OnOK would bring the blanks back.
    m_strFolder.Trim(true).Trim(false);
    m_strImageFolder.Trim(true).Trim(false);
    // The image folder is made like the temporary one: the Image Recorder
    // writes its disc there.
    for (auto [folder, edit, message] : {std::tuple{&m_strFolder, int(IDC_FOLDER), IDS_TEMP_FOLDER_REFUSED},
                                         std::tuple{&m_strImageFolder, int(IDC_IMAGE_FOLDER), IDS_IMAGE_FOLDER_REFUSED}}) {
        std::string reason;
        // An empty field is valid and skips the preparation; OnOK then removes the stored entry.
        // The first refused folder ends the loop, so the user sees one message at a time.
        if (folder->empty() || PrepareTempFolder(folder->utf8_string(), &reason))
            continue;
        wxString text = LoadFrameworkString(message);
        text.Replace("%s", *folder + "\n" + Utf8(reason));
        // Another page may be in front at this moment. This one is activated before the message,
        // so the user sees the field it speaks of.
        if (CPropertySheet* sheet = GetSheet())
            for (int i = 0; i < sheet->GetPageCount(); ++i)
                if (sheet->GetPage(i) == this)
                    sheet->SetActivePage(i);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        // The focus is set after the message box has closed, as the box takes it while open.
        if (wxWindow* w = GetDlgItem(edit))
            w->SetFocus();
        return FALSE;
    }
    return CPropertyPage::OnApply();
}

void CDirectoriesPage::OnOK()
{
    // An empty text returns to the private temporary folder.
    WriteProfileString("Directories", "Temporary", m_strFolder.empty() ? nullptr : m_strFolder.utf8_string().c_str());
    // The temporary string lives until the end of the whole call, so the pointer from c_str stays
    // valid while the value is written.
    WriteProfileString("CD Images", "Folder",
                       m_strImageFolder.empty() ? nullptr : m_strImageFolder.utf8_string().c_str());
    CPropertyPage::OnOK();
}

// ---------------------------------------------------------------- FreeDB

CFreeDBPage::CFreeDBPage() : CPropertyPage(IDD)
{
    const CFreeDBSettings s = ReadFreeDBSettings();
    m_strServer = Utf8(s.server);
    m_nPort = s.port;
    m_bUseProxy = s.useProxy ? 1 : 0;
    m_strProxyServer = Utf8(s.proxyServer);
    m_strProxyUser = Utf8(s.proxyUser);
    m_strProxyPassword = Utf8(s.proxyPassword);
    m_nProxyPort = s.proxyPort;
    // These copies record under which server and user the password was loaded. OnOK compares
    // against them and passes them on, so that an entry under an old name can be removed.
    m_strLoadedServer = s.proxyServer;
    m_strLoadedUser = s.proxyUser;
    m_strLoadedPassword = s.proxyPassword;
    for (int id : {IDC_SERVER, IDC_PORT, IDC_PROXY_SERVER, IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_PORT})
        AddNotify(UINT(id), EN_CHANGE, [this] {
            if (!m_bLoading)
                SetModified(TRUE);
        });
    AddNotify(IDC_USE_PROXY, BN_CLICKED, [this] { OnUseProxy(); });
}

BOOL CFreeDBPage::OnInitDialog()
{
    m_bLoading = true;
    const BOOL result = CPropertyPage::OnInitDialog();
    m_bLoading = false;
    // Comes after the base call, because only then does the check box show the loaded value.
    EnableProxyEdits();
    return result;
}

// Reads the check box itself, because m_bUseProxy is stale between a click and the next data
// exchange. Without a check box the proxy edits are disabled.
void CFreeDBPage::EnableProxyEdits()
{
    wxWindow* check = GetDlgItem(IDC_USE_PROXY);
    auto* box = dynamic_cast<wxCheckBox*>(check);
    const bool on = box && box->GetValue();
    for (int id : {IDC_PROXY_SERVER, IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_PORT})
        if (wxWindow* w = GetDlgItem(id))
            w->Enable(on);
}

void CFreeDBPage::OnUseProxy()
{
    EnableProxyEdits();
    SetModified(TRUE);
}

void CFreeDBPage::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_SERVER, m_strServer);
    DDX_Text(pDX, IDC_PORT, m_nPort);
    // Follows the exchange of its own field directly, since a failed range check sends the user
    // back to the edit exchanged last. A port of 70000 is refused, 0 and 65535 pass.
    DDV_MinMaxInt(pDX, m_nPort, 0, 65535);
    DDX_Check(pDX, IDC_USE_PROXY, m_bUseProxy);
    DDX_Text(pDX, IDC_PROXY_SERVER, m_strProxyServer);
    DDX_Text(pDX, IDC_PROXY_USER, m_strProxyUser);
    DDX_Text(pDX, IDC_PROXY_PASSWORD, m_strProxyPassword);
    DDX_Text(pDX, IDC_PROXY_PORT, m_nProxyPort);
    DDV_MinMaxInt(pDX, m_nProxyPort, 0, 65535);
}

void CFreeDBPage::OnOK()
{
    UpdateData(TRUE);
    WriteProfileString("CDDB", "Server", m_strServer.utf8_string().c_str());
    WriteProfileInt("CDDB", "PortNumber", m_nPort);
    WriteProfileInt("CDDB", "UseProxy", m_bUseProxy);
    WriteProfileString("CDDB", "ProxyServer", m_strProxyServer.utf8_string().c_str());
    WriteProfileString("CDDB", "ProxyUser", m_strProxyUser.utf8_string().c_str());
    WriteProfileInt("CDDB", "ProxyPortNumber", m_nProxyPort);
    // Compared as UTF-8, the form in which the loaded values were kept.
    const std::string server = m_strProxyServer.utf8_string();
    const std::string user = m_strProxyUser.utf8_string();
    const std::string password = m_strProxyPassword.utf8_string();
    // The keyring is asked only when the password or whose it is changed.
    if (password != m_strLoadedPassword || server != m_strLoadedServer || user != m_strLoadedUser) {
        std::string reason;
        // After a success the new values become the loaded ones, so another OK without changes
        // leaves the keyring alone. After a failure they stay as they were, and the next OK tries
        // again.
        if (StoreProxyPassword(m_strLoadedServer, m_strLoadedUser, server, user, password, &reason)) {
            m_strLoadedServer = server;
            m_strLoadedUser = user;
            m_strLoadedPassword = password;
        } else {
            // The other settings are already written by now. A keyring failure is shown to the
            // user but doesn't stop the page from finishing.
            wxString text = LoadFrameworkString(IDS_NO_KEYRING);
            text.Replace("%s", Utf8(reason));
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    CPropertyPage::OnOK();
}
