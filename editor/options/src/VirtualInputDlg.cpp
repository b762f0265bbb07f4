/*
 * Edits a tone frequency and a file name kept under one registry key of the current user. The
 * values are loaded before the base dialog initialises, exchanged with the controls, and stored
 * once validation passes on OK. A null or empty key name makes the dialog skip the registry in
 * both directions.
 */
#include "options/VirtualInputDlg.h"

#include <wx/filedlg.h>

#include "appservices/filter_registry.h"
#include "common/Registry.h"

namespace {
constexpr int kMinFrequencyHz = 1;
constexpr int kMaxFrequencyHz = 20000;
} // namespace

CVirtualInputDlg::CVirtualInputDlg(const char* settingsKey, wxWindow* pParent)
    : CBaseDialog(IDD, pParent), m_strKey(settingsKey ? settingsKey : "")
{
    AddNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
}

BOOL CVirtualInputDlg::OnInitDialog()
{
    CRegistry key;
    if (!m_strKey.empty() && key.Open(HKEY_CURRENT_USER, m_strKey, TRUE) == ERROR_SUCCESS) {
        m_nFrequency = int(key.ReadDWORD("ToneFrequency", 1000));
        m_strFile = wxString::FromUTF8(key.ReadString("File", ""));
    }
    return CBaseDialog::OnInitDialog();
}

void CVirtualInputDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_FREQUENCY, m_nFrequency);
    DDV_MinMaxInt(pDX, m_nFrequency, kMinFrequencyHz, kMaxFrequencyHz);
    DDX_Text(pDX, IDC_FILE, m_strFile);
}

void CVirtualInputDlg::OnBrowse()
{
    UpdateData(TRUE);
    wxString filter = wxString::FromUTF8(BuildImportFilterString());
    // The wx wildcard format is pairs of description and pattern without a terminator, so
    // "Wave|*.wav||" is cut to "Wave|*.wav".
    while (filter.EndsWith("|"))
        filter.RemoveLast();
    wxFileDialog dlg(m_hWnd, wxString(), wxString(), m_strFile, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() == wxID_OK) {
        m_strFile = dlg.GetPath();
        UpdateData(FALSE);
    }
}

void CVirtualInputDlg::OnOK()
{
    // On a failed validation the dialog stays open and the registry is untouched.
    if (!UpdateData(TRUE))
        return;
    CRegistry key;
    if (!m_strKey.empty() && key.Open(HKEY_CURRENT_USER, m_strKey) == ERROR_SUCCESS) {
        key.WriteDWORD("ToneFrequency", DWORD(m_nFrequency));
        key.WriteString("File", m_strFile.utf8_string());
    }
    EndDialog(IDOK);
}

HRESULT ShowVirtualInputSettings(const char* settingsKey, void* ownerWindow)
{
    CVirtualInputDlg dlg(settingsKey, static_cast<wxWindow*>(ownerWindow));
    // S_FALSE is a success code too, so callers must compare with S_OK to tell a cancel from an
    // OK.
    return dlg.DoModal() == IDOK ? S_OK : S_FALSE;
}
